// QXMarkupCompilerTests: node trees compiled to info: view names from paths, the inherited foreground and font with their locks, layout normalised, child lists and templates.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupColorValue.h"
#include "QXMarkupFont.h"
#include "QXMarkupNodeValue.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Compiles small node trees to info dictionaries and checks what the compiler adds, hands down,
// rewrites and removes. The helpers here build text leaves with a known colour and size, and read
// names, children and painter values back out of the result. A node's path of child indexes gives
// it its view name, while foreground and font travel from parent to child until a node brings its
// own. Tables of rows cover the edge cases, above all values of the wrong type, and the last test
// checks that compiling leaves the source tree as it was.
std::string nameOf(const MarkupDictionary& info)
{
    const Value* name = info.find("qxViewName");
    return name && name->string() ? *name->string() : "unnamed";
}

// Returns a reference into the info it is given, so that info must outlive the result; keep a
// compiled dictionary in a variable before calling this. Nothing is checked on the way: the key
// must be present and hold a list with a dictionary at the index.
const MarkupDictionary& childAt(const MarkupDictionary& info, size_t index, const char* key = "qxChildViews")
{
    return *info.find(key)->array()->at(index)->dictionary();
}

// A leaf whose fore painter draws text in `colour` at `size`, as labels do.
QXMarkupNode textLeaf(MarkupDictionary extra = {})
{
    // The content colour and size 13 are the baseline: a compiled leaf that still shows them took
    // nothing from its parent.
    MarkupDictionary attributes {{"qxForePainter", dict({{"nsClass", cls("QXStringPainter")},
        {"qxFontColor", dict(QXMarkupColor::content().info())}, {"qxFontSize", cg(13)}, {"qxFontWeight", "regular"}})}};
    // Extras are set last, so one with the same key replaces the default painter.
    for (const auto& entry : extra)
        attributes.set(entry.key, entry.value);
    return leaf(std::move(attributes), "label");
}

// The node must have a fore painter with a font colour, as textLeaf gives it. The value is
// compared as printed text, so it may be of any kind.
std::string painterColour(const MarkupDictionary& info)
{
    return QXMarkupPrinter::valueText(*info.find("qxForePainter")->dictionary()->find("qxFontColor"));
}

// Sizes print with a decimal point, so 13 reads "13.0".
std::string painterSize(const MarkupDictionary& info)
{
    return QXMarkupPrinter::valueText(*info.find("qxForePainter")->dictionary()->find("qxFontSize"));
}

} // namespace

TEST(QXMarkupCompiler, NamesViewsFromTheirPaths)
{
    // The spacer gets a child of its own so that a path two steps deep can be checked.
    QXMarkupNode spacer {{}, {leaf({}, "draw")}, "spacer"};
    QXMarkupNode root {{}, {leaf({}, "group"), spacer}, "zstack"};
    // The template sits among the attributes and not in the child list, so it takes no index from
    // the real children.
    root.attributes.set(Value("qxListItemView"), QXMarkupNodeValue::make(leaf({}, "group")));
    const MarkupDictionary info = root.compileInfo();
    // The top node has an empty path, which is written as root.
    EXPECT_EQ(nameOf(info), "_qxswift_zstack_root");
    EXPECT_EQ(nameOf(childAt(info, 1)), "_qxswift_spacer_1");
    EXPECT_EQ(nameOf(childAt(childAt(info, 1), 0)), "_qxswift_draw_1_0");
    // A template is compiled under its node's path and a zero, so it shares the first child's name.
    EXPECT_EQ(nameOf(*info.find("qxListItemView")->dictionary()), "_qxswift_group_0");
    EXPECT_EQ(nameOf(childAt(info, 0)), "_qxswift_group_0");

    // A name set by the builder is kept, but it does not enter the names below it.
    QXMarkupNode named {{{"qxViewName", "header"}}, {leaf(), leaf({}, "label")}, "group"};
    const MarkupDictionary header = QXMarkupNode {{}, {leaf(), named}, "vstack"}.compileInfo();
    EXPECT_EQ(nameOf(childAt(header, 1)), "header");
    // The child's name still comes from the indexes, 1 and then 1, and not from "header".
    EXPECT_EQ(nameOf(childAt(childAt(header, 1), 1)), "_qxswift_label_1_1");
}

TEST(QXMarkupCompiler, HandsTheForegroundDownPastALockedNode)
{
    const QXMarkupColor parentStyle = QXMarkupColor::catalog("AccentColor");
    const QXMarkupColor ownStyle = QXMarkupColor::catalog("listSelection");
    const std::string inherited = QXMarkupPrinter::dictionaryText(parentStyle.info());
    const std::string own = QXMarkupPrinter::dictionaryText(ownStyle.info());
    // What a leaf shows when no style reaches it: the content colour it was built with.
    const std::string untouched = QXMarkupPrinter::dictionaryText(QXMarkupColor::content().info());
    struct Row {
        const char* what;
        MarkupDictionary middle;
        std::string middleColour;
    };
    // The lock shuts out the parent's style but not the node's own. It counts just as a real
    // Boolean, so the integer 1 locks nothing, and a style counts just as a wrapped colour, so a
    // plain dictionary with the same content is passed over.
    const Row rows[] = {
        {"no style of its own", {}, inherited},
        {"locked", {{"qxForegroundStyleLocked", true}}, untouched},
        {"locked with a style of its own", {{"qxForegroundStyleLocked", true}, {"qxForegroundStyle", QXMarkupColorValue::make(ownStyle)}}, own},
        {"a style of its own", {{"qxForegroundStyle", QXMarkupColorValue::make(ownStyle)}}, own},
        {"a lock that is not a Boolean", {{"qxForegroundStyleLocked", integer(1)}}, inherited},
        {"a style that is not a colour", {{"qxForegroundStyle", dict(ownStyle.info())}}, inherited},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QXMarkupNode middle = textLeaf(row.middle);
        // The child has no style and no lock, so its colour shows what the middle node hands on.
        middle.children = {textLeaf()};
        const QXMarkupNode root {{{"qxForegroundStyle", QXMarkupColorValue::make(parentStyle)}}, {middle}, "group"};
        const MarkupDictionary info = root.compileInfo();
        const MarkupDictionary& compiledMiddle = childAt(info, 0);
        EXPECT_EQ(painterColour(compiledMiddle), row.middleColour);
        // Below the node, its own style if it has one, else the inherited one, whatever the lock.
        const bool hasOwn = row.middleColour == own;
        // In the locked row the two levels differ: the middle node keeps the content colour and
        // its child still gets the parent's.
        EXPECT_EQ(painterColour(childAt(compiledMiddle, 0)), hasOwn ? own : inherited);
        // Both keys are instructions to the compiler and must not reach the info, even where their
        // value was of the wrong kind.
        for (const char* removed : {"qxForegroundStyle", "qxForegroundStyleLocked"}) {
            EXPECT_FALSE(info.contains(removed));
            EXPECT_FALSE(compiledMiddle.contains(removed));
        }
    }
}

TEST(QXMarkupCompiler, HandsTheFontDownPastALockedNode)
{
    // Three sizes tell the sources apart: 17 from the parent, 10 from the node itself, 13 from the
    // leaf's painter.
    QXMarkupFont large = QXMarkupFont::standard();
    large.size = 17;
    QXMarkupFont small = QXMarkupFont::standard();
    small.size = 10;
    struct Row {
        const char* what;
        MarkupDictionary middle;
        std::string middleSize;
        // Needs its own column because a lock separates the two: the locked node stays at 13 while
        // its child gets 17.
        std::string belowSize;
    };
    const Row rows[] = {
        {"no font of its own", {}, "17.0", "17.0"},
        {"locked", {{"qxFontLocked", true}}, "13.0", "17.0"},
        {"locked with a font of its own", {{"qxFontLocked", true}, {"qxFont", small.infoValue()}}, "10.0", "10.0"},
        {"a lock that is not a Boolean", {{"qxFontLocked", "yes"}}, "17.0", "17.0"},
    };
    // The same path as for the foreground: the parent's font goes in at the top, and the middle
    // node and its child are read back.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QXMarkupNode middle = textLeaf(row.middle);
        middle.children = {textLeaf()};
        const MarkupDictionary info = QXMarkupNode {{{"qxFont", large.infoValue()}}, {middle}, "group"}.compileInfo();
        EXPECT_EQ(painterSize(childAt(info, 0)), row.middleSize);
        EXPECT_EQ(painterSize(childAt(childAt(info, 0), 0)), row.belowSize);
        EXPECT_FALSE(childAt(info, 0).contains("qxFont"));
        EXPECT_FALSE(childAt(info, 0).contains("qxFontLocked"));
    }
}

TEST(QXMarkupCompiler, NormalisesLayout)
{
    struct Row {
        const char* what;
        MarkupDictionary flex;
        std::string expected;
    };
    // A size is dropped when three things hold for its axis: the basis lists it, its hug value is
    // true or a non-zero number, and the size is the number zero. With basis x, hugx true and
    // sizex 0, sizex goes; with sizex 10 it stays. The basis key itself is gone from each result,
    // even when it had no effect. Apart from that, grow is removed when anchored is the Boolean
    // true, while "yes" or false leaves it.
    const Row rows[] = {
        {"a zero size on a hugging axis of the basis", {{"_qxGrowBasis", Array {"x"}}, {"hugx", true}, {"sizex", integer(0)}, {"grow", integer(1)}},
            R"({"grow": 1, "hugx": true})"},
        {"a non-zero size kept", {{"_qxGrowBasis", Array {"x"}}, {"hugx", true}, {"sizex", cg(10)}},
            R"({"hugx": true, "sizex": 10.0})"},
        {"no hugging keeps the zero", {{"_qxGrowBasis", Array {"x"}}, {"sizex", integer(0)}}, R"({"sizex": 0})"},
        {"an axis outside the basis keeps the zero", {{"_qxGrowBasis", Array {"x"}}, {"hugy", true}, {"sizey", integer(0)}},
            R"({"hugy": true, "sizey": 0})"},
        {"a hugging number counts as true", {{"_qxGrowBasis", Array {"y"}}, {"hugy", integer(1)}, {"sizey", cg(0)}}, R"({"hugy": 1})"},
        {"a basis that is not all strings is none", {{"_qxGrowBasis", Array {"x", integer(1)}}, {"hugx", true}, {"sizex", integer(0)}},
            R"({"hugx": true, "sizex": 0})"},
        {"a hugging text is false", {{"_qxGrowBasis", Array {"x"}}, {"hugx", "true"}, {"sizex", integer(0)}},
            R"({"hugx": "true", "sizex": 0})"},
        {"a size text is not zero", {{"_qxGrowBasis", Array {"x"}}, {"hugx", true}, {"sizex", "content"}},
            R"({"hugx": true, "sizex": "content"})"},
        {"anchored loses grow", {{"anchored", true}, {"grow", integer(1)}}, R"({"anchored": true})"},
        {"anchored false keeps grow", {{"anchored", false}, {"grow", integer(1)}}, R"({"anchored": false, "grow": 1})"},
        {"anchored as a text keeps grow", {{"anchored", "yes"}, {"grow", integer(1)}}, R"({"anchored": "yes", "grow": 1})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Normalising edits the dictionary in place, so the row's own copy is kept for the compile
        // below.
        MarkupDictionary flex = row.flex;
        QXMarkupNode::normalizeFlex(flex);
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(flex), row.expected);
        // The compiler normalises what a node holds and leaves other kinds alone.
        const MarkupDictionary info = leafWithFlex(dict(row.flex)).compileInfo();
        // Compiling must give the same text as the direct call, which shows that the compiler
        // applies these rules to a node's flex.
        EXPECT_EQ(QXMarkupPrinter::valueText(*info.find("qxFlex")), row.expected);
    }
    // A flex that is a string and not a dictionary comes through unchanged.
    EXPECT_EQ(QXMarkupPrinter::valueText(*leafWithFlex("grow").compileInfo().find("qxFlex")), R"("grow")");
}

TEST(QXMarkupCompiler, ChoosesTheChildListByTheClassItNamed)
{
    struct Row {
        const char* what;
        MarkupDictionary attributes;
        bool hasChildren;
        std::string nsClass;
        std::string childKey;
    };
    // A plain QXDrawView is replaced by TNQXContainerView with or without children, but the match
    // is exact, so its subclass QXLabelView keeps its class. The layer bridge puts its children
    // under qxChildLayers. The class must be a class value: the same name as a string is neither
    // replaced nor taken for a bridge.
    const Row rows[] = {
        {"a layer bridge", {{"nsClass", cls("QXLayerBridgeView")}}, true, "@class(QXLayerBridgeView)", "qxChildLayers"},
        {"a plain container", {{"nsClass", cls("QXDrawView")}}, true, "@class(TNQXContainerView)", "qxChildViews"},
        {"a plain container without children", {{"nsClass", cls("QXDrawView")}}, false, "@class(TNQXContainerView)", "none"},
        {"a subclass of the plain container", {{"nsClass", cls("QXLabelView")}}, true, "@class(QXLabelView)", "qxChildViews"},
        {"no class", {}, true, "none", "qxChildViews"},
        {"a class name instead of a class", {{"nsClass", "QXLayerBridgeView"}}, true, R"("QXLayerBridgeView")", "qxChildViews"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A childless node must end up with neither list, not with an empty one.
        QXMarkupNode node = row.hasChildren ? parent(row.attributes) : leaf(row.attributes);
        const MarkupDictionary info = node.compileInfo();
        const Value* nsClass = info.find("nsClass");
        EXPECT_EQ(nsClass ? QXMarkupPrinter::valueText(*nsClass) : "none", row.nsClass);
        std::string childKey = "none";
        // Both keys are tried, so a list under the wrong one shows up as a mismatch.
        for (const char* key : {"qxChildViews", "qxChildLayers"}) {
            if (const Value* list = info.find(key)) {
                childKey = key;
                // The parent helper gives its node two children, and neither may be lost on the
                // way.
                EXPECT_EQ(list->array()->size(), 2u);
            }
        }
        EXPECT_EQ(childKey, row.childKey);
    }
    // A list a builder set on a childless node is its own to keep.
    const MarkupDictionary own = leaf({{"qxChildViews", Array {dict({{"qxViewName", "kept"}})}}}).compileInfo();
    EXPECT_EQ(QXMarkupPrinter::valueText(*own.find("qxChildViews")), R"([{"qxViewName": "kept"}])");
}

TEST(QXMarkupCompiler, CompilesTemplatesWhereTheySit)
{
    // A back painter with a fill colour is added to the text leaf, to give the highlight something
    // to act on.
    const QXMarkupNode item = textLeaf({{"qxBackPainter", dict({{"nsClass", cls("QXPainter")},
        {"qxFillColor", dict(QXMarkupColor::content().info())}})}});
    // Compiled at path 0 with nothing inherited, just as the list below compiles its item, so the
    // view names agree.
    MarkupDictionary highlighted = item.compileInfo({0}, std::nullopt, std::nullopt);
    // Edits the dictionary in place, which is why the plain version is compiled afresh.
    QXMarkupNode::compileTemplates(highlighted);
    const MarkupDictionary plain = item.compileInfo({0}, std::nullopt, std::nullopt);
    // If the two were equal, the rows below would pass whether the highlight was applied or not.
    ASSERT_NE(QXMarkupPrinter::dictionaryText(highlighted), QXMarkupPrinter::dictionaryText(plain));

    struct Row {
        const char* what;
        // An empty optional means the key is left out altogether, which is not the same as false.
        std::optional<MarkupValue> highlight;
        // Refers to one of the two dictionaries above, which must live as long as the rows.
        const MarkupDictionary& expected;
    };
    // The highlight is on unless the value is the Boolean false; the integer 0 does not switch it
    // off.
    const Row rows[] = {
        {"the highlight absent", std::nullopt, highlighted},
        {"the highlight on", Value(true), highlighted},
        {"the highlight off", Value(false), plain},
        {"a highlight that is not a Boolean", integer(0), highlighted},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MarkupDictionary attributes {{"nsClass", cls("TNQXListView")}, {"qxListItemView", QXMarkupNodeValue::make(item)}};
        if (row.highlight)
            attributes.set(Value("qxListDefaultRowHighlight"), *row.highlight);
        // The list is the top node, so its item view gets the path 0.
        const MarkupDictionary list = leaf(attributes, "list").compileInfo();
        EXPECT_EQ(QXMarkupPrinter::valueText(*list.find("qxListItemView")), QXMarkupPrinter::dictionaryText(row.expected));
    }

    // A provider's item view and a document view are compiled under their node's path, the rest of the provider kept.
    const QXMarkupNode document {{}, {leaf()}, "document"};
    // Two templates on one node: the document view directly, the item view inside the provider's
    // dictionary.
    const QXMarkupNode scroll = leaf({{"qxDocumentView", QXMarkupNodeValue::make(document)},
        {"qxChildProvider", dict({{"itemView", QXMarkupNodeValue::make(leaf({}, "row"))}, {"itemsKeyPath", "rows"}})}}, "scroll");
    // The leaf in front puts the scroll node at index 1, so its templates must be compiled at 1
    // and then 0.
    const MarkupDictionary root = QXMarkupNode {{}, {leaf(), scroll}, "group"}.compileInfo();
    const MarkupDictionary& info = childAt(root, 1);
    // Compiling the document alone at that path must give the same text, names of its children
    // included.
    EXPECT_EQ(QXMarkupPrinter::valueText(*info.find("qxDocumentView")), QXMarkupPrinter::dictionaryText(document.compileInfo({1, 0}, std::nullopt, std::nullopt)));
    EXPECT_EQ(QXMarkupPrinter::valueText(*info.find("qxChildProvider")),
        R"({"itemView": {"qxViewName": "_qxswift_row_1_0"}, "itemsKeyPath": "rows"})");
    // What is no node is copied as it is.
    const MarkupDictionary other = leaf({{"qxDocumentView", "doc"}, {"qxChildProvider", "rows"}}).compileInfo();
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(other), R"({"qxChildProvider": "rows", "qxDocumentView": "doc", "qxViewName": "_qxswift_draw_root"})");
}

TEST(QXMarkupCompiler, CompilesTheSameTreeToEqualInfoAndLeavesItAlone)
{
    // The tree holds what compiling takes out of the info, a foreground style and a grow beside
    // anchored, so a compiler that edited the nodes themselves would be caught.
    QXMarkupNode root = QXMarkupNode::vstack({textLeaf({{"qxForegroundStyle", QXMarkupColorValue::make(QXMarkupColor::catalog("content"))}}),
        leafWithFlex(dict({{"anchored", true}, {"grow", integer(1)}}))});
    // A copy taken before the first compile, to compare with afterwards.
    const QXMarkupNode before = root;
    // Two runs must agree, so nothing may carry over from one compile to the next, such as a
    // running count in the view names.
    EXPECT_EQ(root.compileInfo(), root.compileInfo());
    EXPECT_EQ(root, before);
}
