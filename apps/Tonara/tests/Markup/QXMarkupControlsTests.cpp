// QXMarkupControlsTests: the switch, the circle, the slider, the spinner, side padding and pop-up faces.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

// A switch derives its knob from its own size, so one set of rows pins the rule at the usual size
// and at both extremes. The same arguments are also built twice and compared, so the result must
// depend on nothing but them.
TEST(QXMarkupNode, SwitchesFitTheirKnobToTheirSize)
{
    // No size means the default 45 by 24. The four texts are the printed forms of what the node
    // stores, and layout holds only the size part of qxFlex because the hug and stretch parts are
    // the same in every row.
    struct Row {
        const char* name;
        std::optional<CGSize> size;
        std::string layout;
        std::string knob;
        std::string logical;
        std::string radius;
    };
    // The knob is 4 lower than the switch and its radius is half its height: 24 gives 20 and 10.0.
    // Its width is 25, or 35 on the 60 wide switch, but no more than the switch's width less 4, so
    // 20 gives 16. Neither side falls below 1: a width of 4 would leave 0 and a height of 3 would
    // leave -1, and both become 1. The logical size is the resulting knob plus 4 each way, so the
    // clamped height of 1 gives 5 and not the switch's 3.
    const Row rows[] = {
        {"the default size", std::nullopt, R"("sizex": 45.0, "sizey": 24.0)", R"({"h": 20.0, "w": 25.0})",
            R"({"h": 24.0, "w": 29.0})", "10.0"},
        {"larger: the wide knob", CGSize{60, 30}, R"("sizex": 60.0, "sizey": 30.0)", R"({"h": 26.0, "w": 35.0})",
            R"({"h": 30.0, "w": 39.0})", "13.0"},
        {"smaller", CGSize{20, 10}, R"("sizex": 20.0, "sizey": 10.0)", R"({"h": 6.0, "w": 16.0})",
            R"({"h": 10.0, "w": 20.0})", "3.0"},
        {"narrower than the knob's minimum", CGSize{4, 24}, R"("sizex": 4.0, "sizey": 24.0)", R"({"h": 20.0, "w": 1.0})",
            R"({"h": 24.0, "w": 5.0})", "10.0"},
        {"lower than the knob's minimum", CGSize{45, 3}, R"("sizex": 45.0, "sizey": 3.0)", R"({"h": 1.0, "w": 25.0})",
            R"({"h": 5.0, "w": 29.0})", "0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode::toggleSwitch("isOn", row.size, QXMarkupColor::catalog("AccentColor"));
        EXPECT_EQ(node.generatedNameStem, "switch");
        EXPECT_EQ(keyText(node, "nsClass"), "@class(TNQXSwitchView)");
        // A switch is rigid: it neither hugs nor stretches on either axis, so only the sizes in
        // the middle of this text vary.
        EXPECT_EQ(flexText(node), R"({"hugx": false, "hugy": false, )" + row.layout + R"(, "stretch": {"x": 0, "y": 0}})");
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxPositionSize"), row.knob);
        EXPECT_EQ(keyText(node, "qxLogicalKnobSize"), row.logical);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxCornerRadius"), row.radius);
        EXPECT_EQ(node, QXMarkupNode::toggleSwitch("isOn", row.size, QXMarkupColor::catalog("AccentColor")));
    }
}

// Covers what does not depend on the size: the knob painter's keys and their order, its separate
// look while on, and the value binding.
TEST(QXMarkupNode, SwitchesPunchTheirKnobOutWhileOn)
{
    const QXMarkupNode node = QXMarkupNode::toggleSwitch("isOn", std::nullopt, QXMarkupColor::catalog("AccentColor"));
    const MarkupDictionary* knob = node.attributes.find("qxForePainter")->dictionary();
    ASSERT_NE(knob, nullptr);
    // The printer sorts keys, so printed text cannot show the order in which they are stored.
    // Walking the dictionary can, and this is why the keys are collected one by one.
    std::vector<std::string> keys;
    for (const auto& entry : *knob)
        keys.push_back(*entry.key.string());
    EXPECT_EQ(keys, (std::vector<std::string>{"nsClass", "qxPositionSize", "qxPositionInsets", "qxFillColor", "on",
                        "qxCornerRadius", "qxFrameColor", "qxStrokeWidth", "qxGlideTime"}));
    // The nested on dictionary holds what replaces the knob's look while the switch is on. It must
    // print the same as a pressed window background fill with tnPunchOut set, so a change to
    // pressedFill moves both sides together.
    const MarkupDictionary on = markupDictionary(*knob, "on");
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(on),
        QXMarkupPrinter::dictionaryText(QXMarkupPainter::pressedFill(QXMarkupColor::catalog("windowBackground"), 12)
                                            .setting(Value(true), "tnPunchOut")
                                            .custom(nullptr)
                                            .attributes));
    EXPECT_EQ(painterKeyText(node, "qxForePainter", "nsClass"), "@class(TNQXSwitchKnobPainter)");
    EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxFrameColor"), QXMarkupPrinter::dictionaryText(QXMarkupPainter::clearColor().info()));
    EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxGlideTime"), "0.15");
    // The track changes just one thing while on: its fill becomes the accent colour that was
    // passed in.
    EXPECT_EQ(painterKeyText(node, "qxBackPainter", "on"), R"({"qxFillColor": {"+": "AccentColor"}})");
    // Three values are joined into one text to compare them at once: 0, true and "isOn". The
    // default prints as the number 0, not as false, so its value type is checked too.
    EXPECT_EQ(keyText(node, "qxDefaultValue") + keyText(node, "qxUseOnStyle") + keyText(node, "qxValueKey"), "0true\"isOn\"");
    EXPECT_EQ(keyText(node, "axRoleDescription"), "\"Toggle Button\"");
}

// The two colours are independent, and a key is written only for a colour that was given.
TEST(QXMarkupNode, CirclesFillAndOutlineByTheColoursGiven)
{
    const QXMarkupColor red = QXMarkupColor::catalog("Mute");
    const QXMarkupColor edge = QXMarkupColor::catalog("content");
    struct Row {
        const char* name;
        std::optional<QXMarkupColor> fill;
        std::optional<QXMarkupColor> frame;
        // Passed in each row, even where there is no outline, to show that the width alone does
        // not bring one about.
        double stroke;
        std::string fillText;
        std::string frameText;
        std::string strokeText;
    };
    // The stroke width follows the frame colour and not its own value. With no frame a width of 2
    // is left out, while with a frame a width of 0 is still written as 0.0.
    const Row rows[] = {
        {"neither colour", std::nullopt, std::nullopt, 2, "absent", "absent", "absent"},
        {"filled", red, std::nullopt, 2, R"({"+": "Mute"})", "absent", "absent"},
        {"outlined", std::nullopt, edge, 2, "absent", R"({"+": "content"})", "2.0"},
        {"both", red, edge, 1.5, R"({"+": "Mute"})", R"({"+": "content"})", "1.5"},
        {"outlined by a zero stroke", std::nullopt, edge, 0, "absent", R"({"+": "content"})", "0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode::circle(row.fill, row.frame, row.stroke);
        EXPECT_EQ(node.generatedNameStem, "circle");
        EXPECT_EQ(keyText(node, "nsClass"), "@class(QXDrawView)");
        EXPECT_EQ(painterKeyText(node, "qxBackPainter", "nsClass"), "@class(QXCirclePainter)");
        EXPECT_EQ(painterKeyText(node, "qxBackPainter", "qxFillColor"), row.fillText);
        EXPECT_EQ(painterKeyText(node, "qxBackPainter", "qxFrameColor"), row.frameText);
        EXPECT_EQ(painterKeyText(node, "qxBackPainter", "qxStrokeWidth"), row.strokeText);
        // A circle has no size of its own and stretches on both axes, so its parent or a later
        // size edit decides how large it is.
        EXPECT_EQ(flexText(node), R"({"hugx": false, "hugy": false, "stretch": {"x": 1, "y": 1}})");
    }
}

// The resting value is the midpoint of the range unless the caller gives one.
TEST(QXMarkupNode, SlidersRestAtTheMiddleUnlessTold)
{
    struct Row {
        const char* name;
        double minimum;
        double maximum;
        // Optional, so that a given 0 can be told apart from no default at all.
        std::optional<double> given;
        std::string stored;
    };
    // The middle is half the sum of the ends: 0 and 200 give 100, -12 and 12 give 0. In the last
    // row the given 0 must stay 0; treating it as missing would store 100.
    const Row rows[] = {
        {"no default: the middle", 0, 200, std::nullopt, "100.0d"},
        {"an offset range", -12, 12, std::nullopt, "0.0d"},
        {"a default of 0 is kept", 0, 200, 0.0, "0.0d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode::slider("volume", row.minimum, row.maximum, row.given);
        EXPECT_EQ(keyText(node, "qxDefaultValue"), row.stored);
    }
    const QXMarkupNode node = QXMarkupNode::slider("volume", 0, 200, std::nullopt);
    EXPECT_EQ(node.generatedNameStem, "slider");
    EXPECT_EQ(keyText(node, "nsClass") + keyText(node, "qxValueKey"), "@class(TNQXSlider)\"volume\"");
    // The range and the default print with a trailing d, while lengths such as the knob's 20.0
    // print without one. The texts therefore pin the number type as well as the number.
    EXPECT_EQ(keyText(node, "qxRangeMin") + " " + keyText(node, "qxRangeMax"), "0.0d 200.0d");
    EXPECT_EQ(keyText(node, "qxLogicalKnobSize"), R"({"h": 20.0, "w": 20.0})");
    // The height is fixed at 32 and the width follows the parent.
    EXPECT_EQ(flexText(node), R"({"hugx": false, "hugy": false, "sizey": 32.0, "stretch": {"x": 1, "y": 0}})");
    EXPECT_EQ(keyText(node, "qxTrackPainter"),
        QXMarkupPrinter::dictionaryText(QXMarkupPainter::muteButton().focusRingIgnored().info()));
    // Checked on its own because the expected track above is built with the same focusRingIgnored
    // call, and would still match if that call wrote nothing.
    EXPECT_EQ(painterKeyText(node, "qxTrackPainter", "qxFocusRingIgnored"), "true");
    EXPECT_EQ(keyText(node, "qxKnobPainter"), QXMarkupPrinter::dictionaryText(QXMarkupPainter::standardSliderKnob().info()));
    EXPECT_EQ(keyText(node, "axIsIgnored") + keyText(node, "qxTabStop"), "falsetrue");
}

// The whole node is compared as text, so an extra key, such as a qxValueKey without a value, would
// fail here.
TEST(QXMarkupNode, SpinnersBindTheirKeyOnlyWhenGiven)
{
    const QXMarkupNode plain = QXMarkupNode::spinner(std::nullopt);
    EXPECT_EQ(QXMarkupPrinter::nodeText(plain),
        "sharedSpinner {\"axIsIgnored\": true, \"nsClass\": @class(TNQXSpinnerView), \"qxFlex\": {\"hugx\": false, "
        "\"hugy\": false, \"sizex\": 20.0, \"sizey\": 16.0, \"stretch\": {\"x\": 0, \"y\": 0}}, \"qxSpinnerColor\": "
            + QXMarkupPrinter::dictionaryText(QXMarkupColor::catalog("content").info())
            + ", \"qxSpinnerSelectedColor\": "
            + QXMarkupPrinter::dictionaryText(QXMarkupColor::catalog("listSelectionContent").info()) + "}\n");
    // Giving a key adds qxValueKey and changes nothing else in the node.
    EXPECT_EQ(QXMarkupNode::spinner("isBusy"), plain.attribute("qxValueKey", "isBusy"));
}

// Side padding lands in one of two places, margins or insets, depending on the node, and must add
// to what is there.
TEST(QXMarkupNode, PadsTheLeftAndRightSides)
{
    // Only its attributes are used below, to make a container that has both a child and a back
    // painter.
    const QXMarkupNode painted = leaf({{"qxBackPainter", dict({{"nsClass", cls("QXPainter")}})}});
    struct Row {
        const char* name;
        QXMarkupNode node;
        double left;
        double right;
        std::string layout;
    };
    // A leaf gets margins. A container without a painter gets insets, and a back painter turns
    // that into margins again. Amounts add up per side, so 1 and 2 followed by 4 and 6 give 5 and
    // 8, and existing top and bottom values stay. Zero on both sides writes no qxFlex at all, not
    // one filled with zeros.
    const Row rows[] = {
        {"a leaf moves inside its parent", leaf(), 4, 6, R"({"margins": {"b": 0.0, "l": 4.0, "r": 6.0, "t": 0.0}})"},
        {"a container grows its content area", parent(), 4, 6, R"({"insets": {"b": 0.0, "l": 4.0, "r": 6.0, "t": 0.0}})"},
        {"a painted container moves", QXMarkupNode{painted.attributes, {leaf()}, "group"}, 4, 6,
            R"({"margins": {"b": 0.0, "l": 4.0, "r": 6.0, "t": 0.0}})"},
        {"twice adds up", leaf().paddingAxes(1, 2), 4, 6, R"({"margins": {"b": 0.0, "l": 5.0, "r": 8.0, "t": 0.0}})"},
        {"top and bottom stay", leafWithFlex(dict({{"margins", dict({{"t", cg(3)}, {"b", cg(1)}})}})), 4, 0,
            R"({"margins": {"b": 1.0, "l": 4.0, "r": 0.0, "t": 3.0}})"},
        {"by zero nothing changes", leaf({{"qxTitle", "Pan"}}), 0, 0, "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Kept for the last check of the loop: paddingAxes returns a new node and must leave the
        // one it was called on as it was.
        const QXMarkupNode before = row.node;
        const QXMarkupNode padded = row.node.paddingAxes(row.left, row.right);
        EXPECT_EQ(flexText(padded), row.layout);
        EXPECT_EQ(padded.children, row.node.children);
        EXPECT_EQ(padded.generatedNameStem, row.node.generatedNameStem);
        EXPECT_EQ(row.node, before);
    }
    // The rows compare only the layout, children and name, so this compares the whole node, its
    // other attributes included.
    EXPECT_EQ(leaf({{"qxTitle", "Pan"}}).paddingAxes(0, 0), leaf({{"qxTitle", "Pan"}}));
}

// The ready-made label face and the face with custom content must share one structure, so each row
// builds both and runs the same checks on them.
TEST(QXMarkupNode, PopupFacesShowTheirChevronByTheUpDownFlag)
{
    struct Row {
        const char* name;
        bool upDown;
        bool showChevron;
        std::string symbol;
        std::string font;
    };
    // The flag picks both the symbol and its size: 10 for the double chevron, 9.5 for the single
    // one. Hiding wins over the flag, so the last row expects neither.
    const Row rows[] = {
        {"up and down, large", true, true, "\"chevron.up.chevron.down\"", "10.0"},
        {"down, small", false, true, "\"chevron.down\"", "9.5"},
        {"hidden", true, false, "none", "none"},
    };
    const QXMarkupPainter back = QXMarkupPainter::rowControlBackground();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode labelFace =
            QXMarkupNode::popupButtonLabel("Mode", std::nullopt, row.upDown, row.showChevron, QXMarkupFont::standard(), back);
        // Starts as false, so the rows that show a chevron also prove that the content function
        // was called.
        bool toldShown = false;
        std::string toldName;
        // This form hands the chevron's details to the content function. The large argument must
        // follow upDown even in the row where the chevron is hidden.
        const QXMarkupNode customFace = QXMarkupNode::popupButtonFace("Mode", row.upDown, row.showChevron, back,
            QXMarkupNode::QXMarkupChevronContent([&](bool shown, const std::string& name, bool large) {
                toldShown = shown;
                toldName = name;
                EXPECT_EQ(large, row.upDown);
                return std::vector{leaf()};
            }));
        EXPECT_EQ(toldShown, row.showChevron);
        // Both faces are a zstack around one hstack, which holds the content first and then the
        // chevron if it is shown. The custom content returns a single leaf, so the child counts
        // agree.
        for (const QXMarkupNode* face : {&labelFace, &customFace}) {
            EXPECT_EQ(face->generatedNameStem, "zstack");
            ASSERT_EQ(face->children.size(), 1u);
            const QXMarkupNode& hstack = face->children[0];
            EXPECT_EQ(hstack.generatedNameStem, "hstack");
            ASSERT_EQ(hstack.children.size(), row.showChevron ? 2u : 1u);
            std::string symbol = "none";
            std::string font = "none";
            if (row.showChevron) {
                const QXMarkupNode& chevron = hstack.children[1];
                EXPECT_EQ(chevron.generatedNameStem, "symbol");
                symbol = painterKeyText(chevron, "qxForePainter", "qxSymbolName");
                // The font is read back from its stored form, so the size and weight are checked
                // as numbers rather than as part of a longer text.
                const auto chevronFont = QXMarkupFont::fromInfoValue(*chevron.attributes.find("qxFont"));
                ASSERT_TRUE(chevronFont.has_value());
                EXPECT_EQ(chevronFont->weight, platform::graphics::kFontWeightBlack);
                font = QXMarkupPrinter::valueText(markupCGFloat(chevronFont->size));
                // The chevron's font is not locked, unlike that of the face's label.
                EXPECT_EQ(keyText(chevron, "qxFontLocked"), "absent");
                EXPECT_EQ(QXMarkupPrinter::valueText(*chevron.flex().find("margins")),
                    R"({"b": 0.0, "l": 5.0, "r": 5.0, "t": 0.0})");
            }
            EXPECT_EQ(symbol, row.symbol);
            EXPECT_EQ(font, row.font);
        }
        if (row.showChevron) {
            // The function receives the bare name, while the expected symbol is in printed form,
            // so quotes are added before comparing.
            EXPECT_EQ("\"" + toldName + "\"", row.symbol);
        }
    }
}

// What accessibility reads depends on whether there is a title and whether there is a value key.
TEST(QXMarkupNode, PopupFacesDescribeThemselvesToAccessibility)
{
    const QXMarkupPainter back = QXMarkupPainter::rowControlBackground();
    struct Row {
        const char* name;
        std::string title;
        std::optional<std::string> valueKey;
        std::string axTitle;
        std::string titleKey;
        std::string valueKeyPath;
        std::string labelValueKey;
    };
    // An empty title writes no axTitle and points axTitleKeyPath at the value key instead. With a
    // title such as Mode the text is used and the title's key path is left out, while
    // axValueKeyPath follows the value key in both cases. Without a key, no key path is written.
    const Row rows[] = {
        {"an empty title read from the model", "", std::string("selectedOutputOnlyMenuValue"), "absent",
            "\"selectedOutputOnlyMenuValue\"", "\"selectedOutputOnlyMenuValue\"", "\"selectedOutputOnlyMenuValue\""},
        {"a title and a value key", "Mode", std::string("selectedOutputOnlyMenuValue"), "\"Mode\"", "absent",
            "\"selectedOutputOnlyMenuValue\"", "\"selectedOutputOnlyMenuValue\""},
        {"a title alone", "Add Effect", std::nullopt, "\"Add Effect\"", "absent", "absent", "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode face = QXMarkupNode::popupButtonLabel(row.title, row.valueKey, false, true, QXMarkupFont::standard(), back);
        EXPECT_EQ(keyText(face, "axTitle"), row.axTitle);
        EXPECT_EQ(keyText(face, "axTitleKeyPath"), row.titleKey);
        EXPECT_EQ(keyText(face, "axValueKeyPath"), row.valueKeyPath);
        // The face's own qxTitle is the empty string even when a title was given: the visible text
        // belongs to the label inside it.
        EXPECT_EQ(keyText(face, "axIsIgnored") + keyText(face, "qxTitle") + keyText(face, "qxDisableOnNil"), "false\"\"false");
        EXPECT_EQ(flexText(face).find(R"("sizex": 100.0, "sizey": 24.0)") != std::string::npos, true);
        EXPECT_EQ(keyText(face, "qxForePainter"), R"({"nsClass": @class(QXPainter)})");
        // The path leads from the zstack through its hstack to the first child, the label. A
        // missing child makes at() throw, which fails the test instead of reading past the end.
        const QXMarkupNode& label = face.children.at(0).children.at(0);
        EXPECT_EQ(label.generatedNameStem, "label");
        EXPECT_EQ(keyText(label, "qxValueKey"), row.labelValueKey);
        // The title is the label's default value, so an empty title is stored as an empty string
        // and not left out.
        EXPECT_EQ(keyText(label, "qxDefaultValue"), "\"" + row.title + "\"");
        EXPECT_EQ(keyText(label, "qxDenyHitTest") + keyText(label, "axIsIgnored"), "2true");
        EXPECT_EQ(keyText(label, "qxFontLocked") + keyText(label, "qxForegroundStyleLocked"), "truefalse");
        EXPECT_EQ(painterKeyText(label, "qxForePainter", "qxHAlign"), "0.0");
    }
    // The content function may also take no arguments, when the content has no use for the
    // chevron's details.
    const QXMarkupNode custom = QXMarkupNode::popupButtonFace("", false, true, back, [] { return std::vector{leaf()}; });
    // Custom content gets the fixed height of 24 but no fixed width, whereas the label face is 100
    // wide.
    EXPECT_EQ(flexText(custom).find("sizex"), std::string::npos);
    EXPECT_NE(flexText(custom).find(R"("sizey": 24.0)"), std::string::npos);
    // With neither a title nor a value key, both keys are left out rather than stored empty.
    EXPECT_EQ(keyText(custom, "axTitle") + keyText(custom, "qxValueKey"), "absentabsent");
    EXPECT_EQ(keyText(custom, "qxTabStop"), "true");
}
