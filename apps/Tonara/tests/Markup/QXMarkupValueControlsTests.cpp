// QXMarkupValueControlsTests: toggles, segmented controls with their track and capsule, segment values, knob sizes and
// draggers, key by key.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXMarkupColor.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// The raw values are what the segments must store, so they are spelled out: one prints as 1 in the
// control's test.
enum class Factor : int { one = 1, two = 2 };

// The two segments give their values in different forms, an enum case and a markup integer. Both
// must end up as plain numbers, so the test can expect 1 and 2 without regard to the form.
std::vector<QXMarkupNode> factorSegments()
{
    return {QXMarkupNode::segmentButton("1x", QXMarkupSegmentValue(Factor::one), "overdrive", std::nullopt, 13, 0,
                std::nullopt, false, nullptr),
        QXMarkupNode::segmentButton("2x", QXMarkupSegmentValue(markupInteger(2)), "overdrive", std::nullopt, 13, 0,
            std::nullopt, false, nullptr)};
}

} // namespace

// The content becomes the children unchanged and has no influence on the toggle's own keys. Hence
// one expected text serves all rows, including a face that denies hit testing and a toggle with no
// content at all.
TEST(QXMarkupNode, AToggleIsAFocusableToggleButtonWhateverItsContent)
{
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> content;
    };
    const Row rows[] = {
        {"a face", {leaf({{"qxTitle", "Mute"}}, "face")}},
        {"a face that takes no clicks", {leaf({{"qxDenyHitTest", integer(2)}}, "zstack")}},
        {"no content", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode toggle = QXMarkupNode::toggleButton("isMuted", [&] { return row.content; });
        EXPECT_EQ(toggle.children, row.content);
        EXPECT_EQ(toggle.generatedNameStem, "toggle");
        EXPECT_EQ(attributesText(toggle),
            R"({"axIsIgnored": false, "axRoleDescription": "Toggle Button", "nsClass": @class(QXBuilderButtonView), )"
            R"("qxButtonType": "toggle", "qxCanBecomeKeyView": true, "qxDisableOnNil": false, "qxDrawsFocusRing": true, )"
            R"("qxFlex": {"flow": "top"}, "qxTabStop": true, "qxValueKey": "isMuted"})");
    }
}

// The inactive flag changes two things: the capsule's fill, which takes on the track's controlBack
// colour, and the stored qxScenePhaseInactive. Everything else is expected to be the same in both
// rows.
TEST(QXMarkupNode, ASegmentedControlsCapsuleFollowsTheInactiveFlag)
{
    struct Row {
        const char* name;
        bool inactive;
        std::string capsuleFill;
        std::string flag;
    };
    const Row rows[] = {
        {"active: the selection colour", false, R"({"+": "listSelection"})", "false"},
        {"inactive: the track's colour", true, R"({"+": "controlBack"})", "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode control = QXMarkupNode::segmentedControl("overdrive", row.inactive, factorSegments, 22);
        EXPECT_EQ(control.generatedNameStem, "segmentedControl");
        EXPECT_EQ(keyText(control, "nsClass"), "@class(QXSegmentedControlView)");
        EXPECT_EQ(keyText(control, "qxValueKey"), "\"overdrive\"");
        // The 22 passed in becomes the fixed height, sizey. The width isn't fixed: the control
        // stretches along x and lays its segments out from the left.
        EXPECT_EQ(flexText(control),
            R"({"custom": true, "flow": "left", "hugx": false, "hugy": false, "sizey": 22.0, "stretch": {"x": 1, "y": 0}})");
        EXPECT_EQ(painterKeyText(control, "qxBackPainter", "qxFillColor"), R"({"+": "controlBack"})");
        EXPECT_EQ(painterKeyText(control, "qxForePainter", "qxFillColor"), row.capsuleFill);
        // Track and capsule share their shape keys, so both go through the same checks; the inner
        // trace names the painter that failed.
        for (const char* painter : {"qxBackPainter", "qxForePainter"}) {
            SCOPED_TRACE(painter);
            EXPECT_EQ(painterKeyText(control, painter, "nsClass"), "@class(QXPainter)");
            EXPECT_EQ(painterKeyText(control, painter, "qxCornerRadius"), "1000.0");
            EXPECT_EQ(painterKeyText(control, painter, "qxStrokeWidth"), "0.0");
            // No frame is written as a clear colour, hex 0 at opacity 0, together with stroke
            // width 0, rather than by leaving the keys out.
            EXPECT_EQ(painterKeyText(control, painter, "qxFrameColor"),
                R"({"nsClass": @class(QXColor), "qxAlpha": 0.0, "qxP3HexColor": 0})");
        }
        EXPECT_EQ(keyText(control, "qxScenePhaseInactive"), row.flag);
        EXPECT_EQ(keyText(control, "qxClipsToBounds") + keyText(control, "qxDisableOnNil"), "truefalse");
        // The segments are the children, each standing for its raw value.
        ASSERT_EQ(control.children.size(), 2u);
        EXPECT_EQ(keyText(control.children[0], "qxSegmentValue"), "1");
        EXPECT_EQ(keyText(control.children[1], "qxSegmentValue"), "2");
        EXPECT_EQ(keyText(control, "qxTabStop") + keyText(control, "axTitle"), "absentabsent")
            << "the segments take the focus and speak, not the control";
    }

    // Built from a callback that returns no segments. Comparing its attributes with those of a
    // full control shows that the keys don't depend on the content, without listing them again.
    const QXMarkupNode empty = QXMarkupNode::segmentedControl("overdrive", false, [] { return std::vector<QXMarkupNode>{}; }, 22);
    const QXMarkupNode full = QXMarkupNode::segmentedControl("overdrive", false, factorSegments, 22);
    EXPECT_TRUE(empty.children.empty());
    EXPECT_EQ(attributesText(empty), attributesText(full)) << "an empty content still gets every key";
}

// Both setters replace a previous value instead of merging with it, so the last call decides.
// Neither touches the other's key, which is why each row expects one of the two to be "absent".
TEST(QXMarkupNode, KnobsAndDraggersReplaceWhatWasThere)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        std::string knob;
        std::string dragger;
    };
    // Passing nullptr to dragger() removes the key altogether: the expected text is "absent", not
    // a dictionary with an empty class.
    const Row rows[] = {
        {"a knob size", leaf().knobSize(20, 12), R"({"h": 12.0, "w": 20.0})", "absent"},
        {"a later knob size wins", leaf().knobSize(8, 8).knobSize(20, 12), R"({"h": 12.0, "w": 20.0})", "absent"},
        {"a dragger holds its class", leaf().dragger(QXClass("TNQXLiveSliderDragger")), "absent",
            R"({"nsClass": @class(TNQXLiveSliderDragger)})"},
        {"a later dragger wins",
            leaf().dragger(QXClass("TNQXListDragger")).dragger(QXClass("TNQXSectionResizeDragger")), "absent",
            R"({"nsClass": @class(TNQXSectionResizeDragger)})"},
        {"no class takes the dragger away", leaf().dragger(QXClass("TNQXListDragger")).dragger(nullptr), "absent",
            "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keyText(row.node, "qxLogicalKnobSize"), row.knob);
        EXPECT_EQ(keyText(row.node, "qxDragger"), row.dragger);
    }
    // Held in a named variable because the reference below points into its attributes. The rows
    // above compare printed text, which shows just the class's name; this part checks the object
    // stored under nsClass.
    const QXMarkupNode dragged = leaf().dragger(QXClass("TNQXListDragger"));
    const MarkupDictionary& held = *dragged.attributes.find("qxDragger")->dictionary();
    EXPECT_EQ(held.find("nsClass")->objectAs<platform::runtime::RuntimeClass>(), QXClass("TNQXListDragger"))
        << "the class itself, the one the registry holds";
}
