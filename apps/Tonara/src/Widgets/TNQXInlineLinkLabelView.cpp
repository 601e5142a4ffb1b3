// TNQXInlineLinkLabelView: the link's layout, its colour, its click, and its two accessibility elements.
#include "TNQXInlineLinkLabelView.h"

#include <cmath>
#include <mutex>
#include <string_view>

#include "platform/AppKit/URLOpening.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "QXStringPainter.h"

using platform::appkit::AccessibilityObject;
using platform::appkit::AttributedString;
using platform::appkit::LayoutManager;

namespace {

// `text` without any of `ends` (each a UTF-8 sequence) at its start and its end.
std::string trimmed(std::string_view text, std::initializer_list<std::string_view> ends)
{
    // Passes repeat until one removes nothing, because cutting one end can expose another listed
    // earlier. With ".", "…" and " ", the text "More. …" loses "…" and the space in the first
    // pass, the full stop in the second, and the third ends the loop.
    bool cut = true;
    while (cut && !text.empty()) {
        cut = false;
        for (std::string_view end : ends) {
            if (text.starts_with(end)) {
                text.remove_prefix(end.size());
                cut = true;
            }
            if (text.ends_with(end) && !text.empty()) {
                text.remove_suffix(end.size());
                cut = true;
            }
        }
    }
    return std::string(text);
}

std::string trimmedOfWhitespace(std::string_view text)
{
    return trimmed(text, {" ", "\t", "\n", "\r", "\v", "\f", "\u00A0", "\u2028", "\u2029"});
}

// Converts through window coordinates to the screen; a view outside any window gives the zero
// rectangle.
CGRect screenRect(const platform::appkit::View& view, CGRect rect)
{
    auto window = view.window();
    if (!window)
        return CGRectZero;
    return window->convertRectToScreen(view.convertRectToView(rect, nullptr));
}

} // namespace

// The link's own element: pressed, it opens the URL.
class TNQXInlineLinkElement : public platform::appkit::AccessibilityCustomElement {
public:
    // The label keeps this element once made, so the element refers back weakly; a strong
    // reference would keep both alive forever.
    explicit TNQXInlineLinkElement(std::weak_ptr<TNQXInlineLinkLabelView> owner) : owner(std::move(owner)) { }

    std::string accessibilityRole() const override { return platform::appkit::kAccessibilityLinkRole; }
    std::optional<std::string> accessibilityLabel() const override
    {
        auto label = owner.lock();
        return label ? std::optional(label->spokenLinkText()) : std::nullopt;
    }
    std::shared_ptr<AccessibilityObject> accessibilityParent() const override
    {
        auto label = owner.lock();
        return label ? platform::appkit::accessibilityUnignoredAncestor(label->accessibilityObjectPointer()) : nullptr;
    }
    bool isAccessibilityEnabled() const { return true; }
    bool accessibilityPerformPress() override
    {
        auto label = owner.lock();
        // False when the label is gone or has no URL, so a press that opened nothing isn't
        // reported as handled.
        return label && label->openLink();
    }
    CGRect accessibilityFrame() const override
    {
        auto label = owner.lock();
        auto rect = label ? label->linkRect() : std::nullopt;
        // Worked out anew at each request, so the frame follows changes to the label's text, size
        // and position.
        return rect ? screenRect(*label, *rect) : CGRectZero;
    }

    std::weak_ptr<TNQXInlineLinkLabelView> owner;
};

// The label's text around the link.
class TNQXInlineLinkTextElement : public platform::appkit::AccessibilityCustomElement {
public:
    explicit TNQXInlineLinkTextElement(std::weak_ptr<TNQXInlineLinkLabelView> owner) : owner(std::move(owner)) { }

    std::string accessibilityRole() const override { return platform::appkit::kAccessibilityStaticTextRole; }
    std::optional<platform::foundation::Value> accessibilityValue() const override
    {
        auto label = owner.lock();
        auto value = label ? label->staticTextValue() : std::nullopt;
        return value ? std::optional(platform::foundation::Value(*value)) : std::nullopt;
    }
    std::shared_ptr<AccessibilityObject> accessibilityParent() const override
    {
        auto label = owner.lock();
        return label ? platform::appkit::accessibilityUnignoredAncestor(label->accessibilityObjectPointer()) : nullptr;
    }
    bool isAccessibilityEnabled() const { return true; }
    CGRect accessibilityFrame() const override
    {
        auto label = owner.lock();
        // Covers the whole label, the link's area included, unlike the link element's frame.
        return label ? screenRect(*label, label->bounds()) : CGRectZero;
    }

    std::weak_ptr<TNQXInlineLinkLabelView> owner;
};

platform::Result<void> TNQXInlineLinkLabelView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base class goes first; if it refuses the info, the previous link text and URL both stay
    // in place.
    auto taken = QXLabelView::vlSetInfo(info);
    if (!taken)
        return taken;
    m_linkText = info->stringForKey("tnLinkText");
    m_linkURL = platform::foundation::URL::fromString(info->stringForKey("tnLinkURL"));
    return {};
}

// The basis for drawing, hit testing and accessibility: the displayed string in the foreground
// painter's font, colour and line breaking, with the link's range in it. It is empty when there is
// no link text, no string value, no string painter, or the link text doesn't occur in the value.
// The URL plays no part, so a link without one is still coloured.
std::optional<TNQXInlineLinkLabelView::LinkLayout> TNQXInlineLinkLabelView::linkLayout() const
{
    if (m_linkText.empty())
        return std::nullopt;
    const auto value = displayValue();
    if (!value || !value->string())
        return std::nullopt;
    auto stringPainter = std::dynamic_pointer_cast<QXStringPainter>(painter("qxForePainter"));
    if (!stringPainter)
        return std::nullopt;
    const auto& attributes = stringPainter->attributes;
    AttributedString string(*value->string(), attributes.font, attributes.color,
        platform::appkit::ParagraphStyle{attributes.lineBreakMode});
    const auto range = string.rangeOfString(m_linkText);
    if (range.location == platform::appkit::kTextNotFound || range.end() > string.length())
        return std::nullopt;
    return LinkLayout{std::move(string), range};
}

// The container takes the label's current size, so lines break at its width. Layout is completed
// before returning because callers query glyphs and points at once.
LayoutManager TNQXInlineLinkLabelView::layoutFor(const LinkLayout& layout) const
{
    LayoutManager manager;
    manager.setAttributedString(layout.string);
    manager.textContainer() = platform::appkit::TextContainer{bounds().size, 0};
    manager.ensureLayoutForTextContainer();
    return manager;
}

std::optional<CGRect> TNQXInlineLinkLabelView::linkRect() const
{
    const auto layout = linkLayout();
    if (!layout)
        return std::nullopt;
    const LayoutManager manager = layoutFor(*layout);
    const auto glyphs = manager.glyphRangeForCharacterRange(layout->range);
    if (glyphs.length == 0)
        return std::nullopt;
    CGRect rect = manager.boundingRectForGlyphRange(glyphs);
    // The layout manager measures y downwards from the top, so an unflipped view needs it turned
    // over: in a label 40 high, a rectangle at y 4 and 16 high ends at 20, and its origin becomes
    // 40 - 20 = 20.
    if (!isFlipped())
        rect.origin.y = bounds().size.height - CGRectGetMaxY(rect);
    return rect;
}

bool TNQXInlineLinkLabelView::linkContainsPoint(CGPoint point) const
{
    // The rectangle assistive software is shown, so that a click where it says the link is hits it.
    const auto rect = linkRect();
    if (!rect || !CGRectContainsPoint(*rect, point))
        return false;
    // Safe to dereference below, since linkRect() gave a rectangle only after finding this same
    // layout.
    const auto layout = linkLayout();
    const LayoutManager manager = layoutFor(*layout);
    // The reverse of the flip in linkRect(): the point goes from view to container coordinates.
    // The character test that follows matters for a link wrapped over two lines, whose bounding
    // rectangle also takes in neighbouring words.
    const CGPoint inContainer{point.x, isFlipped() ? point.y : bounds().size.height - point.y};
    return layout->range.contains(manager.characterIndexForPoint(inContainer));
}

void TNQXInlineLinkLabelView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    const auto layout = linkLayout();
    // Without a link the base class draws everything; with one it is bypassed, so the background
    // painter has to be run here before the text.
    if (!layout) {
        QXLabelView::drawRect(context, dirty);
        return;
    }
    {
        platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
        if (auto back = painter("qxBackPainter"))
            back->drawInRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height), std::nullopt);
    }
    // The link's colour is laid over the painter's own, leaving the rest of the string as it was.
    AttributedString coloured = layout->string;
    coloured.addForegroundColor(linkColor, layout->range);
    const CGRect area = CGRectIntegral(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    coloured.drawWithRect(context, area,
        platform::appkit::kStringDrawingUsesLineFragmentOrigin | platform::appkit::kStringDrawingUsesFontLeading);
}

void TNQXInlineLinkLabelView::mouseDown(const platform::appkit::Event& event)
{
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    // Only a click on the link's characters, with a URL to open, is taken; all others go on to the
    // base class.
    if (m_linkURL && linkContainsPoint(point)) {
        platform::appkit::openURL(*m_linkURL);
        return;
    }
    QXLabelView::mouseDown(event);
}

// Shared by the link element, the custom action and the label's own press. The result tells
// whether there was a URL, not whether opening it succeeded.
bool TNQXInlineLinkLabelView::openLink() const
{
    if (!m_linkURL)
        return false;
    platform::appkit::openURL(*m_linkURL);
    return true;
}

std::string TNQXInlineLinkLabelView::spokenLinkText() const
{
    // Drops closing punctuation that reads badly aloud: "Learn more…" becomes "Learn more". Marks
    // inside the text stay.
    return trimmed(m_linkText, {".", "\u2026", " "});
}

std::optional<std::string> TNQXInlineLinkLabelView::staticTextValue() const
{
    const auto layout = linkLayout();
    if (!layout)
        return std::nullopt;
    const std::string& text = layout->string.string();
    const std::string tail = trimmedOfWhitespace(std::string_view(text).substr(layout->range.end()));
    // When only a full stop or nothing follows the link, the link's text is left to its own
    // element: "See the guide. Learn more." with the link "Learn more" gives "See the guide." If
    // more text follows, the whole string is returned, link included, so the sentence stays
    // intact.
    if (tail.empty() || tail == ".")
        return trimmedOfWhitespace(std::string_view(text).substr(0, layout->range.location));
    return trimmedOfWhitespace(text);
}

bool TNQXInlineLinkLabelView::hasAccessibleLink() const
{
    // Needs both a URL to open and a rectangle to show; link text that isn't found in the value
    // fails the second.
    return m_linkURL && linkRect();
}

bool TNQXInlineLinkLabelView::isAccessibilityElement() const
{
    // The label steps back while it has a link, so that its two child elements are presented
    // instead of it.
    return hasAccessibleLink() ? false : QXLabelView::isAccessibilityElement();
}

std::optional<platform::appkit::AccessibilityElements> TNQXInlineLinkLabelView::accessibilityChildren() const
{
    if (!hasAccessibleLink())
        return QXLabelView::accessibilityChildren();
    auto self = std::static_pointer_cast<TNQXInlineLinkLabelView>(
        std::const_pointer_cast<platform::appkit::View>(shared_from_this()));
    // Both elements are made on first request and then reused, so repeated queries return the same
    // objects. They need no rebuilding when the info changes, because they ask the label for their
    // values each time.
    if (!m_textElement)
        m_textElement = std::make_shared<TNQXInlineLinkTextElement>(self);
    if (!m_linkElement)
        m_linkElement = std::make_shared<TNQXInlineLinkElement>(self);
    return platform::appkit::AccessibilityElements{m_textElement, m_linkElement};
}

std::optional<std::string> TNQXInlineLinkLabelView::accessibilityHelp() const
{
    // Depends on the URL alone, so the help can be present even when the link has no rectangle.
    if (!m_linkURL)
        return QXLabelView::accessibilityHelp();
    return "VO\u2014Space Bar to open " + spokenLinkText();
}

std::optional<platform::appkit::AccessibilityCustomActions> TNQXInlineLinkLabelView::accessibilityCustomActions() const
{
    if (!m_linkURL)
        return QXLabelView::accessibilityCustomActions();
    // The handler may outlive the label, so it holds it weakly and reports failure once the label
    // is gone.
    std::weak_ptr<const TNQXInlineLinkLabelView> weak = std::static_pointer_cast<const TNQXInlineLinkLabelView>(shared_from_this());
    return platform::appkit::AccessibilityCustomActions{platform::appkit::AccessibilityCustomAction::create(
        "Open " + spokenLinkText(), [weak] {
            auto label = weak.lock();
            return label && label->openLink();
        })};
}

bool TNQXInlineLinkLabelView::accessibilityPerformPress()
{
    return openLink();
}

bool TNQXInlineLinkLabelView::isAccessibilitySelectorAllowed(std::string_view selector) const
{
    // The press is offered only while there is a URL, matching when openLink() can succeed; other
    // selectors are decided by the base class.
    if (selector == "accessibilityPerformPress")
        return m_linkURL.has_value();
    return QXLabelView::isAccessibilitySelectorAllowed(selector);
}

void TNQXRegisterInlineLinkLabelView()
{
    // Repeated calls, from whatever thread, register the class a single time.
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXInlineLinkLabelView", [] { return std::make_shared<TNQXInlineLinkLabelView>(); });
    });
}
