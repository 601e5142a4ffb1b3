// QXMarkupWrapperCollapsingTests: which containers may lose their wrappers, and when a wrapper gives way to its child.
#include "QXMarkupNode.h"

#include <functional>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkupLabel.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// A compiled label with a generated name. The layout key is written even when `flex` is empty, so
// tests can read "qxFlex" from a collapsed label without checking for it, and an empty layout
// prints as "{}".
MarkupDictionary labelInfo(MarkupDictionary flex)
{
    return {{"nsClass", cls("TNQXLabelView")}, {"qxViewName", "_qxswift_label_0_0"}, {"qxFlex", dict(std::move(flex))}};
}

// A compiled container around exactly one child. Its name is a generated one, which matters: a
// wrapper named by its author, such as "header", is kept.
MarkupDictionary wrapperOf(MarkupDictionary child, MarkupDictionary flex)
{
    return {{"nsClass", cls("TNQXContainerView")}, {"qxViewName", "_qxswift_frame_0"}, {"qxFlex", dict(std::move(flex))},
        {"qxChildViews", Array {dict(std::move(child))}}};
}

// Turns both outcomes into text, so that a table row needs one expected string. An empty optional
// means that the wrapper stays. Printed keys come in alphabetical order, whatever order they were
// set in.
std::string outcome(const std::optional<MarkupDictionary>& result)
{
    return result ? QXMarkupPrinter::dictionaryText(*result) : "kept";
}

// The alignment is there to be found again: when this wrapper gives way, its "align" has to turn
// up in the child's layout, while the two hugging keys disappear.
const MarkupDictionary kHugging {{"hugx", true}, {"hugy", true}, {"align", dict({{"x", cg(1)}})}};
// Both hugging keys are written out as false, since a sized wrapper without them is kept. The
// offset is what the child must take over.
const MarkupDictionary kSized {{"sizex", cg(20)}, {"sizey", cg(20)}, {"hugx", false}, {"hugy", false},
    {"offset", dict({{"x", cg(1)}, {"y", cg(0)}})}};

// Edits of the wrapper and its only child, both compiled.
using Edit = std::function<void(MarkupDictionary& wrapper, MarkupDictionary& child)>;

// Works on a copy of the layout and stores it back, so the other layout keys survive. A key that
// is already there is replaced, which the row that turns "hugy" off relies on.
void setFlex(MarkupDictionary& info, const char* key, MarkupValue value)
{
    MarkupDictionary flex = markupDictionary(info, "qxFlex");
    flex.set(Value(key), std::move(value));
    info.set(Value("qxFlex"), Value(std::move(flex)));
}

// The wrapper with its edited child put back in.
MarkupDictionary rebuilt(MarkupDictionary wrapper, const MarkupDictionary& child)
{
    // Replaces the whole list of children with this single one, so it must not be used on a
    // wrapper that is meant to have two.
    wrapper.set(Value("qxChildViews"), Array {dict(child)});
    return wrapper;
}

} // namespace

TEST(QXMarkupWrapperCollapsing, OnlyPlainAndEligibleContainersLoseWrappers)
{
    struct Row {
        const char* what;
        MarkupDictionary info;
        bool eligible;
    };
    // The class has to be a class value; its name as text does not count. For "custom" the mere
    // presence of the key rules a container out, even with false, while another layout key such as
    // "flow" does no harm. Subclasses of an eligible container are eligible too.
    const Row rows[] = {
        {"no class", {}, false},
        {"a class name", {{"nsClass", "TNQXContainerView"}}, false},
        {"custom layout", {{"nsClass", cls("TNQXContainerView")}, {"qxFlex", dict({{"custom", true}})}}, false},
        {"custom layout, even false", {{"nsClass", cls("TNQXContainerView")}, {"qxFlex", dict({{"custom", false}})}}, false},
        {"the application's plain container", {{"nsClass", cls("TNQXContainerView")}}, true},
        {"the runtime's plain container", {{"nsClass", cls("QXDrawView")}, {"qxFlex", dict({{"flow", "left"}})}}, true},
        {"an eligible container", {{"nsClass", cls("QXMarkupAccessibilityHostView")}}, true},
        {"a subclass of an eligible container", {{"nsClass", cls("TNQXPopupMenuHostView")}}, true},
        {"another view", {{"nsClass", cls("TNQXListView")}}, false},
        {"a label", {{"nsClass", cls("TNQXLabelView")}}, false},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since all rows fail at the same line of code.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(QXMarkupNode::canCollapseChildWrappers(row.info), row.eligible);
    }
}

TEST(QXMarkupWrapperCollapsing, AWrapperGivesWayToItsChildOnlyWhenItAddsNothing)
{
    const std::string kept = "kept";
    // The child's own width of 40 joined with the alignment of 1 from kHugging. The wrapper's
    // name, class and hugging keys are gone.
    const std::string label = R"({"nsClass": @class(TNQXLabelView), "qxFlex": {"align": {"x": 1.0}, "sizex": 40.0}, "qxViewName": "_qxswift_label_0_0"})";
    // The same result with the wrapper's hit-test value on it, the one wrapper attribute outside
    // the layout that is handed to the child in this table.
    const std::string labelHitTest2 = R"({"nsClass": @class(TNQXLabelView), "qxDenyHitTest": 2, "qxFlex": {"align": {"x": 1.0}, "sizex": 40.0}, "qxViewName": "_qxswift_label_0_0"})";
    struct Row {
        const char* what;
        // Gets wrapper and child apart, because the child's dictionary inside the wrapper is a
        // copy that an edit of the child would not reach.
        Edit edit;
        std::string expected;
    };
    auto none = [](MarkupDictionary&, MarkupDictionary&) { };
    // The helpers capture key and value by value: the edits are kept in the table and run long
    // after the helper's parameters are gone.
    auto wrapperKey = [](const char* key, MarkupValue value) {
        return Edit([key, value](MarkupDictionary& w, MarkupDictionary&) { w.set(Value(key), value); });
    };
    auto wrapperFlex = [](const char* key, MarkupValue value) {
        return Edit([key, value](MarkupDictionary& w, MarkupDictionary&) { setFlex(w, key, value); });
    };
    auto childFlex = [](const char* key, MarkupValue value) {
        return Edit([key, value](MarkupDictionary&, MarkupDictionary& c) { setFlex(c, key, value); });
    };
    // Each row departs from the first one, a hugging wrapper that gives way. Values are judged by
    // kind as well as by content: a hit-test value of 2 moves to the child and 1 is dropped, but
    // 0, false and the text "2" all keep the wrapper. In the same way, "hugy" as the text "true"
    // is not hugging, and a stretch or growth of zero counts as none.
    const Row rows[] = {
        {"a hugging wrapper", none, label},
        // The common conditions.
        {"a name the author gave", wrapperKey("qxViewName", "header"), kept},
        {"no layout", [](MarkupDictionary& w, MarkupDictionary&) { w.remove(Value("qxFlex")); }, kept},
        {"a wrapper of a class of its own", wrapperKey("nsClass", cls("QXMarkupAccessibilityHostView")), kept},
        {"a wrapper of the runtime's plain class", wrapperKey("nsClass", cls("QXDrawView")), label},
        {"two children", [](MarkupDictionary& w, MarkupDictionary& c) {
             // Builds the list of two itself, from the child as it is at this point. The loop
             // below leaves that list alone.
             w.set(Value("qxChildViews"), Array {dict(c), dict(c)}); }, kept},
        {"no hit testing of its subtree", wrapperKey("qxDenyHitTest", integer(2)), labelHitTest2},
        {"no hit testing of itself", wrapperKey("qxDenyHitTest", integer(1)), label},
        {"hit testing left on", wrapperKey("qxDenyHitTest", integer(0)), kept},
        {"hit testing as false", wrapperKey("qxDenyHitTest", false), kept},
        {"hit testing as a text", wrapperKey("qxDenyHitTest", "2"), kept},
        {"ignored by accessibility", wrapperKey("axIsIgnored", true), label},
        {"seen by accessibility", wrapperKey("axIsIgnored", false), kept},
        {"clipping off", wrapperKey("qxClipsToBounds", false), label},
        {"clipping", wrapperKey("qxClipsToBounds", true), kept},
        {"a painter", wrapperKey("qxBackPainter", dict({{"nsClass", cls("QXPainter")}})), kept},
        {"a child of another class", [](MarkupDictionary&, MarkupDictionary& c) { c.set(Value("nsClass"), cls("TNQXListView")); }, kept},
        {"a child without a class", [](MarkupDictionary&, MarkupDictionary& c) { c.remove(Value("nsClass")); }, kept},
        // The hugging case.
        {"insets", wrapperFlex("insets", dict({{"l", cg(1)}, {"t", cg(0)}, {"r", cg(0)}, {"b", cg(0)}})), kept},
        {"hugging one axis only", wrapperFlex("hugy", false), kept},
        {"hugging as a text", wrapperFlex("hugy", "true"), kept},
        {"a stretching child", childFlex("stretch", dict({{"x", integer(1)}})), kept},
        {"a zero stretch on the wrapper", wrapperFlex("stretch", dict({{"x", integer(0)}})), label},
        // The child's own layout.
        {"a growing child", childFlex("grow", integer(1)), kept},
        {"a child growing by zero", childFlex("grow", integer(0)),
            R"({"nsClass": @class(TNQXLabelView), "qxFlex": {"align": {"x": 1.0}, "grow": 0, "sizex": 40.0}, "qxViewName": "_qxswift_label_0_0"})"},
        {"an offset child", childFlex("offset", dict({{"x", cg(1)}})), kept},
        {"a child above others", childFlex("zIndex", integer(1)), kept},
        {"a hidden child", childFlex("hidden", true), kept},
        {"a child hidden by a key", [](MarkupDictionary&, MarkupDictionary& c) { c.set(Value("qxHideOnKey"), "muted"); }, kept},
        {"a child hidden without a value", [](MarkupDictionary&, MarkupDictionary& c) { c.set(Value("qxHideOnNilValue"), true); }, kept},
        {"margins on both", [](MarkupDictionary& w, MarkupDictionary& c) {
             // Two sets of margins are not added up, 1 and 2 to 3 on the left: the wrapper stays
             // instead.
             setFlex(w, "margins", dict({{"l", cg(1)}, {"t", cg(0)}, {"r", cg(0)}, {"b", cg(0)}}));
             setFlex(c, "margins", dict({{"l", cg(2)}, {"t", cg(0)}, {"r", cg(0)}, {"b", cg(0)}})); }, kept},
        {"the wrapper's placement replaces the child's", [](MarkupDictionary& w, MarkupDictionary& c) {
             // The wrapper aligns x to 1 and is anchored; the child aligns y to -1 and has an
             // anchor. The result has only the wrapper's placement: "align" is replaced as a whole
             // and not merged, and the child's "anchor" is dropped. Its width of 40 is no
             // placement and stays.
             setFlex(w, "anchored", true);
             setFlex(c, "align", dict({{"y", cg(-1)}}));
             setFlex(c, "anchor", "topLeading"); },
            R"({"nsClass": @class(TNQXLabelView), "qxFlex": {"align": {"x": 1.0}, "anchored": true, "sizex": 40.0}, "qxViewName": "_qxswift_label_0_0"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Built anew for every row, so that no edit carries over to the next one.
        MarkupDictionary child = labelInfo({{"sizex", cg(40)}});
        MarkupDictionary wrapper = wrapperOf(child, kHugging);
        row.edit(wrapper, child);
        // Puts the edited child into the wrapper, which until now holds the unedited copy. The
        // count guards the row with two children, which would lose its second one here and
        // collapse.
        if (wrapper.find("qxChildViews")->array()->size() == 1)
            wrapper = rebuilt(wrapper, child);
        // Kept for comparison, because collapsing must return a new dictionary and leave its
        // argument as it was, also when the wrapper is kept.
        const MarkupDictionary before = wrapper;
        EXPECT_EQ(outcome(QXMarkupNode::collapseWrapper(wrapper)), row.expected);
        EXPECT_EQ(wrapper, before);
    }
}

TEST(QXMarkupWrapperCollapsing, AStretchingOrSizedWrapperNeedsAChildOfTheSameShape)
{
    struct Row {
        const char* what;
        MarkupDictionary wrapperFlex;
        MarkupDictionary childFlex;
        std::string expectedFlex;  // "kept" when the wrapper stays
    };
    const MarkupValue stretchX = dict({{"x", integer(1)}});
    // A stretch has to be equal on both sides, with zeros counting as none. Fixed sizes are
    // compared as numbers: an integer 20 matches a 20.0, and the child's own value stays, so it
    // prints as 20. A missing size equals "content", which is why the child without a layout
    // passes under a content wrapper but not under one of 20 by 20. Both sizes are needed, and a
    // child that hugs, or a wrapper that grows, ends the match.
    const Row rows[] = {
        {"equal stretches", {{"hugx", true}, {"hugy", true}, {"stretch", stretchX}}, {{"stretch", stretchX}}, R"({"stretch": {"x": 1}})"},
        {"a larger stretch", {{"hugx", true}, {"hugy", true}, {"stretch", stretchX}}, {{"stretch", dict({{"x", integer(2)}})}}, "kept"},
        {"a child without stretch", {{"hugx", true}, {"hugy", true}, {"stretch", stretchX}}, {}, "kept"},
        {"a stretch of zeros is none", {{"hugx", true}, {"hugy", true}, {"stretch", dict({{"x", integer(0)}})}}, {}, "{}"},
        {"equal sizes hand the offset over", kSized, {{"sizex", cg(20)}, {"sizey", cg(20)}},
            R"({"offset": {"x": 1.0, "y": 0.0}, "sizex": 20.0, "sizey": 20.0})"},
        {"sizes of other kinds of number", kSized, {{"sizex", integer(20)}, {"sizey", cg(20)}},
            R"({"offset": {"x": 1.0, "y": 0.0}, "sizex": 20, "sizey": 20.0})"},
        {"different sizes", kSized, {{"sizex", cg(20)}, {"sizey", cg(16)}}, "kept"},
        {"a child without sizes", kSized, {}, "kept"},
        {"content on both sides", {{"sizex", "content"}, {"sizey", "content"}, {"hugx", false}, {"hugy", false}}, {}, "{}"},
        {"a hugging child", kSized, {{"sizex", cg(20)}, {"sizey", cg(20)}, {"hugx", true}}, "kept"},
        {"a child not hugging", kSized, {{"sizex", cg(20)}, {"sizey", cg(20)}, {"hugx", false}},
            R"({"hugx": false, "offset": {"x": 1.0, "y": 0.0}, "sizex": 20.0, "sizey": 20.0})"},
        {"a sized wrapper that hugs", {{"sizex", cg(20)}, {"sizey", cg(20)}, {"hugx", true}, {"hugy", false}}, {{"sizex", cg(20)}, {"sizey", cg(20)}}, "kept"},
        {"a sized wrapper without hugging keys", {{"sizex", cg(20)}, {"sizey", cg(20)}}, {{"sizex", cg(20)}, {"sizey", cg(20)}}, "kept"},
        {"one size only", {{"sizex", cg(20)}, {"hugx", false}, {"hugy", false}}, {{"sizex", cg(20)}}, "kept"},
        {"a sized wrapper over a stretching child", kSized, {{"sizex", cg(20)}, {"sizey", cg(20)}, {"stretch", stretchX}}, "kept"},
        {"a sized wrapper that grows", {{"sizex", cg(20)}, {"sizey", cg(20)}, {"hugx", false}, {"hugy", false}, {"grow", integer(1)}},
            {{"sizex", cg(20)}, {"sizey", cg(20)}}, "kept"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto result = QXMarkupNode::collapseWrapper(wrapperOf(labelInfo(row.childFlex), row.wrapperFlex));
        // Only the layout is compared, as the rows differ in nothing else. A collapsed result is
        // the label, which has a layout in every row.
        EXPECT_EQ(result ? QXMarkupPrinter::valueText(*result->find("qxFlex")) : "kept", row.expectedFlex);
    }
}

TEST(QXMarkupWrapperCollapsing, AFillingWrapperGivesWayWhenItFlowsAsItsParent)
{
    const MarkupValue fill = dict({{"x", integer(1)}, {"y", integer(1)}});
    struct Row {
        const char* what;
        MarkupDictionary wrapperFlex;
        MarkupDictionary childFlex;
        MarkupDictionary parentFlex;
        bool collapses;
    };
    // The wrapper must stretch by exactly 1 along both axes; 1 and 2 is not enough, and a size of
    // its own rules it out. Its flow must then equal the parent's, where a missing flow is not the
    // same as "left". An anchored child, or one with an anchor, passes although the flows differ.
    const Row rows[] = {
        {"the same flow", {{"flow", "left"}, {"stretch", fill}}, {}, {{"flow", "left"}}, true},
        {"a parent flowing by default", {{"flow", "left"}, {"stretch", fill}}, {}, {}, false},
        {"both flowing by default", {{"stretch", fill}}, {}, {}, true},
        {"an anchored child", {{"flow", "left"}, {"stretch", fill}}, {{"anchored", true}}, {}, true},
        {"a child with an anchor", {{"flow", "left"}, {"stretch", fill}}, {{"anchor", "top"}}, {}, true},
        {"a stretch along one axis", {{"flow", "left"}, {"stretch", dict({{"x", integer(1)}})}}, {}, {{"flow", "left"}}, false},
        {"a stretch of two", {{"flow", "left"}, {"stretch", dict({{"x", integer(1)}, {"y", integer(2)}})}}, {}, {{"flow", "left"}}, false},
        {"a zero beside the stretch counts as none", {{"stretch", dict({{"x", integer(1)}, {"y", integer(1)}, {"z", integer(0)}})}}, {}, {}, true},
        {"a size of its own", {{"stretch", fill}, {"sizex", cg(10)}}, {}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Serves as input and as expected output: under this rule the child comes back unchanged,
        // with nothing of the wrapper's layout merged into it.
        const MarkupDictionary child = labelInfo(row.childFlex);
        // The parent is passed as a dictionary of its own, because the rule compares the wrapper's
        // flow with that of the container around it.
        const MarkupDictionary parentInfo {{"nsClass", cls("TNQXContainerView")}, {"qxFlex", dict(row.parentFlex)}};
        auto result = QXMarkupNode::collapseFillingWrapper(wrapperOf(child, row.wrapperFlex), parentInfo);
        EXPECT_EQ(outcome(result), row.collapses ? QXMarkupPrinter::dictionaryText(child) : "kept");
    }
    MarkupDictionary denying = wrapperOf(labelInfo({}), {{"stretch", fill}});
    denying.set(Value("qxDenyHitTest"), integer(2));
    // An empty parent has no flow, and neither has this wrapper, so the rule applies. The
    // wrapper's hit-test value of 2 must then be found on the label, which had none.
    auto carried = QXMarkupNode::collapseFillingWrapper(denying, {});
    ASSERT_TRUE(carried);
    EXPECT_EQ(QXMarkupPrinter::valueText(*carried->find("qxDenyHitTest")), "2");
}

TEST(QXMarkupWrapperCollapsing, TheCompilerCollapsesAgainUntilNoRuleApplies)
{
    // A framed label inside a stack of its own, inside a plain container: two wrappers, both generated.
    const QXMarkupNode label = QXMarkupLabel::label("Speakers").attribute("qxFlex", dict({{"sizex", cg(40)}}));
    const QXMarkupNode inner {{{"nsClass", cls("QXDrawView")}, {"qxFlex", dict({{"hugx", true}, {"hugy", true}})}}, {label}, "group"};
    // Only the outer wrapper has an alignment, so finding it on the label shows that it came
    // through both collapses.
    const QXMarkupNode outer {{{"nsClass", cls("QXDrawView")}, {"qxFlex", dict({{"hugx", true}, {"hugy", true}, {"align", dict({{"x", cg(1)}})}})}},
        {inner}, "frame"};
    // The second child keeps the filling rule out of play, since that rule needs an only child.
    // The two wrappers can go by the hugging rule alone.
    const QXMarkupNode root {{{"nsClass", cls("QXDrawView")}, {"qxFlex", dict({{"flow", "left"}})}}, {outer, leaf()}, "hstack"};
    const MarkupDictionary info = root.compileInfo();
    // A reference into `info`, which therefore has to be a named value that lives as long as the
    // checks below.
    const MarkupDictionary& first = *info.find("qxChildViews")->array()->at(0)->dictionary();
    EXPECT_EQ(QXMarkupPrinter::valueText(*first.find("nsClass")), "@class(TNQXLabelView)");
    // The label keeps its own generated name and takes over neither that of the "frame" nor that
    // of the "group" it was in.
    EXPECT_EQ(QXMarkupPrinter::valueText(*first.find("qxViewName")), R"("_qxswift_label_0_0_0")");
    EXPECT_EQ(QXMarkupPrinter::valueText(*first.find("qxFlex")), R"({"align": {"x": 1.0}, "sizex": 40.0})");
    EXPECT_EQ(info.find("qxChildViews")->array()->size(), 2u);

    // Rules applied again and again to one child: a hugging wrapper over a plain container over the label.
    const MarkupDictionary labelled = labelInfo({{"sizex", cg(40)}});
    // Already compiled, unlike the nodes above, to test the step by itself. The first child is a
    // label in two hugging wrappers, the second a bare label.
    MarkupDictionary stacked {{"nsClass", cls("TNQXContainerView")}, {"qxFlex", dict({{"flow", "left"}})},
        {"qxChildViews", Array {dict(wrapperOf(wrapperOf(labelled, {{"hugx", true}, {"hugy", true}}), kHugging)), dict(labelled)}}};
    // Changes the dictionary in place. One pass would remove one wrapper and leave a container as
    // the first child, so the label found below shows that the rules ran again on the result.
    QXMarkupNode::collapseChildWrappers(stacked);
    EXPECT_EQ(QXMarkupPrinter::valueText(*stacked.find("qxChildViews")->array()->at(0)),
        R"({"nsClass": @class(TNQXLabelView), "qxFlex": {"align": {"x": 1.0}, "sizex": 40.0}, "qxViewName": "_qxswift_label_0_0"})");

    // The filling rule needs the parent to have no other child; the other rule does not.
    const QXMarkupNode filling {{{"nsClass", cls("QXDrawView")}, {"qxFlex", dict({{"flow", "left"}, {"stretch", dict({{"x", integer(1)}, {"y", integer(1)}})}})}},
        {label}, "frame"};
    const MarkupValue flowLeft = dict({{"flow", "left"}});
    const QXMarkupNode alone {{{"nsClass", cls("QXDrawView")}, {"qxFlex", flowLeft}}, {filling}, "hstack"};
    const QXMarkupNode beside {{{"nsClass", cls("QXDrawView")}, {"qxFlex", flowLeft}}, {filling, leaf()}, "hstack"};
    // Returns text and no reference, so it can be given the temporary result of compileInfo().
    auto firstClass = [](const MarkupDictionary& compiled) {
        return QXMarkupPrinter::valueText(*compiled.find("qxChildViews")->array()->at(0)->dictionary()->find("nsClass"));
    };
    EXPECT_EQ(firstClass(alone.compileInfo()), "@class(TNQXLabelView)");
    // The wrapper was written with QXDrawView but is compiled to the application's plain
    // container, so this is the class that a kept wrapper shows.
    EXPECT_EQ(firstClass(beside.compileInfo()), "@class(TNQXContainerView)");
    // Layers are never collapsed.
    const QXMarkupNode layers {{{"nsClass", cls("QXLayerBridgeView")}}, {outer}, "group"};
    const MarkupDictionary layered = layers.compileInfo();
    EXPECT_EQ(QXMarkupPrinter::valueText(*layered.find("qxChildLayers")->array()->at(0)->dictionary()->find("nsClass")),
        "@class(TNQXContainerView)");
}
