// platform::appkit::TextView: a text view's look and its automatic-substitution and spell-checking switches, with a process-wide hook after every frame change.
#pragma once

// Only the settings a text view carries: whether and in which colour it draws
// its background, its text's colour, the insertion point's colour, the
// attributes selected text is drawn with, and the nine switches of automatic completion, correction,
// replacement, substitution, checking and detection. Editing, layout and the
// field editor are not here. Every frame change of every text view (through
// setFrame, whoever calls it) ends in frameDidSetHook(), so a process can
// restyle all its text views as their frames are set. Main thread.
//
//     TextView::frameDidSetHook().install("restyle", [](const auto& previous, TextView& view) {
//         previous(view);
//         view.setDrawsBackground(false);
//     });

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

inline constexpr const char* kBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* kForegroundColorAttributeName = "NSColor";
inline constexpr const char* kUnderlineStyleAttributeName = "NSUnderline";

using TextAttributeValue = std::variant<graphics::Color, double, std::string>;
using TextAttributes = std::map<std::string, TextAttributeValue>;

class TextView : public View {
public:
    explicit TextView(CGRect frame) : View(frame) { }
    static std::shared_ptr<TextView> create(CGRect frame = CGRectZero) { return std::make_shared<TextView>(frame); }
    std::string className() const override { return "NSTextView"; }

    // Heard after the frame is set, for every text view; the original does nothing more.
    static runtime::HookSlot<void(TextView&)>& frameDidSetHook();

    graphics::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(graphics::Color color) { m_backgroundColor = color; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    graphics::Color textColor() const { return m_textColor; }
    void setTextColor(graphics::Color color) { m_textColor = color; }
    graphics::Color insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(graphics::Color color) { m_insertionPointColor = color; }
    // A background and a foreground colour by default.
    const TextAttributes& selectedTextAttributes() const { return m_selectedTextAttributes; }
    void setSelectedTextAttributes(TextAttributes attributes) { m_selectedTextAttributes = std::move(attributes); }

    bool isAutomaticTextCompletionEnabled() const { return m_automaticTextCompletion; }
    void setAutomaticTextCompletionEnabled(bool enabled) { m_automaticTextCompletion = enabled; }
    bool isAutomaticSpellingCorrectionEnabled() const { return m_automaticSpellingCorrection; }
    void setAutomaticSpellingCorrectionEnabled(bool enabled) { m_automaticSpellingCorrection = enabled; }
    bool isAutomaticTextReplacementEnabled() const { return m_automaticTextReplacement; }
    void setAutomaticTextReplacementEnabled(bool enabled) { m_automaticTextReplacement = enabled; }
    bool isAutomaticQuoteSubstitutionEnabled() const { return m_automaticQuoteSubstitution; }
    void setAutomaticQuoteSubstitutionEnabled(bool enabled) { m_automaticQuoteSubstitution = enabled; }
    bool isAutomaticDashSubstitutionEnabled() const { return m_automaticDashSubstitution; }
    void setAutomaticDashSubstitutionEnabled(bool enabled) { m_automaticDashSubstitution = enabled; }
    bool isContinuousSpellCheckingEnabled() const { return m_continuousSpellChecking; }
    void setContinuousSpellCheckingEnabled(bool enabled) { m_continuousSpellChecking = enabled; }
    bool isGrammarCheckingEnabled() const { return m_grammarChecking; }
    void setGrammarCheckingEnabled(bool enabled) { m_grammarChecking = enabled; }
    bool isAutomaticLinkDetectionEnabled() const { return m_automaticLinkDetection; }
    void setAutomaticLinkDetectionEnabled(bool enabled) { m_automaticLinkDetection = enabled; }
    bool isAutomaticDataDetectionEnabled() const { return m_automaticDataDetection; }
    void setAutomaticDataDetectionEnabled(bool enabled) { m_automaticDataDetection = enabled; }

    void viewFrameDidChange(CGRect oldFrame) override;

private:
    graphics::Color m_backgroundColor = graphics::Color::white();
    bool m_drawsBackground = true;
    graphics::Color m_textColor = graphics::Color::black();
    graphics::Color m_insertionPointColor = graphics::Color::black();
    TextAttributes m_selectedTextAttributes {
        {kBackgroundColorAttributeName, graphics::Color::sRGB(0.7, 0.84, 1)},
        {kForegroundColorAttributeName, graphics::Color::black()},
    };
    // As a user who never changed them has them.
    bool m_automaticTextCompletion = true;
    bool m_automaticSpellingCorrection = true;
    bool m_automaticTextReplacement = true;
    bool m_automaticQuoteSubstitution = true;
    bool m_automaticDashSubstitution = true;
    bool m_continuousSpellChecking = true;
    bool m_grammarChecking = false;
    bool m_automaticLinkDetection = false;
    bool m_automaticDataDetection = false;
};

} // namespace platform::appkit
