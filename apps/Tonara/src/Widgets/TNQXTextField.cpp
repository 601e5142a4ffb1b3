// TNQXTextField: Return through the window's key equivalents, the cell's accessibility, and the field's node.
#include "TNQXTextField.h"

#include <mutex>

#include <unicode/unistr.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupFont.h"
#include "QXObjectFromInfo.h"

using platform::foundation::Value;

namespace {

// Whether `text` holds `part`, letters compared by their case folding.
bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    // Both sides are folded, so "Enter Name" holds "name", and letters outside ASCII are matched
    // as well.
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(text).foldCase();
    return folded.indexOf(icu::UnicodeString::fromUTF8(part).foldCase()) >= 0;
}

} // namespace

void TNQXTextField::viewDidMoveToWindow()
{
    QXTextField::viewDidMoveToWindow();
    setDelegate(this);
}

bool TNQXTextField::vlUpdateCustom()
{
    // The base update comes first, so the placeholder compared below is the current one. The
    // result is the base's alone: a change to the accessibility texts does not count as a change
    // of the view.
    const bool changed = QXTextField::vlUpdateCustom();
    synchroniseCellAccessibility();
    return changed;
}

// Copies the element's texts to the cell, writing each one only when it differs, so an update that
// changes nothing sets nothing. A field without an element keeps what its cell has.
void TNQXTextField::synchroniseCellAccessibility()
{
    QXElement* helper = vlHelperMaybe(*this);
    if (!helper)
        return;
    QXTextFieldCell& field = cell();
    std::optional<std::string> wanted = helper->axTitle();
    if (!wanted)
        wanted = helper->axLabel();
    // With neither a title nor a label in the markup, wanted is none and an earlier label is
    // cleared from the cell.
    if (field.accessibilityLabel() != wanted)
        field.setAccessibilityLabel(wanted);
    if (wanted) {
        // Assistive software would read the same words twice.
        if (field.accessibilityTitle() == wanted)
            field.setAccessibilityTitle(std::nullopt);
        // The plain placeholder is preferred; the attributed one is asked for its text only when
        // the plain one is missing or empty.
        std::string placeholder = placeholderString().value_or("");
        if (placeholder.empty() && placeholderAttributedString())
            placeholder = placeholderAttributedString()->string();
        // With the label "Name" and the placeholder "Enter name", the placeholder's spoken value
        // becomes an empty string. The last test keeps it from being set again on every update.
        if (!placeholder.empty() && containsIgnoringCase(placeholder, *wanted) && field.accessibilityPlaceholderValue() != std::string())
            field.setAccessibilityPlaceholderValue(std::string());
    }
    // Outside the block above, so the help follows the markup even when the field has no label,
    // and is cleared when the markup has none.
    const std::optional<std::string> help = helper->axHelp();
    if (help != field.accessibilityHelp())
        field.setAccessibilityHelp(help);
}

bool TNQXTextField::controlTextViewDoCommandBySelector(QXTextField&, platform::appkit::FieldEditor&, std::string_view command)
{
    if (command != "insertNewline:")
        return false;
    // The command arrives without its event, so the application's current event tells whether a
    // key press caused it. Returning false leaves the command to the editor's usual handling.
    const auto event = platform::appkit::Application::shared().currentEvent();
    if (!event)
        return false;
    auto owner = window();
    if (event->type == platform::appkit::EventType::KeyDown && owner)
        return owner->performKeyEquivalent(*event);
    return false;
}

QXMarkupNode TNQXTextField::node(const NodeOptions& options)
{
    QXMarkupNode node;
    node.generatedNameStem = "sharedTextField";
    node = node.attribute("nsClass", Value(options.viewClass ? options.viewClass : QXClass("TNQXTextField")))
               .valueKey(Value(options.textKey))
               .attribute("qxPlaceholderString", Value(options.placeholder))
               .attribute("qxIsEditable", options.editable)
               .attribute("qxEditable", options.editable)
               .size(std::nullopt, 24)
               .stretch(QXMarkupAxis::x)
               .attribute("qxEdgeInsets", Value(MarkupDictionary{{"l", markupCGFloat(options.insetLeft)},
                   {"t", markupCGFloat(options.insetTop)}, {"r", markupCGFloat(options.insetRight)},
                   {"b", markupCGFloat(options.insetBottom)}}));
    if (options.backPainter)
        node = node.attribute("qxBackPainter", Value(std::make_shared<QXMarkupPainter>(*options.backPainter)));

    // Typed text and placeholder share this one recipe and differ only in colour, so the
    // placeholder sits exactly where the text will appear. Both are aligned to the left edge and
    // centred vertically.
    auto textPainter = [&](const QXMarkupColor& color) {
        return MarkupDictionary{
            {"nsClass", Value(QXClass("QXStringPainter"))},
            {"qxFontColor", Value(color.info())},
            {"qxFontSize", markupCGFloat(options.fontSize)},
            {"qxFontWeight", Value(QXMarkupFont::weightNames()[size_t(QXMarkupFont::nearestWeight(options.fontWeight))])},
            {"qxHAlign", markupCGFloat(0)},
            {"qxVAlign", markupCGFloat(0.5)},
            {"qxLineBreakMode", markupInteger(4)},
        };
    };
    node = node.attribute("qxTextPainter", Value(textPainter(QXMarkupColor::catalog("content"))))
               .attribute("qxPlaceholderPainter", Value(textPainter(QXMarkupColor::catalog("content", 50))))
               .attribute("axIsIgnored", false)
               .attribute("qxIsSingleLine", true);
    // Weights are compared after rounding to the nearest named one, so a weight slightly off
    // regular still counts as the body font. Size 13 must match exactly.
    const bool bodyFont = options.fontSize == 13 && QXMarkupFont::nearestWeight(options.fontWeight)
        == QXMarkupFont::nearestWeight(platform::graphics::kFontWeightRegular);
    if (!bodyFont)
        node = node.attribute("qxFontLocked", true);
    // Comes after the default placeholder painter so that the colour given in the options takes
    // its place.
    if (options.placeholderColor)
        node = node.attribute("qxPlaceholderPainter", Value(textPainter(*options.placeholderColor)));
    if (const Value* disabled = node.attributes.find("qxFocusEffectDisabled"); !(disabled && disabled->boolValue() == true))
        node = node.attribute("qxDrawsFocusRing", true).focusRingOptions(true, std::nullopt, false);
    return node;
}

void TNQXRegisterTextFields()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The base text field is registered first, as TNQXTextField builds on it.
        QXRegisterTextField();
        QXRegisterInfoClass("TNQXTextField", [] { return std::make_shared<TNQXTextField>(); });
    });
}
