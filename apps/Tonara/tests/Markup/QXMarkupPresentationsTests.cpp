// QXMarkupPresentationsTests: content shown on a model value, presented content compiled ahead, sheets and value keys.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXClasses.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Shared sample for the tests below. It has one layout key and one key that is not layout, so a
// test can tell a key that went to a container from one that stayed on the node. The builders
// return new nodes, so this constant serves each row unchanged.
const QXMarkupNode kSymbol = leaf({{"qxTitle", "star"}, {"qxFlex", dict({{"sizex", cg(12)}})}}, "symbol");

} // namespace

// The expected tree is "if" over two children: "ifActive", which holds "compactContent" around a
// copy of the node, and the node itself. The first is shown on the key and the second hidden on
// the same key, so one key switches between them.
TEST(QXMarkupNode, IfActiveShowsTheCompactVariantWhileTheKeyIsTrue)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        const char* containerShow;
        const char* containerHide;
    };
    // The plain variant needs its hide key for the condition, and a node has one value per key. A
    // key set earlier therefore moves to the container: with "isCollapsed" set before, the
    // container hides on "isCollapsed" and the plain variant on "presetIconVisible".
    const Row rows[] = {
        {"neither key before: each variant gets one", kSymbol, "absent", "absent"},
        {"a hide key before governs both from the container", kSymbol.attribute("qxHideOnKey", "isCollapsed"), "absent",
            "\"isCollapsed\""},
        {"a show key before governs both from the container", kSymbol.attribute("qxShowOnKey", "isShown"), "\"isShown\"",
            "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode conditional = row.node.ifActive("presetIconVisible");
        EXPECT_EQ(conditional.generatedNameStem, "if");
        EXPECT_EQ(keyText(conditional, "nsClass"), "@class(QXDrawView)");
        EXPECT_EQ(keyText(conditional, "qxShowOnKey"), row.containerShow);
        EXPECT_EQ(keyText(conditional, "qxHideOnKey"), row.containerHide);
        // The container's layout is checked against what wrapping the same node gives, not against
        // a fixed text, so the two builders have to agree on how layout moves outward.
        EXPECT_EQ(flexText(conditional), flexText(row.node.wrapped(QXClass("QXDrawView"), "if", {})));
        // An assertion that ends the test, because the children are indexed below. The rows after
        // a failing one are then not run.
        ASSERT_EQ(conditional.children.size(), 2u);

        const QXMarkupNode& active = conditional.children[0];
        EXPECT_EQ(active.generatedNameStem, "ifActive") << "the active variant comes first";
        EXPECT_EQ(keyText(active, "qxShowOnKey"), "\"presetIconVisible\"");
        EXPECT_EQ(keyText(active, "qxHideOnKey"), "absent");
        ASSERT_EQ(active.children.size(), 1u);
        const QXMarkupNode& compact = active.children[0];
        EXPECT_EQ(compact.generatedNameStem, "compactContent");
        EXPECT_EQ(keyText(compact, "nsClass"), "@class(TNQXWidthProgressContentView)");
        EXPECT_EQ(keyText(compact, "qxCompactContent"), "true");

        const QXMarkupNode& plain = conditional.children[1];
        EXPECT_EQ(plain.generatedNameStem, "symbol");
        EXPECT_EQ(keyText(plain, "qxHideOnKey"), "\"presetIconVisible\"");
        EXPECT_EQ(keyText(plain, "qxShowOnKey"), "absent");
        EXPECT_EQ(keyText(plain, "qxTitle"), "\"star\"");
        // Checked before the copy inside the compact wrapper is read by index.
        ASSERT_EQ(compact.children.size(), 1u);
        EXPECT_EQ(keyText(compact.children[0], "qxHideOnKey"), "absent") << "the moved keys are gone from both variants";
        EXPECT_EQ(keyText(compact.children[0], "qxShowOnKey"), "absent");
    }
}

// The attribute holds a compiled dictionary, not nodes. A single node is compiled as it is, while
// none or several first go through singleRoot, so the presenter finds one root in each case.
TEST(QXMarkupNode, PresentedContentIsCompiledAsOneRoot)
{
    const QXMarkupNode host = leaf({}, "popover");
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> content;
        MarkupDictionary compiled;
    };
    // The expected dictionaries come from compileInfo itself, so these rows pin which root is
    // chosen and not how a node compiles.
    const Row rows[] = {
        {"one node without a stack around it", {kSymbol}, kSymbol.compileInfo()},
        {"no nodes: an empty stack", {}, QXMarkupNode::singleRoot({}).compileInfo()},
        {"several nodes in one stack", {kSymbol, kSymbol}, QXMarkupNode::singleRoot({kSymbol, kSymbol}).compileInfo()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode presenting = host.presentationContent(row.content);
        const MarkupValue* content = presenting.attributes.find("qxPresentationContent");
        // The pointer is null when the key is missing, and the next line dereferences it.
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(QXMarkupPrinter::valueText(*content), QXMarkupPrinter::dictionaryText(row.compiled));
    }
    // The empty row above compares singleRoot with itself in effect. This pins one concrete fact
    // about that stack, its view name.
    const MarkupDictionary emptyStack = QXMarkupNode::singleRoot({}).compileInfo();
    EXPECT_EQ(QXMarkupPrinter::valueText(*emptyStack.find("qxViewName")), "\"_qxswift_vstack_root\"");

    // The second call passes no nodes, so the result must be the empty stack, with nothing left of
    // the symbol.
    const QXMarkupNode twice = host.presentationContent({kSymbol}).presentationContent({});
    EXPECT_EQ(QXMarkupPrinter::valueText(*twice.attributes.find("qxPresentationContent")),
        QXMarkupPrinter::dictionaryText(emptyStack))
        << "a second call replaces the first";
}

// Comparing the whole attribute text, with its keys in sorted order, makes an extra key fail as
// surely as a missing one.
TEST(QXMarkupNode, ASheetIsExactlyItsFourKeys)
{
    struct Row {
        const char* name;
        std::optional<std::string> title;
        const char* written;
    };
    const Row rows[] = {
        {"with a title", "Preferred Device Order", "\"Preferred Device Order\""},
        {"without one: the empty text, never left out", std::nullopt, "\"\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counts how often the builder runs the content block. One run is expected by the time the
        // sheet is returned, so a block with side effects has them once.
        int runs = 0;
        const auto sheet = QXMarkupNode::sheet("saveQuickConfigPresented", row.title, [&] {
            ++runs;
            return std::vector{kSymbol};
        });
        EXPECT_EQ(runs, 1);
        // The result is a list, and front() on an empty one would be undefined.
        ASSERT_EQ(sheet.size(), 1u);
        const QXMarkupNode& node = sheet.front();
        EXPECT_EQ(node.generatedNameStem, "sheet");
        EXPECT_TRUE(node.children.empty());
        EXPECT_EQ(attributesText(node),
            "{\"axSheetTitle\": " + std::string(row.written)
                + ", \"nsClass\": @class(QXMarkupSheetHostView), \"qxPresentationContent\": "
                + QXMarkupPrinter::dictionaryText(kSymbol.compileInfo()) + ", \"qxValueKey\": \"saveQuickConfigPresented\"}");
    }
    EXPECT_TRUE(QXClass("QXMarkupSheetHostView")->isSubclassOfClass(*QXClass("QXMarkupPresentationHostView")));
    EXPECT_TRUE(QXClass("QXMarkupPresentationHostView")->isSubclassOfClass(*QXClass("QXDrawView")));
}

TEST(QXMarkupNode, AValueKeyBindsTheNodeAndItsChildLayers)
{
    // One layer with an old key, one without a key and one entry that is not a dictionary. The
    // first two take the new key and the text passes through in its place.
    const MarkupValue layers = Value(Array{dict({{"qxValueKey", "old"}}), dict({}), Value("not a layer")});
    struct Row {
        const char* name;
        MarkupValue value;
        std::string printed;
    };
    // An empty value removes the key from the node and from its layers. The layers stay in the
    // list as empty dictionaries, so their positions do not shift.
    const Row rows[] = {
        {"a key path", "volume",
            R"({"qxChildLayers": [{"qxValueKey": "volume"}, {"qxValueKey": "volume"}, "not a layer"], "qxValueKey": "volume"})"},
        {"nothing unbinds", MarkupValue(), R"({"qxChildLayers": [{}, {}, "not a layer"]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The node starts out bound to "old", which lets the unbinding row show a removal and the
        // other row a replacement.
        const QXMarkupNode node = leaf({{"qxValueKey", "old"}, {"qxChildLayers", layers}});
        EXPECT_EQ(attributesText(node.valueKey(row.value)), row.printed);
    }
    // Without child layers the node gets its own key and no layer list is created.
    EXPECT_EQ(attributesText(leaf().valueKey("muted")), R"({"qxValueKey": "muted"})");
}
