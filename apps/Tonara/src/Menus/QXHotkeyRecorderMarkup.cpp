// QXHotkeyRecorderView's markup: the recorder node in its two forms, its face shown and hidden by the hot key's
// keys, the enabled host around it, and the face model modifier.
#include "QXHotkeyRecorderView.h"

#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupNode+Modifiers.h"
#include "TNHotkey.h"

using platform::foundation::Value;

namespace {

// What differs between the two forms in size, text and name. The structure, painters and bindings
// are shared by both and built in markup().
struct Form {
    const char* prompt;
    double height;
    double minimumWidth;
    const char* viewName;
};

constexpr Form kFull{"Click to record shortcut", 24, 200, "hotkeyRecorder"};
// This form also behaves differently: markup() sets "qxHotkeyRecorderCompact" on it, and the
// recorder's key handler then lets Return end a recording.
constexpr Form kCompact{"Assign", 20, 140, "compactHotkeyRecorder"};

// Out of hit testing with all it holds: the recorder takes every click itself.
QXMarkupNode deniesHits(const QXMarkupNode& node)
{
    // Installed here, so a caller that builds just one piece of the markup needs no set-up of its
    // own.
    installMarkupModifierRuntime();
    return node.attribute("qxDenyHitTest", markupInteger(2));
}

// The prompt and the typed label share one look.
QXMarkupNode textStyled(QXMarkupNode node)
{
    // Starts from the label's own painter dictionary and sets only the two alignments, so its
    // other entries stay as they are.
    MarkupDictionary painter = QXMarkupLabel::textPainter();
    painter.set(Value("qxHAlign"), markupCGFloat(0.5));
    painter.set(Value("qxVAlign"), markupCGFloat(0.5));
    node = node.attribute("qxForePainter", QXMarkupPainter::make(painter));
    node = node.attribute("qxFont", QXMarkupFont::regular13().infoValue());
    node = node.attribute("qxFontLocked", true);
    return node.attribute("qxForegroundStyleLocked", false);
}

// Ignored by assistive technologies because the recorder presents itself as a single button and
// gives its state through accessibilityValue().
QXMarkupNode quietLabel(const std::string& text)
{
    return textStyled(QXMarkupLabel::label(text)).attribute("axIsIgnored", true);
}

// Gives a copy, and an empty dictionary when the entry is missing or of another type, so the
// caller can add to the result without a check and must put it back itself.
MarkupDictionary dictionaryAt(const MarkupDictionary& flex, const char* key)
{
    const Value* held = flex.find(key);
    return held && held->dictionary() ? *held->dictionary() : MarkupDictionary{};
}

// At least `minimum` wide and stretching across, other layout entries kept.
QXMarkupNode stretchWithMinimum(const QXMarkupNode& node, double minimum)
{
    MarkupDictionary flex = node.flex();
    flex.set(Value("minx"), markupCGFloat(minimum));
    flex.set(Value("hugx"), false);
    // The nested dictionary is read first and only its "x" replaced. A node already stretching
    // with {y: 1} ends with {y: 1, x: 1}; a fresh dictionary here would lose the "y".
    MarkupDictionary stretch = dictionaryAt(flex, "stretch");
    stretch.set(Value("x"), markupInteger(1));
    flex.set(Value("stretch"), Value(stretch));
    return node.withFlex(flex);
}

// The argument is the name of a key, such as "keyEquivalent" or "typedString", not the text to
// draw.
QXMarkupNode glyphs(const char* key)
{
    return deniesHits(QXMarkupNode::keyEquivalentGlyphs(key));
}

} // namespace

MarkupValue QXHotkeyRecorderView::recorderPainter()
{
    // Adds one named style to the stock button back. The style names in force for the view come
    // from the hot key, through vlUpdateCustomStyles().
    const QXMarkupPainter recording = QXMarkupPainter::pressedFill(QXMarkupColor::catalog("windowBackground", 100), 12);
    return QXMarkupPainter::make(QXMarkupPainter::recorderButtonBack().style("recording", recording).attributes);
}

// Holds space on the left to balance a button on the right. The minimum of 0 lets it give way when
// the recorder is narrow.
QXMarkupNode QXHotkeyRecorderView::mirrorSpacer(double width)
{
    QXMarkupNode spacer{MarkupDictionary{{"nsClass", Value(QXClass("TNQXFlexSpacerView"))}}, {}, "hotkeyRecorderMirror"};
    return deniesHits(spacer.size(width, std::nullopt).minWidth(0));
}

// Prompt and stored shortcut lie on top of each other, each shown by its own key. The whole face
// hides on "isRecording", the key that shows recordingMarkup(), so the two faces change places
// without being rebuilt.
QXMarkupNode QXHotkeyRecorderView::idleMarkup(const std::string& prompt)
{
    const QXMarkupNode promptLabel
        = deniesHits(quietLabel(prompt).showOnKey("showsIdlePrompt").stretch(QXMarkupAxis::x));
    const QXMarkupNode stored
        = glyphs("keyEquivalent").showOnKey("hasShortcut").stretch(QXMarkupAxis::both).paddingAxes(10, 10);
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode>{promptLabel, stored}; })
        .hideOnKey("isRecording");
}

// Both nodes read "typedString", and "typedStringIsCombo" picks between them: plain words go to
// the label, a key combination to the glyphs. The two must keep opposite tests on that key, or
// both or neither would show.
std::vector<QXMarkupNode> QXHotkeyRecorderView::typedStringMarkup()
{
    const QXMarkupNode label = deniesHits(quietLabel(TNHotkey::kTypeShortcutText)
                                              .valueKey(Value("typedString"))
                                              .padding(0, 0, 2, 0, 0, 0)
                                              .hideOnKey("typedStringIsCombo")
                                              .fitContent(true, false)
                                              .stretch(QXMarkupAxis::y));
    const QXMarkupNode typed
        = glyphs("typedString").showOnKey("typedStringIsCombo").fitContent(true, false).stretch(QXMarkupAxis::y);
    return {label, typed};
}

std::vector<QXMarkupNode> QXHotkeyRecorderView::typedAreaMarkup()
{
    // The text keeps at least the width of its content, while the mirrors beside it may shrink to
    // 0, so a narrow recorder loses its balance before its text.
    const QXMarkupNode typedText
        = QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(0)}}, "x", {}, typedStringMarkup())
              .stretch(QXMarkupAxis::y)
              .minWidthFitsContent();
    // The first mirror is shown by "hasShortcut", as the snap-back button is, so the text moves
    // along with that button's coming and going. The second has no condition, like the clear
    // button.
    return {mirrorSpacer(18).showOnKey("hasShortcut"), mirrorSpacer(20), deniesHits(QXMarkupNode::spacer()), typedText,
        deniesHits(QXMarkupNode::spacer())};
}

QXMarkupNode QXHotkeyRecorderView::recordingMarkup()
{
    // Grows into the width the two buttons leave, and may shrink to 0 so that it does not push
    // them out.
    const QXMarkupNode typedArea
        = QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(0)}}, "x", {}, typedAreaMarkup())
              .grow(1)
              .stretch(QXMarkupAxis::y)
              .minWidth(0);
    // mouseDown() finds this symbol by the view name "snapBack", so the name must be the same in
    // both places. It denies hits like the rest, because the recorder compares the pointer with
    // its bounds itself.
    const QXMarkupNode snapBack = deniesHits(QXMarkupNode::symbol("arrow.uturn.left.circle.fill",
        {.color = QXMarkupColor::catalog("accentOrange", 100), .size = 14, .weightIndex = 3, .flipVertically = true})
                                                 .size(18, 17)
                                                 .attribute("qxViewName", "snapBack")
                                                 .showOnKey("hasShortcut")
                                                 .attribute("axIsIgnored", true));
    // Found by its view name "clear" in mouseDown(). It has no show key of its own, so it is there
    // throughout a recording, even with no shortcut stored; a click then simply ends the
    // recording.
    const QXMarkupNode clear = deniesHits(QXMarkupNode::symbol("xmark.circle.fill", {.size = 14, .weightIndex = 3})
                                              .size(18, 20)
                                              .attribute("qxViewName", "clear")
                                              .attribute("axIsIgnored", true));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(1)}}, "x", {},
        {typedArea, snapBack, clear})
        .stretch(QXMarkupAxis::both)
        .showOnKey("isRecording");
}

// Both faces are always part of the tree; the hot key's "isRecording" decides which is seen.
std::vector<QXMarkupNode> QXHotkeyRecorderView::contentMarkup(const std::string& prompt)
{
    return {idleMarkup(prompt), recordingMarkup()};
}

QXMarkupNode QXHotkeyRecorderView::markup(
    bool full, const std::optional<std::string>& faceModelKeyPath, const std::optional<std::string>& disableKey)
{
    // The view classes are named by text below, so their factories are registered before a node
    // refers to them.
    registerClass();
    const Form& form = full ? kFull : kCompact;
    // A computed binding rather than a fixed string, since the wording depends on whether
    // VoiceOver is active. The model passed in is not used.
    auto help = std::make_shared<QXComputedBinding<QXModelBase, std::string>>(
        "hotkeyRecorderHelp", [](QXModelBase&) { return hotkeyRecorderHelp(); });
    const std::string prompt = form.prompt;
    QXMarkupNode node = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return contentMarkup(prompt); });
    node = node.paddingAxes(6, 2);
    node = node.size(std::nullopt, form.height);
    node = stretchWithMinimum(node, form.minimumWidth);
    node = node.attribute("qxBackPainter", recorderPainter());
    node = node.attribute("nsClass", Value(QXClass("QXHotkeyRecorderView")));
    node = node.attribute("qxHotkeyRecorderCompact", !full);
    node = node.attribute("qxCanMoveWindow", false);
    node = node.attribute("qxViewName", form.viewName);
    node = node.focusRing(true, false, std::string("isRecording"), true);
    node = node.attribute("axIsIgnored", false);
    node = node.attribute("qxToolTipKeyPath", Value(help));
    node = node.attribute("axHelpKeyPath", Value(help));
    // The face model goes on the recorder before any host is wrapped around it. The recorder can
    // then read its keys from the hot key while the host outside still reads the disable key from
    // the surrounding model.
    if (faceModelKeyPath)
        node = faceModel(node, *faceModelKeyPath);
    // Without a disable key the recorder itself is the result. With one, the outermost node is the
    // host, so modifiers a caller adds later land on the host and not on the recorder.
    if (!disableKey)
        return node;
    QXMarkupNode host = node.wrapped(QXClass("QXHotkeyRecorderEnabledHostView"), "hotkeyRecorderEnabled", {});
    return host.attribute("qxDisableOnKey", Value(*disableKey));
}
