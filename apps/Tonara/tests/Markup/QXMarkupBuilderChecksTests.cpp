// QXMarkupBuilderChecksTests: every builder and modifier leaves its input as it was, and gives equal output for equal input.
#include "QXMarkupNode.h"

#include <functional>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkup.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

using Builder = std::function<QXMarkupNode(const QXMarkupNode&)>;

// The name appears in the failure trace, which is how a failing builder is found among the many
// that share one loop.
struct NamedBuilder {
    const char* name;
    Builder build;
};

// Captures the node by value, so the content can run after the argument is gone. Giving the same
// node twice makes container builders handle two equal siblings, and a builder that altered one of
// them in place would be noticed.
QXMarkupContent twice(const QXMarkupNode& node)
{
    return [node] { return std::vector<QXMarkupNode>{node, node}; };
}

// The table both tests walk; a new builder is covered by adding a row. Calls that return a list
// are cut down to their first node with at(0) to fit the Builder type, and container builders get
// the input as their child or content.
const std::vector<NamedBuilder>& builders()
{
    using Position = QXMarkupAlignment::Position;
    // The lambdas using this capture it by value with [=]. That is required: the table is static
    // and outlives this local, so a reference would dangle as soon as the first call returned.
    const QXMarkupAlignment corner{Position::End, Position::Start};
    // Built on the first call and never destroyed, because the reference points to an object from
    // `new` that nothing deletes. The std::function objects thus stay usable until the process
    // ends, whatever the order of static destruction.
    static const auto& all = *new const std::vector<NamedBuilder>{
        {"attribute", [](const QXMarkupNode& n) { return n.attribute("qxBackPainter", QXMarkupPainter::make({})); }},
        {"painter", [](const QXMarkupNode& n) { return QXMarkup::painter(n, QXPainterSlot::Fore, nullptr); }},
        {"hug", [](const QXMarkupNode& n) { return n.hug(QXMarkupAxis::x); }},
        {"grow", [](const QXMarkupNode& n) { return n.grow(1); }},
        {"size", [](const QXMarkupNode& n) { return n.size(20, std::nullopt); }},
        {"size, aligned", [=](const QXMarkupNode& n) { return n.size(std::nullopt, 8, corner); }},
        {"stretch", [](const QXMarkupNode& n) { return n.stretch(QXMarkupAxis::both); }},
        {"fitContent", [](const QXMarkupNode& n) { return n.fitContent(true, false); }},
        {"customLayout", [](const QXMarkupNode& n) { return n.customLayout(true); }},
        {"minWidthFitsContent", [](const QXMarkupNode& n) { return n.minWidthFitsContent(); }},
        {"minWidth", [](const QXMarkupNode& n) { return n.minWidth(40); }},
        {"minHeight", [](const QXMarkupNode& n) { return n.minHeight(20); }},
        {"flexFlow", [](const QXMarkupNode& n) { return n.flexFlow("left"); }},
        {"flexOffset", [](const QXMarkupNode& n) { return n.flexOffset(1, 2); }},
        {"flexAnchor", [](const QXMarkupNode& n) { return n.flexAnchor(QXMarkupAnchor::Bottom); }},
        {"anchored", [](const QXMarkupNode& n) { return n.anchored(); }},
        {"backgroundLayer", [](const QXMarkupNode& n) { return n.backgroundLayer(QXMarkupNode::ownLayoutKeys()); }},
        {"paddingUniform", [](const QXMarkupNode& n) { return n.paddingUniform(3); }},
        {"padding", [](const QXMarkupNode& n) { return n.padding(1, 2, 3, 4, 5, 6); }},
        {"paddingLeading", [](const QXMarkupNode& n) { return n.paddingLeading(14); }},
        {"wrapped", [](const QXMarkupNode& n) { return n.wrapped(QXClass("QXButtonView"), "onPress", {{"axRole", "button"}}); }},
        {"listAwareAccessibilityTitle", [](const QXMarkupNode& n) { return n.listAwareAccessibilityTitle("Sources"); }},
        {"frame", [=](const QXMarkupNode& n) { return n.frame(corner); }},
        {"editFlex", [](const QXMarkupNode& n) {
             // flexNoHeight changes the dictionary it is given. editFlex must therefore pass it
             // one that is separate from the input's layout, or this row would alter the input.
             return QXMarkup::editFlex(n, [](MarkupDictionary& flex) { QXMarkupNode::flexNoHeight(flex); });
         }},
        {"zstack", [=](const QXMarkupNode& n) { return QXMarkupNode::zstack(corner, twice(n)); }},
        {"keyed", [](const QXMarkupNode& n) { return QXMarkupNode::keyed("qxValueKey", "muted", twice(n)); }},
        {"vstackBlock", [](const QXMarkupNode& n) { return QXMarkupNode::vstackBlock(twice(n)).at(0); }},
        {"vstack", [](const QXMarkupNode& n) { return QXMarkupNode::vstack({n, n}); }},
        {"stack", [](const QXMarkupNode& n) {
             return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", cg(2)}}, "x", {}, {n, n});
         }},
        {"alignEach", [](const QXMarkupNode& n) { return QXMarkupNode::alignEach({n}, "y", 1).at(0); }},
        {"frameHost", [](const QXMarkupNode& n) { return QXMarkupNode::frameHost(10, 10, false, {n}); }},
        {"hostedContent", [](const QXMarkupNode& n) { return QXMarkup::hostedContent(n).at(0); }},
        {"wrappedContent", [](const QXMarkupNode& n) {
             return QXMarkupNode::wrappedContent(QXClass("QXDrawView"), "if", {}, twice(n));
         }},
    };
    return all;
}

// Each call builds a new, equal node: no storage is shared between two of them.
std::vector<QXMarkupNode> inputs()
{
    // Four shapes that lead builders down different paths: a bare leaf with no layout; a leaf with
    // dictionaries nested inside its layout; a parent whose qxFlex is a text where a dictionary is
    // usual, with a whole node stored as an attribute value; and a parent with a flow, growth,
    // alignment and a locked font. The nested dictionaries matter most, since a shallow copy of
    // the node could still share them.
    return {
        leaf(),
        leaf({{"qxFlex", dict({{"sizex", cg(20)}, {"stretch", dict({{"y", integer(1)}})}, {"baseline", true},
                  {"margins", dict({{"l", cg(2)}})}})},
                 {"qxFontSize", cg(11)}},
            "label"),
        parent({{"qxFlex", "not a layout"}, {"qxBackPainter", dict({{"qxCornerRadius", cg(4)}})},
            {"qxDocumentView", QXMarkupNodeValue::make(leaf({{"nsClass", Value(QXClass("TNQXListView"))}}, "list"))}}),
        parent({{"qxFlex", dict({{"flow", "left"}, {"grow", cg(1)}, {"align", dict({{"x", cg(1)}})}})},
            {"qxFontLocked", true}, {"qxForePainter", dict({{"qxFontSize", cg(9)}})}}),
    };
}

} // namespace

TEST(QXMarkupBuilders, LeaveTheirInputAsItWas)
{
    // Made once and used for all builders, so damage done by one builder would also carry over
    // into the rows after it.
    const std::vector<QXMarkupNode> originals = inputs();
    for (const NamedBuilder& builder : builders()) {
        SCOPED_TRACE(builder.name);
        for (const QXMarkupNode& original : originals) {
            QXMarkupNode input = original;
            // Taken as text before the build, so it shares no storage with the node. `input` is a
            // copy of `original`, and if a builder wrote into storage common to both, comparing
            // those two would still succeed; comparing with this text would not.
            const std::string before = QXMarkupPrinter::nodeText(input);
            // Not const, because the test goes on to write into it.
            QXMarkupNode output = builder.build(input);
            // Writing into the output must not reach the input through shared storage either.
            output.attributes.set("qxTitle", "changed");
            EXPECT_EQ(QXMarkupPrinter::nodeText(input), before);
            EXPECT_EQ(input, original);
        }
    }
}

TEST(QXMarkupBuilders, GiveEqualOutputForEqualInput)
{
    // Two separately built sets in the same order, so index i means the same shape in both. As
    // they share no storage, equal results cannot come from one being a view of the other.
    const std::vector<QXMarkupNode> first = inputs(), second = inputs();
    for (const NamedBuilder& builder : builders()) {
        SCOPED_TRACE(builder.name);
        // Each builder runs twice per shape within the loop. State kept between calls, such as a
        // counter that ends up in a key, would make the two texts differ.
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(QXMarkupPrinter::nodeText(builder.build(first[i])), QXMarkupPrinter::nodeText(builder.build(second[i])));
    }
}
