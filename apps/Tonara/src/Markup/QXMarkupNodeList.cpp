// QXMarkupNode: virtualised lists bound to a model array, their row templates and the scroll views they sit in.
#include "QXMarkupNode.h"

#include "QXClasses.h"

#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

// The row the list view makes once per element and recycles.
QXMarkupNode itemTemplate(const QXMarkupClass& rowClass, double itemHeight, std::vector<QXMarkupNode> content)
{
    // The row takes the double-click key of its one content node, which keeps its own.
    std::optional<std::string> doubleClickKey;
    if (content.size() == 1) {
        const Value* key = content.front().attributes.find("qxDoubleClickKey");
        if (key && key->isString())
            doubleClickKey = *key->string();
    }
    QXMarkupNode item{QXMarkupNode::makeAttributes({{"nsClass", Value(rowClass ? rowClass : QXClass("QXListAccessibilityRowView"))}}),
        std::move(content), "listItem"};
    item = item.stretch(QXMarkupAxis::both).flexFlow("top");
    item = item.attribute("qxListRowHost", true).attribute("qxDefaultItemHeight", markupCGFloat(itemHeight));
    item = item.dragger(QXClass("TNQXListDragger"));
    item = item.attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::listSelectionHighlight().attributes));
    if (doubleClickKey)
        item = item.attribute("qxDoubleClickKey", Value(*doubleClickKey));
    return item;
}

// The list fills what it is given however narrow; its rows say how wide they like to be.
QXMarkupNode withoutMinimumWidth(const QXMarkupNode& node)
{
    MarkupDictionary flex = node.flex();
    flex.set(Value("minx"), markupInteger(0));
    return node.withFlex(std::move(flex));
}

} // namespace

QXMarkupNode QXMarkupNode::list(std::string_view valueKey, bool scrolls, bool overlayScrollers,
    const QXMarkupClass& listClass, const QXMarkupClass& rowClass, double itemHeight, double interItemHeight,
    double topHeight, double bottomHeight, const QXMarkupContent& content)
{
    QXMarkupNode item = itemTemplate(rowClass, itemHeight, content ? content() : std::vector<QXMarkupNode>{});

    // A class that is no list view would leave the list where no list modifier finds it.
    const bool listClassUsable = listClass && isListNode(MarkupDictionary{{"nsClass", Value(listClass)}});
    QXMarkupClass chosen = !scrolls ? QXClass("QXEmbeddedListView")
        : listClassUsable           ? listClass
                                    : QXClass("TNQXSourceListView");
    QXMarkupNode list{makeAttributes({{"nsClass", Value(chosen)}}), {}, "list"};
    list = list.valueKey(Value(valueKey));
    list = list.attribute("qxCopyValues", true)
               .attribute("qxItemHeight", markupCGFloat(itemHeight))
               .attribute("qxInterItemHeight", markupCGFloat(interItemHeight))
               .attribute("qxTopHeight", markupCGFloat(topHeight))
               .attribute("qxBottomHeight", markupCGFloat(bottomHeight))
               .attribute("qxListItemView", QXMarkupNodeValue::make(std::move(item)))
               .attribute("qxListDefaultRowHighlight", true)
               .attribute("axIsIgnored", false);
    if (!scrolls)
        return withoutMinimumWidth(list);

    QXMarkupNode scroll = QXMarkupNode::scroll(QXMarkupAxis::y, overlayScrollers, [&] { return std::vector{list}; });
    scroll = scroll.attribute("nsClass", Value(QXClass("QXListScrollView")));
    return withoutMinimumWidth(scroll);
}
