// MenuHeader: its row, a hosted title in the secondary content colour, disabled and showing neither column.
#include "MenuHeader.h"

#include "MenuItem.h"
#include "QXMarkupLabel.h"
#include "QXMarkupView.h"
#include "WindowMode.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/CoreGraphics/FontWeights.h"

namespace {

// Builds a section title as a hosted MenuItem: the title becomes a label in a fixed-size frame,
// and a temporary MenuItem carrying the header's own identity turns that markup into the menu row.
constexpr double kHeaderWidth = 320;
constexpr double kHeaderHeight = 22;

QXMarkupView headerMarkup(const std::string& title)
{
    // The closure gives no nodes; the root is assigned directly below.
    QXMarkupView markup({}, kHeaderWidth, kHeaderHeight, [] { return std::vector<QXMarkupNode> {}; });
    const QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(title), QXMarkupColor::catalog("secondaryContent"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightBold);
    const QXMarkupNode row = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, {label});
    markup.root = QXMarkupNode::frameHost(kHeaderWidth, kHeaderHeight, false, {row});
    markup.size = CGSizeMake(kHeaderWidth, kHeaderHeight);
    markup.initialWindowModeWidth = WindowMode::shared().currentWidth();
    return markup;
}

} // namespace

MenuItemObjects MenuHeader::makeMenuItems() const
{
    MenuItemFields fields;
    fields.qxMarkup = headerMarkup(m_title);
    // These modifiers write to the storage filed under m_id, which makeHostedMenuItems reads, so
    // they have to run before it.
    const MenuItem row = MenuItem(std::move(fields), m_id).disabled(true).showStateColumn(false).showKeyEquivalentColumn(false);
    MenuItemObjects made = row.makeHostedMenuItems();
    // The hosted row is created with an empty title, so the text is set on the item as well as
    // drawn.
    for (const auto& item : made)
        item->setTitle(m_title);
    return made;
}
