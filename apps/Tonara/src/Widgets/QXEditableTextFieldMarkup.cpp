// QXEditableTextFieldMarkup: the host, the row, the input, the pencil with its hover symbol, and the button pair.
#include "QXEditableTextFieldMarkup.h"

#include "platform/CoreGraphics/Font.h"

#include "QXClasses.h"
#include "QXEditableTextFieldHost.h"
#include "QXMarkupFont.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"

using platform::foundation::Value;

namespace {

// A symbol in the body font, whose size follows the font around it (the symbol node locks it otherwise).
QXMarkupNode bodySymbol(std::string_view name)
{
    // nearestWeight() gives an index into the QXMarkupFont weight names, not a weight, and
    // weightIndex is where that index goes.
    const double regular = QXMarkupFont::nearestWeight(platform::graphics::kFontWeightRegular);
    return QXMarkupNode::symbol(name, {.size = 13, .weightIndex = regular}).attribute("qxFontLocked", Value());
}

// The button looks for its host at each press, from the pressed view, since no views exist while
// the markup is built; without a host the press does nothing. The closure copies discard, so each
// button keeps its own answer.
QXMarkupNode editButton(std::string_view symbol, std::string_view name, bool discard, std::string_view key,
    std::string_view text)
{
    return bodySymbol(symbol)
        .attribute("qxViewName", Value(name))
        .button([discard](const std::shared_ptr<platform::appkit::View>& view) {
            if (auto host = QXEditableTextFieldHost::nearestHost(view))
                host->endEditing(discard);
        })
        .fitContent(true, true)
        .keyEquivalent(key, 0)
        .attribute("qxToolTip", Value(text))
        .axTitle(text)
        .tabStop(false);
}

// Binds to the text key, while the host around it binds to the editing key. The back painter is a
// bare QXPainter; the field's back comes from the painter that editableTextField() sets on the
// host.
QXMarkupNode input(const QXEditableTextFieldMarkup::Options& options)
{
    QXMarkupNode node;
    node.generatedNameStem = "editableTextFieldInput";
    node.attributes.set(Value("nsClass"), Value(QXClass("QXEditableTextFieldInput")));
    return node
        .attribute("qxEdgeInsets",
            Value(MarkupDictionary{{"l", markupCGFloat(2)}, {"t", markupCGFloat(0)}, {"r", markupCGFloat(2)},
                {"b", markupCGFloat(0)}}))
        .fitContent(true, true)
        .minWidth(0)
        .valueKey(Value(options.textKey))
        .attribute("qxPlaceholderString", Value(options.placeholder))
        .attribute("qxIsEditable", true)
        .attribute("qxEditable", true)
        .attribute("qxBackPainter", Value(MarkupDictionary{{"nsClass", Value(QXClass("QXPainter"))}}))
        .attribute("qxTextPainter", Value(std::make_shared<QXMarkupPainter>(QXMarkupPainter::text())))
        .attribute("qxDrawFocusRing", false)
        .attribute("qxIsSingleLine", true)
        .attribute("axIsIgnored", false)
        .attribute("qxEditableDoubleClick", options.doubleClickToEdit);
}

QXMarkupNode pencil(const std::string& editingKey)
{
    QXMarkupNode node = bodySymbol("pencil").button(
        [](const std::shared_ptr<platform::appkit::View>& view) { QXEditableTextFieldHost::pencilPressed(view); });
    node.attributes.set(Value("nsClass"), Value(QXClass("QXEditableTextFieldPencilButton")));
    // Hovered, the pencil becomes a filled circle.
    const Value fore = QXMarkupNode::infoValue(node.attributes.find("qxForePainter") ? *node.attributes.find("qxForePainter") : Value());
    // Works on copies of what the node holds so far, so the other painter keys survive and nothing
    // changes until qxForePainter is written again. A painter that is missing or no dictionary
    // counts as empty.
    MarkupDictionary painter = fore.dictionary() ? *fore.dictionary() : MarkupDictionary{};
    MarkupDictionary hover = painter.find("hover") && painter.find("hover")->dictionary() ? *painter.find("hover")->dictionary()
                                                                                            : MarkupDictionary{};
    hover.set(Value("qxSymbolName"), Value("pencil.circle.fill"));
    hover.set(Value("qxSymbolScale"), markupInteger(3));
    // Put back because hover is a copy too; it is moved from here and must not be read afterwards.
    painter.set(Value("hover"), Value(std::move(hover)));
    return node.attribute("qxForePainter", QXMarkupPainter::make(std::move(painter)))
        .fitContent(true, true)
        .attribute("qxToolTip", "Edit name")
        .hideOnKey(editingKey);
}

} // namespace

std::vector<QXMarkupNode> QXEditableTextFieldMarkup::editableTextFieldButtons()
{
    // Key and flag belong together: Escape (\x1b) calls endEditing(true) and drops the text,
    // Return (\r) calls endEditing(false) and keeps it.
    return {editButton("xmark.circle.fill", "cancel", true, "\x1b", "Discard changes"),
        editButton("checkmark.circle.fill", "confirm", false, "\r", "Commit changes")};
}

// Each part is a list, so it may be empty or hold several nodes; the stack receives its children
// in this order.
std::vector<QXMarkupNode> QXEditableTextFieldMarkup::editableTextFieldRow(std::vector<QXMarkupNode> input,
    std::vector<QXMarkupNode> pencil, std::vector<QXMarkupNode> buttons)
{
    std::vector<QXMarkupNode> row = std::move(input);
    row.insert(row.end(), pencil.begin(), pencil.end());
    row.insert(row.end(), buttons.begin(), buttons.end());
    return row;
}

QXMarkupNode QXEditableTextFieldMarkup::editableTextField(const Options& options)
{
    // A stack of its own lets one showOnKey() govern both buttons. It must name the key of the
    // pencil's hideOnKey(), or pencil and buttons could show together.
    const QXMarkupNode buttons = QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(5)}}, "x", {},
        editableTextFieldButtons())
                                     .showOnKey(options.editingKey);
    const QXMarkupNode row = QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(6)}}, "x", {},
        editableTextFieldRow({input(options)}, {pencil(options.editingKey)}, {buttons}))
                                 .paddingAxes(10, 10)
                                 .paddingUniform(4)
                                 .hug(QXMarkupAxis::y);

    MarkupDictionary attributes;
    // The test is for presence, not for a value above zero: a given 0 is written too. With
    // maxWidth 160 and no maxEditingWidth, attributes holds qxEditableMaxWidth alone.
    if (options.maxWidth)
        attributes.set(Value("qxEditableMaxWidth"), markupCGFloat(*options.maxWidth));
    if (options.maxEditingWidth)
        attributes.set(Value("qxEditableMaxEditingWidth"), markupCGFloat(*options.maxEditingWidth));
    // The host must enclose the row, as the input and the buttons look for it among the views
    // above them. Its value is the editing key, so the true that the input writes on a double
    // click hides the pencil and shows the buttons.
    QXMarkupNode host = row.wrapped(QXClass("QXEditableTextFieldHost"), "editableTextFieldHost", attributes).hug(QXMarkupAxis::y);
    // The value animates as it changes: the row's width glides on the same spring as the host's own relayout.
    return host.valueKey(Value(options.editingKey))
        .attribute("qxBackPainter", Value(std::make_shared<QXMarkupPainter>(QXMarkupPainter::editableFieldBack())))
        .attribute("qxAnimationValueDriven", true)
        .attribute("qxAnimationResponse", markupCGFloat(0.25))
        .attribute("qxAnimationDamping", markupCGFloat(0.9))
        .valueKey(Value(options.editingKey))
        .focusRing(false, false, options.editingKey, false);
}
