// TNQXDeviceNameLabelViewTests: the name's opacity over widths below, inside and above its ramp, sub-threshold
// resizes leaving it alone; the icon slot's spinner standing in for the icon while the device connects.
#include "TNQXDeviceNameLabelView.h"

#include <gtest/gtest.h>

#include "QXClasses.h"
#include "QXMarkupPrinter.h"

using platform::foundation::Value;

namespace {

std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// Walks the tree depth first. A spinner answers for itself and its children are not searched, but
// one bound to another key does not end the search, since its siblings are still visited. The key
// is wrapped in quotes to match how a string value prints.
bool holdsSpinnerBoundTo(const QXMarkupNode& node, const std::string& key)
{
    if (keyText(node, "nsClass").find("TNQXSpinnerView") != std::string::npos)
        return keyText(node, "qxValueKey") == "\"" + key + "\"";
    for (const QXMarkupNode& child : node.children)
        if (holdsSpinnerBoundTo(child, key))
            return true;
    return false;
}

} // namespace

TEST(TNQXDeviceNameLabelView, TheNameFadesOverItsRampAndIgnoresTinyChanges)
{
    QXDeclareClasses();
    struct Row {
        const char* name;
        double width;
        double opacity;
    };
    // The ramp runs from 16 to 40 points, 24 wide: 28 gives (28 - 16) / 24 = 0.5, while 10 and 60
    // fall outside it and are held at 0 and 1.
    const Row rows[] = {
        {"far too narrow", 10, 0},
        {"the ramp's foot", 16, 0},
        {"inside the ramp", 28, 0.5},
        {"the ramp's top", 40, 1},
        {"wide", 60, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new label for each row, built 100 wide, so each width is a real change and no opacity
        // carries over from the row before.
        auto label = std::make_shared<TNQXDeviceNameLabelView>(CGRectMake(0, 0, 100, 16));
        label->setFrameSize(CGSizeMake(row.width, 16));
        EXPECT_NEAR(label->alphaValue(), row.opacity, 1e-9);
    }

    auto label = std::make_shared<TNQXDeviceNameLabelView>(CGRectMake(0, 0, 28, 16));
    label->setFrameSize(CGSizeMake(28, 16));
    ASSERT_NEAR(label->alphaValue(), 0.5, 1e-9);
    // 0.02 / 24 is about 0.0008, under the threshold. The tolerance of 1e-9 would expose even that
    // small a move.
    label->setFrameSize(CGSizeMake(28.02, 16));
    EXPECT_NEAR(label->alphaValue(), 0.5, 1e-9) << "0.02 points move the fade by less than 0.001";
    // Now (28.1 - 16) / 24 is about 0.5042, some 0.004 away from the opacity in place, so it is
    // applied.
    label->setFrameSize(CGSizeMake(28.1, 16));
    EXPECT_NEAR(label->alphaValue(), 12.1 / 24, 1e-9);
}

TEST(TNQXDeviceNameLabelView, TheIconGivesWayToASpinnerWhileConnectingAndTheNameStays)
{
    QXDeclareClasses();
    const std::vector<QXMarkupNode> nodes = deviceIconAndName("deviceIconImage", "deviceName");
    ASSERT_EQ(nodes.size(), 2u);
    const QXMarkupNode& slot = nodes[0];
    EXPECT_EQ(keyText(slot, "axIsIgnored"), "true");
    // The test never passes "deviceConnecting": the builder binds the spinner to that key itself,
    // unlike the icon and name keys.
    EXPECT_TRUE(holdsSpinnerBoundTo(slot, "deviceConnecting"));

    const QXMarkupNode& name = nodes[1];
    EXPECT_NE(keyText(name, "nsClass").find("TNQXDeviceNameLabelView"), std::string::npos);
    EXPECT_EQ(keyText(name, "qxValueKey"), "\"deviceName\"");
    EXPECT_EQ(keyText(name, "qxDenyHitTest"), "2");
    EXPECT_EQ(keyText(name, "axIsIgnored"), "true");
    EXPECT_EQ(keyText(name, "qxFontLocked"), "true");
    EXPECT_EQ(keyText(name, "qxForegroundStyleLocked"), "false");
    // Size and line breaking live inside the nested painter dictionary, so they take a second
    // lookup; the assert guards the dereferences of the outer one.
    const MarkupValue* fore = name.attributes.find("qxForePainter");
    ASSERT_TRUE(fore && fore->dictionary());
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore->dictionary()->find("qxFontSize")), "11.0");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore->dictionary()->find("qxLineBreakMode")), "4") << "cut at its end, not wrapped";
}
