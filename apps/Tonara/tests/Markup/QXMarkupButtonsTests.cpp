// QXMarkupButtonsTests: the text, toggle and segment buttons of the primitives.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXBuilderAction.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// The numbers are given explicitly because they are what gets stored: a segment for `output` must
// hold 2, not its position in the list.
enum class Pane : int { input = 1, output = 2 };
// Stands for a type that is no enumeration but has a rawValue member; the segment value must store
// that member's content and not the struct.
struct Named {
    std::string rawValue;
};

// Fixes the value and the model key, so a row varies only title, font, accessibility title and the
// inactive flag. The action passed is null, and the segment test still expects a builder action on
// the node.
QXMarkupNode segment(std::string_view title, double size, double weight, std::optional<std::string> axTitle = std::nullopt,
    bool inactive = false)
{
    return QXMarkupNode::segmentButton(title, QXMarkupSegmentValue(Value("input")), "selectedPaneInput", std::nullopt,
        size, weight, std::move(axTitle), inactive, nullptr);
}

} // namespace

TEST(QXMarkupNode, TextButtonsArePlainOrProminent)
{
    // One action for all rows, so the test can check that the button hands back this very action.
    const auto action = QXBuilderAction::initWithBlock([] {});
    // The expected texts are in printed form: a string value carries its own quotes, and "absent"
    // without quotes stands for a key that is not there.
    struct Row {
        const char* name;
        bool plain;
        std::string title;
        std::string back;
        std::string keyWindowTitle;
        std::string disabledTitle;
        std::string axTitle;
    };
    // The back painters are printed from their own factories, so a change to a painter's look does
    // not break this test; using the wrong painter does. Only the prominent button has separate
    // title colours for the key window and for the disabled state.
    const Row rows[] = {
        {"plain", true, "Cancel", QXMarkupPrinter::dictionaryText(QXMarkupPainter::rowControlBackground().info()),
            "absent", "absent", "\"Cancel\""},
        {"prominent", false, "Done", QXMarkupPrinter::dictionaryText(QXMarkupPainter::defaultButtonBack().info()),
            R"({"qxFontColor": {"+": "pureWhite"}})", R"({"qxFontColor": {"+": "secondaryContent"}})", "\"Done\""},
        {"an empty title leaves accessibility alone", true, "", QXMarkupPrinter::dictionaryText(QXMarkupPainter::rowControlBackground().info()),
            "absent", "absent", "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode button = QXMarkupNode::textButton(row.title, row.plain, action);
        EXPECT_EQ(button.generatedNameStem, "button");
        EXPECT_TRUE(button.children.empty());
        EXPECT_EQ(keyText(button, "nsClass"), "@class(QXBuilderActionButtonView)");
        EXPECT_EQ(keyText(button, "qxTitle"), "\"" + row.title + "\"");
        EXPECT_EQ(flexText(button), R"({"hugx": false, "hugy": false, "sizex": 150.0, "sizey": 24.0, "stretch": {"x": 0, "y": 0}})");
        EXPECT_EQ(keyText(button, "qxBackPainter"), row.back);
        // Reads one entry inside the painter's dictionary, here the variant for a window state.
        // For the plain button the variant itself must be missing, not just empty.
        EXPECT_EQ(painterKeyText(button, "qxForePainter", "keyWindow"), row.keyWindowTitle);
        EXPECT_EQ(painterKeyText(button, "qxForePainter", "disabled"), row.disabledTitle);
        EXPECT_EQ(painterKeyText(button, "qxForePainter", "qxFontWeight"), "\"medium\"");
        EXPECT_EQ(painterKeyText(button, "qxForePainter", "qxLineBreakMode"), "4");
        EXPECT_EQ(keyText(button, "axTitle"), row.axTitle);
        // With an empty title neither accessibility key is written; axIsIgnored = false would
        // otherwise announce a button with nothing to say.
        EXPECT_EQ(keyText(button, "axIsIgnored"), row.title.empty() ? "absent" : "false");
        // Three keys checked as one joined text, so the order counts: font locked, style locked,
        // then disable on nil, which is false.
        EXPECT_EQ(keyText(button, "qxFontLocked") + keyText(button, "qxForegroundStyleLocked") + keyText(button, "qxDisableOnNil"),
            "truetruefalse");
        EXPECT_EQ(QXBuilderAction::fromValue(button.attributes.find("qxBuilderAction")), action);
        EXPECT_EQ(keyText(button, "qxTabStop"), "true");
        // Building again with the same arguments must give an equal node, including the stored
        // action.
        EXPECT_EQ(button, QXMarkupNode::textButton(row.title, row.plain, action));
    }
}

TEST(QXMarkupNode, TogglesBindAValueKey)
{
    // Has a title, so the check below that the toggle has no qxTitle also shows that a face's
    // title stays on the child.
    const QXMarkupNode face = leaf({{"qxTitle", "Member"}}, "face");
    struct Row {
        const char* name;
        QXMarkupNode toggle;
        std::string layout;
        size_t children;
    };
    // The toggle over content adopts both faces directly as its two children and writes nothing
    // but a top flow. The small one has no children and a fixed size of 28 by 28, while the member
    // row makes its single child itself.
    const Row rows[] = {
        {"the small value toggle", QXMarkupNode::valueToggleButton("isMember"),
            R"({"hugx": false, "hugy": false, "sizex": 28.0, "sizey": 28.0, "stretch": {"x": 0, "y": 0}})", 0},
        {"a toggle over content", QXMarkupNode::toggleButton("isMember", [&] { return std::vector{face, face}; }),
            R"({"flow": "top"})", 2},
        {"the member row toggle", QXMarkupNode::groupMemberToggleButton("isMember"), R"({"flow": "top"})", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.toggle.generatedNameStem, "toggle");
        EXPECT_EQ(keyText(row.toggle, "nsClass"), "@class(QXBuilderButtonView)");
        EXPECT_EQ(keyText(row.toggle, "qxButtonType"), "\"toggle\"");
        EXPECT_EQ(keyText(row.toggle, "qxValueKey"), "\"isMember\"");
        EXPECT_EQ(flexText(row.toggle), row.layout);
        EXPECT_EQ(row.toggle.children.size(), row.children);
        EXPECT_EQ(keyText(row.toggle, "qxTitle"), "absent");
        EXPECT_EQ(keyText(row.toggle, "axRoleDescription"), "\"Toggle Button\"");
        EXPECT_EQ(keyText(row.toggle, "axIsIgnored") + keyText(row.toggle, "qxDisableOnNil"), "falsefalse");
        EXPECT_EQ(keyText(row.toggle, "qxTabStop") + keyText(row.toggle, "qxCanBecomeKeyView"), "truetrue");
    }
    // Relies on the small toggle being the first row; its colours and font are checked here
    // because the other two are not expected to share them.
    const QXMarkupNode small = rows[0].toggle;
    // Looks for a fragment of the printed painter, so other entries in it may change without
    // failing this line.
    EXPECT_EQ(keyText(small, "qxBackPainter").find(R"("qxCornerRadius": 5.0)") != std::string::npos, true);
    EXPECT_EQ(painterKeyText(small, "qxBackPainter", "qxFillColor"), R"({"+": "secondaryBack"})");
    EXPECT_EQ(painterKeyText(small, "qxForePainter", "qxFontSize"), "12.0");
    EXPECT_EQ(keyText(small, "qxFontLocked"), "true");
}

TEST(QXMarkupNode, SegmentButtonsLockOnlyAFontOtherThanTheDefault)
{
    struct Row {
        const char* name;
        QXMarkupNode segment;
        std::string fontLocked;
        std::string axTitle;
        std::string fontColor;
        std::string weight;
    };
    // Size 13 with weight 0 is the default and leaves the font unlocked. Changing either one alone
    // locks it: 12 with weight 0, or 13 with 0.4, which is also written as "semibold". An empty
    // title is written to axTitle as an empty text, where textButton writes no key at all. Being
    // inactive changes the colour and the flag but does not lock the font.
    const Row rows[] = {
        {"the default font", segment("Input", 13, 0), "false", "\"Input\"", R"({"+": "content"})", "\"regular\""},
        {"a smaller size", segment("Input", 12, 0), "true", "\"Input\"", R"({"+": "content"})", "\"regular\""},
        {"another weight", segment("Input", 13, 0.4), "true", "\"Input\"", R"({"+": "content"})", "\"semibold\""},
        {"an accessibility title of its own", segment("Input", 13, 0, "Input device settings"), "false",
            "\"Input device settings\"", R"({"+": "content"})", "\"regular\""},
        {"an empty title is still read", segment("", 13, 0), "false", "\"\"", R"({"+": "content"})", "\"regular\""},
        {"inactive", segment("Input", 13, 0, std::nullopt, true), "false", "\"Input\"", R"({"+": "secondaryContent"})",
            "\"regular\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode& node = row.segment;
        EXPECT_EQ(keyText(node, "nsClass"), "@class(TNQXSegmentButtonView)");
        EXPECT_EQ(keyText(node, "qxFontLocked"), row.fontLocked);
        EXPECT_EQ(keyText(node, "axTitle"), row.axTitle);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxFontColor"), row.fontColor);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxFontWeight"), row.weight);
        EXPECT_EQ(keyText(node, "qxBackPainter"), R"({"nsClass": @class(QXPainter)})");
        // The row's name decides the expected flag, so renaming the "inactive" row would break
        // this line. Wrapping the literal in std::string compares the characters and not two
        // pointers.
        EXPECT_EQ(keyText(node, "qxSegmentInactive"), row.name == std::string("inactive") ? "true" : "false");
        EXPECT_EQ(keyText(node, "qxButtonType") + keyText(node, "qxValueKey") + keyText(node, "qxSegmentValue"),
            "\"toggle\"\"selectedPaneInput\"\"input\"");
        // Unlike a text button, a segment has grow 1 and a vertical stretch of 1, with the same
        // 150 by 24 as its starting size.
        EXPECT_EQ(flexText(node), R"({"_qxGrowBasis": [], "grow": 1.0, "hugx": false, "hugy": false, "sizex": 150.0, "sizey": 24.0, "stretch": {"x": 0, "y": 1}})");
        EXPECT_EQ(keyText(node, "qxShowOnKey"), "absent");
        EXPECT_EQ(keyText(node, "qxForegroundStyleLocked") + keyText(node, "qxDisableOnNil"), "truefalse");
        // The helper passed no callback, yet an action must be present on the node.
        EXPECT_NE(QXBuilderAction::fromValue(node.attributes.find("qxBuilderAction")), nullptr);
    }
}

TEST(QXMarkupNode, SegmentButtonsStoreRawValuesAndRunTheirAction)
{
    struct Row {
        const char* name;
        QXMarkupSegmentValue value;
        std::string stored;
    };
    // The three ways to make a segment value: from an enumeration, from a type with a rawValue,
    // and from a plain Value, which is stored as given, here 0.5.
    const Row rows[] = {
        {"an enumeration as its raw value", QXMarkupSegmentValue(Pane::output), "2"},
        {"a type with a raw value", QXMarkupSegmentValue(Named{"speakers"}), "\"speakers\""},
        {"any other value as it is", QXMarkupSegmentValue(cg(0.5)), "0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Uses the modifier on a bare leaf, so the stored form is checked apart from the rest of a
        // segment button.
        EXPECT_EQ(keyText(leaf().segmentValue(row.value), "qxSegmentValue"), row.stored);
    }

    int runs = 0;
    // The one segment here that is given a show key; the segments in the test above pass none and
    // must have no qxShowOnKey. The callback ignores its argument, so it can run without a view.
    const QXMarkupNode shown = QXMarkupNode::segmentButton("Input", QXMarkupSegmentValue(Pane::input), "selectedPane",
        std::string("canShowInputPane"), 13, 0, std::nullopt, false, [&](const auto&) { ++runs; });
    EXPECT_EQ(keyText(shown, "qxShowOnKey"), "\"canShowInputPane\"");
    QXBuilderAction::fromValue(shown.attributes.find("qxBuilderAction"))->performWithView(nullptr);
    // Exactly one run also proves that building the button did not call the callback; it would be
    // 2 otherwise.
    EXPECT_EQ(runs, 1);
}
