// TNQXInlineLinkLabelView: a markup label one stretch of whose text is a link: drawn in the link colour, opened by
// a click, and offered to VoiceOver as a link element after the label's text.
#pragma once

// Main queue only. The info's "tnLinkText" names the link's text, which
// must occur in the label's text (the first occurrence is the link);
// "tnLinkURL" the URL it opens (none for a text that is no URL). Without a
// link text, a string painter or an occurrence, the label is a plain label.
// The link's rectangle is its glyphs' in a container of the label's size,
// in the label's own coordinates (turned for a label that is not flipped);
// a click opens the URL only inside that same rectangle and on the link's
// characters, so what assistive software is shown is what a click hits.
//
//     auto label = vlObjectFromInfo<TNQXInlineLinkLabelView>(info, "TNQXInlineLinkLabelView").value();
//     label->linkRect();   // the link's glyphs

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/TextSystem.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/URL.h"

#include "QXAccessibilityPeers.h"
#include "QXLabelView.h"

class TNQXInlineLinkElement;
class TNQXInlineLinkTextElement;

class TNQXInlineLinkLabelView : public QXLabelView, public QXAccessibilityLinkLabel {
public:
    static constexpr platform::graphics::Color linkColor = platform::graphics::Color::displayP3(43 / 255.0, 102 / 255.0, 211 / 255.0, 1);

    explicit TNQXInlineLinkLabelView(CGRect frame = CGRectZero) : QXLabelView(frame) { }
    std::string className() const override { return "TNQXInlineLinkLabelView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    void mouseDown(const platform::appkit::Event& event) override;

    bool isAccessibilityElement() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<platform::appkit::AccessibilityCustomActions> accessibilityCustomActions() const override;
    bool accessibilityPerformPress() override;
    bool isAccessibilitySelectorAllowed(std::string_view selector) const override;

    const std::string& linkText() const { return m_linkText; }
    const std::optional<platform::foundation::URL>& linkURL() const { return m_linkURL; }

    struct LinkLayout {
        platform::appkit::AttributedString string;
        platform::appkit::TextRange range;
    };
    std::optional<LinkLayout> linkLayout() const;
    // In the label's coordinates; none without a layout or glyphs.
    std::optional<CGRect> linkRect() const;
    bool hasLinkURL() const override { return m_linkURL.has_value(); }
    std::optional<CGRect> linkRects() const override { return linkRect(); }
    // `point` in the label's coordinates.
    bool linkContainsPoint(CGPoint point) const;
    // The link text without full stops, ellipses and spaces at its ends.
    std::string spokenLinkText() const;
    // The static text element's value: the text before the link when only a full stop follows it, else the whole.
    std::optional<std::string> staticTextValue() const;
    // Opens the URL; false without one.
    bool openLink() const;

private:
    bool hasAccessibleLink() const;
    platform::appkit::LayoutManager layoutFor(const LinkLayout& layout) const;

    std::string m_linkText;
    std::optional<platform::foundation::URL> m_linkURL;
    mutable std::shared_ptr<TNQXInlineLinkElement> m_linkElement;
    mutable std::shared_ptr<TNQXInlineLinkTextElement> m_textElement;
};

// Binds the label to its declared descriptor, once.
void TNQXRegisterInlineLinkLabelView();
