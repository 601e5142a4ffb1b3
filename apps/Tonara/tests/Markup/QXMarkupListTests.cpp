// QXMarkupListTests: the list node, its row template and the scroll view a scrolling list sits in.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// The closure captures the by-value parameter by reference, so it is valid only while this call
// runs. The heights 44, 8, 0 and 0 are fixed here, and the printed expectations below depend on
// them.
QXMarkupNode embedded(std::vector<QXMarkupNode> content, const QXMarkupClass& listClass = nullptr,
    const QXMarkupClass& rowClass = nullptr)
{
    return QXMarkupNode::list("subModel", false, true, listClass, rowClass, 44, 8, 0, 0, [&] { return content; });
}

// Returns a reference, so a caller that passes a temporary node has to copy the result within the
// same statement, as the tests here do. Binding a reference is fine when the outer node is a named
// local.
const QXMarkupNode& nodeUnder(const QXMarkupNode& node, const char* key)
{
    const Value* held = node.attributes.find(key);
    const QXMarkupNode* inner = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr;
    // Static, so the reference outlives the call. When the key is missing or holds something other
    // than a node, the caller gets this empty node and its expectations fail on values instead of
    // dereferencing null.
    static const QXMarkupNode none{{}, {}, "none"};
    return inner ? *inner : none;
}

} // namespace

TEST(QXMarkupList, TheRowTemplateIsAStretchingRowHostOverItsContent)
{
    const std::vector<QXMarkupNode> content {leaf({}, "label"), leaf({}, "symbol")};
    const QXMarkupNode item = nodeUnder(embedded(content), "qxListItemView");
    EXPECT_EQ(item.generatedNameStem, "listItem");
    EXPECT_EQ(item.children, content);
    // The expected text goes through infoValue because the row stores the painter as its
    // dictionary, not as a painter object.
    EXPECT_EQ(keyText(item, "qxBackPainter"),
        QXMarkupPrinter::valueText(
            QXMarkupNode::infoValue(QXMarkupPainter::make(QXMarkupPainter::listSelectionHighlight().attributes))));
    // Writing a null value removes the painter compared above, so the rest of the row can be
    // matched as one text. Keys print in sorted order, and the 44.0 is the item height passed by
    // embedded.
    EXPECT_EQ(attributesText(item.attribute("qxBackPainter", Value())),
        R"({"nsClass": @class(QXListAccessibilityRowView), "qxDefaultItemHeight": 44.0, )"
        R"("qxDragger": {"nsClass": @class(TNQXListDragger)}, "qxFlex": {"flow": "top", "hugx": false, "hugy": false, )"
        R"("stretch": {"x": 1, "y": 1}}, "qxListRowHost": true})");
    // A row class of the caller's replaces the default, and nothing else.
    const QXMarkupNode own = nodeUnder(embedded(content, nullptr, QXClass("QXListReorderRowView")), "qxListItemView");
    EXPECT_EQ(keyText(own, "nsClass"), "@class(QXListReorderRowView)");
    // Putting the default class back must give a node equal to the default row, which proves that
    // the class was the sole difference.
    EXPECT_EQ(own.attribute("nsClass", cls("QXListAccessibilityRowView")), item);
}

TEST(QXMarkupList, TheRowTakesTheDoubleClickKeyOnlyOfItsOneContentNodeHoldingItAsText)
{
    const QXMarkupNode opening = leaf({{"qxDoubleClickKey", Value("openPreset")}}, "label");
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> content;
        const char* key;
    };
    // A text prints with its quotes, so the quoted openPreset is a real value, while the bare word
    // absent marks a missing key. The integer 1 is not carried up to the row, and a second content
    // node blocks the key even when the first one holds a text.
    const Row rows[] = {
        {"one node holding a text", {opening}, R"("openPreset")"},
        {"one node holding another kind", {leaf({{"qxDoubleClickKey", integer(1)}})}, "absent"},
        {"one node without one", {leaf()}, "absent"},
        {"two nodes, one holding it", {opening, leaf()}, "absent"},
        {"no content", {}, "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode item = nodeUnder(embedded(row.content), "qxListItemView");
        EXPECT_EQ(keyText(item, "qxDoubleClickKey"), row.key);
        // The content stays as it was given: the key is copied to the row and not taken away from
        // the node that held it.
        EXPECT_EQ(item.children, row.content);
    }
}

TEST(QXMarkupList, AnEmbeddedListIsAlwaysOfTheEmbeddedClassWithoutScrollKeys)
{
    // TNQXSourceListView is a class that a scrolling list uses, yet here it gives way to the
    // embedded class just as QXDrawView does.
    const QXMarkupClass asked[] = {nullptr, QXClass("TNQXSourceListView"), QXClass("QXDrawView")};
    for (const QXMarkupClass& listClass : asked) {
        SCOPED_TRACE(listClass ? listClass->name() : "no class");
        const QXMarkupNode list = embedded({leaf()}, listClass);
        EXPECT_EQ(list.generatedNameStem, "list");
        // The content hangs under qxListItemView as the row template, so the list itself has no
        // children.
        EXPECT_TRUE(list.children.empty());
        EXPECT_EQ(keyText(list, "nsClass"), "@class(QXEmbeddedListView)");
        EXPECT_EQ(flexText(list), R"({"minx": 0})");
        for (const char* key : {"qxDocumentView", "qxAutohidesScrollers", "qxScrollbarWidth", "qxVScrollbar", "qxHScrollbar"})
            EXPECT_EQ(keyText(list, key), "absent") << key;
    }
}

TEST(QXMarkupList, WritesItsModelKeyFlagsAndAllFourHeightsInTheirTypes)
{
    struct Row {
        const char* name;
        QXMarkupNode built;
    };
    const Row rows[] = {
        {"embedded", embedded({leaf()})},
        {"scrolling", nodeUnder(QXMarkupNode::list("subModel", true, false, nullptr, nullptr, 44, 8, 0, 0,
                                    [] { return std::vector {leaf()}; }),
                          "qxDocumentView")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode& list = row.built;
        EXPECT_EQ(keyText(list, "qxValueKey"), R"("subModel")");
        EXPECT_EQ(keyText(list, "qxCopyValues"), "true");
        // The heights are passed as whole numbers and stored as floating-point ones, hence 44.0. A
        // height of zero is written too, not left out.
        EXPECT_EQ(keyText(list, "qxItemHeight"), "44.0");
        EXPECT_EQ(keyText(list, "qxInterItemHeight"), "8.0");
        EXPECT_EQ(keyText(list, "qxTopHeight"), "0.0");
        EXPECT_EQ(keyText(list, "qxBottomHeight"), "0.0");
        EXPECT_EQ(keyText(list, "qxListDefaultRowHighlight"), "true");
        EXPECT_EQ(keyText(list, "axIsIgnored"), "false");
    }
}

TEST(QXMarkupList, AScrollingListIsTheDocumentOfAListScrollViewWithoutMinimumWidth)
{
    struct Row {
        const char* name;
        QXMarkupClass listClass;
        const char* documentClass;
    };
    const Row rows[] = {
        {"the default class", nullptr, "@class(TNQXSourceListView)"},
        {"a list class of the caller's", QXClass("TNQXListView"), "@class(TNQXListView)"},
        {"a class that is no list view", QXClass("QXDrawView"), "@class(TNQXSourceListView)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode scroll = QXMarkupNode::list("systemSources.rows", true, true, row.listClass, nullptr, 40, 0, 0,
            0, [] { return std::vector {leaf()}; });
        EXPECT_EQ(scroll.generatedNameStem, "scroll");
        EXPECT_EQ(keyText(scroll, "nsClass"), "@class(QXListScrollView)");
        EXPECT_EQ(flexText(scroll), R"({"grow": 1, "minx": 0, "stretch": {"x": 1}})");
        EXPECT_EQ(keyText(scroll, "qxAutohidesScrollers"), "false");
        // Checks presence alone; what the scroller key holds is not compared here.
        EXPECT_NE(keyText(scroll, "qxVScrollbar"), "absent");
        EXPECT_EQ(keyText(scroll, "qxHScrollbar"), "absent");
        const QXMarkupNode& list = nodeUnder(scroll, "qxDocumentView");
        EXPECT_EQ(keyText(list, "nsClass"), row.documentClass);
        // The flex keys belong to the scroll view. The minx of 0 that an embedded list carries
        // itself is found there instead.
        EXPECT_EQ(flexText(list), "absent");
    }
}
