// QXMarkupFinalizationTests: compiled info in the renderer's shape: one child list, scroll parts with roles, a provider's keys lifted.
#include "QXMarkupNode.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MarkupTesting.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Finalises and prints in one step. Printing sorts the keys, so the expected texts below are in
// alphabetical order whatever the order of the input.
std::string finalized(const MarkupDictionary& info)
{
    return QXMarkupPrinter::dictionaryText(QXMarkupNode::finalizeInfo(info));
}

// A compiled child whose own children still need finalising.
const MarkupValue kNested = dict({{"qxViewName", "n"}, {"qxChildViews", Array {dict({{"qxViewName", "leaf"}})}}});

} // namespace

// Pins how the separate child keys of compiled info become the one qxChildren list, going down
// into nested children as well.
TEST(QXMarkupFinalization, ReshapesCompiledInfo)
{
    struct Row {
        const char* what;
        MarkupDictionary info;
        std::string expected;
    };
    // The joined list takes views first, then layers, then scroll parts, and replaces an existing
    // qxChildren; with nothing to join, that key is kept. A part's role overwrites an old one, and
    // a part that is no dictionary is dropped. Named children are sorted by key: a keeps its own
    // name, b takes its key as its name, and the integer under c is dropped.
    const Row rows[] = {
        {"a plain node", {{"qxViewName", "v"}, {"qxFlex", dict({{"grow", integer(1)}})}, {"qxChildren", "kept"}},
            R"({"qxChildren": "kept", "qxFlex": {"grow": 1}, "qxViewName": "v"})"},
        {"a scroll view's parts", {{"qxDocumentView", dict({{"qxViewName", "d"}, {"qxRole", "old"}})}, {"qxVScrollbar", dict({{"qxViewName", "v"}})},
             {"qxHScrollbar", "not a part"}, {"qxCornerFillView", dict({})}},
            R"({"qxChildren": [{"qxRole": "document", "qxViewName": "d"}, {"qxRole": "vScroller", "qxViewName": "v"}, {"qxRole": "corner"}]})"},
        {"children by name, sorted", {{"qxChildViews", dict({{"b", dict({})}, {"a", dict({{"qxViewName", "own"}})}, {"c", integer(3)}})}},
            R"({"qxChildren": [{"qxViewName": "own"}, {"qxViewName": "b"}]})"},
        {"views, layers and parts joined", {{"qxChildLayers", Array {dict({{"qxViewName", "layer"}})}}, {"qxDocumentView", dict({})},
             {"qxChildViews", Array {kNested, dict({{"qxViewName", "second"}})}}, {"qxChildren", "replaced"}},
            R"({"qxChildren": [{"qxChildren": [{"qxViewName": "leaf"}], "qxViewName": "n"}, {"qxViewName": "second"}, {"qxViewName": "layer"}, {"qxRole": "document"}]})"},
        {"a single child that is no list", {{"qxChildViews", "one"}}, R"({"qxChildren": ["one"]})"},
        {"lists inside lists", {{"qxChildViews", Array {Value(Array {kNested, integer(1)})}}},
            R"({"qxChildren": [[{"qxChildren": [{"qxViewName": "leaf"}], "qxViewName": "n"}, 1]]})"},
        {"a provider", {{"qxChildProvider", dict({{"itemsKeyPath", "rowItems"}, {"itemView", kNested}, {"other", true}})}},
            R"({"qxItemView": {"qxChildren": [{"qxViewName": "leaf"}], "qxViewName": "n"}, "qxItemsKey": "rowItems"})"},
        {"a provider without a key path", {{"qxChildProvider", dict({{"itemView", dict({})}})}}, R"({"qxItemView": {}})"},
        {"a provider that is no dictionary", {{"qxChildProvider", "rows"}}, "{}"},
        // Only the finalisation writes these; the provider's win.
        {"a provider beside its own keys", {{"qxItemsKey", "stale"}, {"qxChildProvider", dict({{"itemsKeyPath", "rows"}})}},
            R"({"qxItemsKey": "rows"})"},
        // A row template stays compiled: its consumer reads its compiled children.
        {"a template", {{"qxListItemView", kNested}}, R"({"qxListItemView": {"qxChildViews": [{"qxViewName": "leaf"}], "qxViewName": "n"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Finalising returns a new dictionary. The copy shows that the input, nested children
        // included, is left as it was.
        const MarkupDictionary before = row.info;
        EXPECT_EQ(finalized(row.info), row.expected);
        EXPECT_EQ(row.info, before);
    }
}

// Lists are finalised element by element, and values that hold nothing to reshape, such as text
// and numbers, come back unchanged.
TEST(QXMarkupFinalization, FinalisesValuesOfEveryKind)
{
    EXPECT_EQ(QXMarkupPrinter::valueText(QXMarkupNode::finalizeValue(Array {kNested, "x"})),
        R"([{"qxChildren": [{"qxViewName": "leaf"}], "qxViewName": "n"}, "x"])");
    EXPECT_EQ(QXMarkupPrinter::valueText(QXMarkupNode::finalizeValue(integer(4))), "4");
}

// The table must be one shared object, so the threads compare addresses and not contents.
TEST(QXMarkupFinalization, MakesTheRoleTableOnceForAllThreads)
{
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element and the vector is not resized, so no lock is needed.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &QXMarkupNode::scrollPartRoles(); });
    // Joining comes before the reads below, so each write is complete and visible by then.
    for (auto& thread : threads)
        thread.join();
    for (const void* table : seen)
        EXPECT_EQ(table, seen[0]);
    // A list of pairs, so the order is compared too. It is the order in which scroll parts appear
    // among the children.
    const std::vector<std::pair<std::string, std::string>> expected {{"qxDocumentView", "document"},
        {"qxVScrollbar", "vScroller"}, {"qxHScrollbar", "hScroller"}, {"qxCornerFillView", "corner"}};
    EXPECT_EQ(QXMarkupNode::scrollPartRoles(), expected);
}
