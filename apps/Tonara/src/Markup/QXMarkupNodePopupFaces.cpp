// QXMarkupNode: the faces of pop-up buttons, the current choice beside a chevron.
#include "QXMarkupNode.h"


#include "QXClasses.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

// Builds the closed face of a pop-up button from the inside out: content is joined with a chevron
// in a row, the row is usually held in a centred overlay, and the shared height, painters and
// focus settings go on the outside. The public builders differ in where the content comes from: a
// title label, a label bound to a key, or a callback. One upDown flag picks both the symbol and
// its size.
constexpr const char* kUpDownChevron = "chevron.up.chevron.down";
constexpr const char* kDownChevron = "chevron.down";

std::string chevronName(bool upDown)
{
    return upDown ? kUpDownChevron : kDownChevron;
}

// The content beside its chevron, in the centred overlay the face holds.
QXMarkupNode popupRow(std::vector<QXMarkupNode> content, bool showChevron, const std::string& chevron, bool large)
{
    // popupChevronRow reduces the content to one node first, so several nodes are stacked top to
    // bottom beside the chevron instead of being spread along the row.
    std::vector<QXMarkupNode> row = QXMarkupNode::hstack(
        [&] { return QXMarkupNode::popupChevronRow(showChevron, chevron, large, [&] { return content; }); });
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return row; });
}

// What every face shares around its row: 24 high, a back painter, no fore painter of its own, focusable.
QXMarkupNode face(QXMarkupNode row, std::string_view title, const QXMarkupPainter& backPainter)
{
    QXMarkupNode node = row.size(std::nullopt, 24)
                            .attribute("qxTitle", "")
                            .attribute("qxBackPainter", QXMarkupPainter::make(backPainter.attributes))
                            .attribute("qxForePainter", QXMarkupButtonFaces::emptyPainter())
                            .attribute("qxDisableOnNil", false)
                            .attribute("axIsIgnored", false);
    // An empty title writes no axTitle, which leaves popupButtonLabel free to title the face by
    // key.
    if (!title.empty())
        node = node.axTitle(title);
    return node.focusable(true, false, std::nullopt, false);
}

} // namespace

QXMarkupNode QXMarkupNode::popupButtonLabel(std::string_view title, const std::optional<std::string>& valueKey,
    bool upDown, bool showChevron, const QXMarkupFont& font, const QXMarkupPainter& backPainter)
{
    QXMarkupNode label = QXMarkupLabel::label(std::string(title));
    label = label.attribute("qxForePainter",
        QXMarkupPainter::make(QXMarkupButtonFaces::labelPainter("content", font.size, font.weight, 0).attributes));
    label = label.attribute("qxFont", font.infoValue())
                .attribute("qxFontLocked", true)
                .attribute("qxForegroundStyleLocked", false)
                .grow(1)
                .stretch(QXMarkupAxis::y);
    installMarkupModifierRuntime();
    // Clicks on the title reach the face, which opens the menu.
    label = label.attribute("qxDenyHitTest", markupInteger(2)).attribute("axIsIgnored", true);
    if (valueKey)
        label = label.valueKey(Value(*valueKey));

    // upDown is passed twice, for the symbol and for its font size: true gives
    // chevron.up.chevron.down at 10, false gives chevron.down at 9.5.
    QXMarkupNode node = face(popupRow({label}, showChevron, chevronName(upDown), upDown), title, backPainter);
    node = node.size(100, std::nullopt);
    // The key gives the face its accessibility value whatever the title is. It is used for the
    // accessibility title too, but only when there is no fixed title, so a title passed by the
    // caller is kept.
    if (valueKey) {
        if (title.empty())
            node = node.scrollingListTitledByKey(Value(*valueKey));
        node = node.attribute("axValueKeyPath", Value(*valueKey));
    }
    return node;
}

QXMarkupNode QXMarkupNode::popupButtonFace(std::string_view title, bool upDown, bool showChevron,
    const QXMarkupPainter& backPainter, const QXMarkupContent& content)
{
    return face(popupRow(content(), showChevron, chevronName(upDown), upDown), title, backPainter);
}

QXMarkupNode QXMarkupNode::popupFace(std::string_view title, bool upDown, bool showChevron,
    const QXMarkupPainter& backPainter, const QXMarkupContent& content)
{
    const std::string chevron = chevronName(upDown);
    std::vector<QXMarkupNode> row
        = QXMarkupNode::hstack([&] { return QXMarkupNode::popupChevronRow(showChevron, chevron, upDown, content); });
    // The face's attributes go straight on the stack node, with no centred overlay around it.
    // front() needs hstack to return at least one node.
    return face(std::move(row.front()), title, backPainter);
}

QXMarkupNode QXMarkupNode::popupButtonFace(std::string_view title, bool upDown, bool showChevron,
    const QXMarkupPainter& backPainter, const QXMarkupChevronContent& content)
{
    const std::string chevron = chevronName(upDown);
    // The callback gets the same three values the row uses, so the content can adapt to the
    // chevron; the chevron itself is still added by popupRow.
    return face(popupRow(content(showChevron, chevron, upDown), showChevron, chevron, upDown), title, backPainter);
}

QXMarkupNode QXMarkupNode::scrollingListTitledByKey(const MarkupValue& key) const
{
    return listAwareAccessibility("axTitleKeyPath", key);
}

QXMarkupNode QXMarkupNode::popupButtonFace(std::string_view accessibilityTitle, bool upDown, bool showChevron,
    const QXMarkupPainter& backPainter, std::string_view valueKeyPath)
{
    // The text starts empty and is bound to the key path. Unlike popupButtonLabel, this face gets
    // no axValueKeyPath and no width of 100.
    const QXMarkupNode value = QXMarkupLabel::label("").valueKey(Value(valueKeyPath));
    return face(popupRow({value}, showChevron, chevronName(upDown), upDown), accessibilityTitle, backPainter);
}
