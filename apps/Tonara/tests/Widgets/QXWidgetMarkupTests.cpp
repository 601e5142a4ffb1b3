// QXWidgetMarkupTests: a bound value on child layers and taken off them, content fitting, wrapping labels on and off,
// the animated value installing the modifier run time, label stacks padded by the system release and the device icon.
#include "QXWidgetMarkup.h"

#include <gtest/gtest.h>

#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPrinter.h"
#include "platform/Foundation/Array.h"
#include "platform/System/OperatingSystemVersion.h"

using platform::foundation::Array;
using platform::foundation::Value;
using platform::system::OperatingSystemVersion;

namespace {

// The third member, "draw", is the word nodeText prints ahead of the attributes, so the expected
// texts of these nodes begin with it.
QXMarkupNode node(MarkupDictionary attributes, std::vector<QXMarkupNode> children = {})
{
    return {std::move(attributes), std::move(children), "draw"};
}

// The text ends in a line break, and the expected texts list their keys in alphabetical order,
// whatever order the test wrote them in.
std::string text(const QXMarkupNode& node)
{
    return QXMarkupPrinter::nodeText(node);
}

// find returns null for a missing key. The word "absent" turns that into a readable mismatch
// instead of a null dereference.
std::string flexText(const QXMarkupNode& node)
{
    const Value* flex = node.attributes.find("qxFlex");
    return flex ? QXMarkupPrinter::valueText(*flex) : "absent";
}

// Sets the release the labels ask about, and puts the earlier one back.
class SystemRelease {
public:
    // The earlier release is read in the initialiser list, before the body replaces it. The other
    // order would save the test's own release.
    explicit SystemRelease(const char* version) : m_before(OperatingSystemVersion::current())
    {
        OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(version));
    }
    // This also runs when a failed ASSERT leaves the test early, so later tests don't inherit the
    // release.
    ~SystemRelease() { OperatingSystemVersion::setCurrent(m_before); }

private:
    OperatingSystemVersion m_before;
};

} // namespace

// The key is written on the node itself and on each child layer that is a dictionary. An entry of
// another kind, here a text, keeps its place and value.
TEST(QXWidgetMarkup, AValueKeyReachesEveryChildLayerAndLeavesThemAllWhenRemoved)
{
    const MarkupDictionary layer{{"qxBackPainter", Value(MarkupDictionary{})}};
    const QXMarkupNode layered = node({{"qxChildLayers", Value(Array{Value(layer), Value(layer), Value("not a layer")})}});

    // valueKey returns a changed copy. `layered` keeps no key and so serves below as the expected
    // result of taking the key off.
    const QXMarkupNode bound = layered.valueKey(Value("level"));
    EXPECT_EQ(text(bound),
        "draw {\"qxChildLayers\": [{\"qxBackPainter\": {}, \"qxValueKey\": \"level\"}, {\"qxBackPainter\": {}, "
        "\"qxValueKey\": \"level\"}, \"not a layer\"], \"qxValueKey\": \"level\"}\n");
    // An empty Value removes the entry instead of storing an empty one, so the text matches the
    // node that never had a key.
    EXPECT_EQ(text(bound.valueKey(Value())), text(layered)) << "no key takes it off the node and every layer";
}

TEST(QXWidgetMarkup, ContentFittingSizesALeafAndKeepsAContainersFixedLength)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        bool x;
        bool y;
        const char* flex;
    };
    // A fixed height together with a vertical stretch of 1. Fitting keeps the 24 but sets the
    // stretch to 0, so the container no longer grows along y.
    const MarkupDictionary sized{{"qxFlex", Value(MarkupDictionary{{"sizey", markupCGFloat(24)},
                                                {"stretch", Value(MarkupDictionary{{"y", markupInteger(1)}})}})}};
    const Row rows[] = {
        {"a leaf on both axes", node({}), true, true,
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "content", "stretch": {"x": 0, "y": 0}})"},
        {"a container 24 high keeps its height, only the width follows the content", node(sized, {node({})}), true,
            true, R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": 24.0, "stretch": {"x": 0, "y": 0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows ask for both axes, so the differing heights come from the nodes: the leaf has
        // no length of its own and gets "content", the container keeps its 24.
        EXPECT_EQ(flexText(row.node.fitContent(row.x, row.y)), row.flex);
    }
}

TEST(QXWidgetMarkup, AWrappingLabelTakesItsHeightFromItsWidthAndFalseChangesNothing)
{
    // The label starts with a fixed height of 20 and hugs vertically, so the test can see both
    // being replaced.
    const QXMarkupNode label = node({{"qxFlex", Value(MarkupDictionary{{"sizey", markupCGFloat(20)}, {"hugy", true}})},
        {"nsClass", Value("QXLabelView")}});
    const QXMarkupNode wrapping = QXWidgetMarkup::wrappingLabel(label, true);
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapping.attributes.find("nsClass")), "@class(TNQXWrappingLabelView)");
    // Only the vertical entries are written. No sizex or hugx appears, so the width stays as the
    // label had it.
    EXPECT_EQ(flexText(wrapping), R"({"hugy": false, "sizey": "none", "stretch": {"y": 0}})");
    EXPECT_EQ(QXWidgetMarkup::wrappingLabel(label, false), label);
}

TEST(QXWidgetMarkup, AnAnimatedValueInstallsTheRunTimeAndAnimatesOnItsSpring)
{
    // The installed flag is shared by the whole process, and another test may have set it already.
    // Without this reset the check for false below would depend on the order of the tests.
    resetMarkupRuntimeInstallsForTesting();
    const QXMarkupNode plain = node({});
    // With true as the last argument the node comes back unchanged, and the run time is not
    // installed either.
    EXPECT_EQ(QXWidgetMarkup::animatedValueKey(plain, "level", 0.3, 0.8, true), plain);
    EXPECT_FALSE(markupModifierRuntimeInstalled()) << "a node left unchanged needs no run time";

    // Without the last argument the key is bound, and the response of 0.3 and damping of 0.8 are
    // stored beside it with a mark that the value drives the animation.
    const QXMarkupNode animated = QXWidgetMarkup::animatedValueKey(plain, "level", 0.3, 0.8);
    EXPECT_TRUE(markupModifierRuntimeInstalled());
    EXPECT_EQ(text(animated), "draw {\"qxAnimationDamping\": 0.8, \"qxAnimationResponse\": 0.3, "
                              "\"qxAnimationValueDriven\": true, \"qxValueKey\": \"level\"}\n");
    // One call writes the flag under two keys, and both must carry the same value.
    EXPECT_EQ(QXWidgetMarkup::editable(plain, false).attributes,
        (MarkupDictionary{{"qxIsEditable", Value(false)}, {"qxEditable", Value(false)}}));
}

// The release picks the inset for all four sides, 10 for 15.4 and 12 for 26.0, while the gap of 2,
// the stretch and the alignment stay the same in both rows.
TEST(QXWidgetMarkup, LabelStacksHaveASecondLineOnlyWhenGivenAndArePaddedByTheRelease)
{
    struct Row {
        const char* name;
        const char* release;
        std::optional<std::string> secondary;
        size_t rows;
        const char* insets;
    };
    const Row rows[] = {
        {"one line before release 26", "15.4", std::nullopt, 1, R"({"b": 10.0, "l": 10.0, "r": 10.0, "t": 10.0})"},
        {"two lines on release 26", "26.0", "Built-in", 2, R"({"b": 12.0, "l": 12.0, "r": 12.0, "t": 12.0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must stand before labelStack, which reads the current release while it builds the stack.
        // It ends with the loop's turn, so each row starts from the earlier release.
        SystemRelease release(row.release);
        const QXMarkupNode stack = QXWidgetMarkup::labelStack("Speakers", std::string("deviceName"), row.secondary);
        // An ASSERT, because the first child is read by index further down.
        ASSERT_EQ(stack.children.size(), row.rows);
        EXPECT_EQ(stack.generatedNameStem, "vstack");
        // Kept in a local so that the pointers returned by find stay valid through the checks that
        // follow.
        const MarkupDictionary flex = stack.flex();
        EXPECT_EQ(QXMarkupPrinter::valueText(*flex.find("insets")), row.insets);
        EXPECT_EQ(QXMarkupPrinter::valueText(*flex.find("gap")), R"({"h": 2.0})");
        EXPECT_EQ(QXMarkupPrinter::valueText(*flex.find("stretch")), R"({"x": 1})");
        for (const QXMarkupNode& child : stack.children)
            EXPECT_EQ(QXMarkupPrinter::valueText(*child.flex().find("align")), R"({"x": -1.0})");
        // The value key belongs to the first line, not to the stack around it.
        EXPECT_EQ(QXMarkupPrinter::valueText(*stack.children[0].attributes.find("qxValueKey")), "\"deviceName\"");
    }
    // The rows can also be had without their stack. With no key given, the first one has no
    // qxValueKey entry at all, so find returns null.
    const auto lines = QXWidgetMarkup::labelStackRows("Speakers", std::nullopt, "Built-in");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].attributes.find("qxValueKey"), nullptr);
    // The second line is fixed text: "Built-in" is both its title and its default value, and it
    // has no value key. Its width follows the content while its height is fixed at 20.
    EXPECT_EQ(text(lines[1]),
        "label {\"axIsIgnored\": false, \"axTitle\": \"Built-in\", \"nsClass\": @class(TNQXLabelView), \"qxDefaultValue\": "
        "\"Built-in\", \"qxFlex\": {\"hugx\": false, \"hugy\": false, \"sizex\": \"content\", \"sizey\": 20.0, \"stretch\": "
        "{\"x\": 0, \"y\": 0}}, \"qxFont\": @font(11 pt, weight 0), \"qxFontLocked\": true, \"qxForePainter\": {\"nsClass\": "
        "@class(QXStringPainter), \"qxFontColor\": {\"+\": \"secondaryContent\"}, \"qxFontSize\": 11.0, \"qxFontWeight\": "
        "\"regular\", \"qxHAlign\": 0.0, \"qxLineBreakMode\": 4, \"qxVAlign\": 0.5}, \"qxForegroundStyleLocked\": true, "
        "\"qxLiveMeasure\": true}\n");
}

// The two numbers become the fixed width and height, 32 and 24, with no stretch on either axis.
// The icon takes no edits, is ignored by accessibility and gets its picture through the value key.
TEST(QXWidgetMarkup, TheDeviceIcon)
{
    EXPECT_EQ(text(QXWidgetMarkup::sharedDeviceIcon("icon", 32, 24)),
        "sharedDeviceIcon {\"axIsIgnored\": true, \"nsClass\": @class(QXArtView), \"qxEditable\": false, \"qxFlex\": "
        "{\"hugx\": false, \"hugy\": false, \"sizex\": 32.0, \"sizey\": 24.0, \"stretch\": {\"x\": 0, \"y\": 0}}, "
        "\"qxInactiveOpacity\": 0.5, \"qxIsEditable\": false, \"qxValueKey\": \"icon\"}\n");
    EXPECT_TRUE(markupModifierRuntimeInstalled());
}
