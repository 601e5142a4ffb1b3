// OutputGroupsWindowMarkupTests: what the Output Groups window's compiled markup tells the views and peers rely on: the
// split view's width key and limits, the window's minimum width, height and resizing, the labels' fonts, colours and
// locks, which parts show and hide on which model keys, the chip's look, and the rows' bindings and press actions.
#include "OutputGroupsWindowMarkup.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OutputGroupsDetailMarkup.h"
#include "QXMarkupPrinter.h"
#include "TNApplicationMarkup.h"
#include "TNQXOutputGroupChipView.h"

using platform::foundation::Value;

namespace {

// Every dictionary of a compiled tree, depth first.
void forEachDictionary(const Value& value, const std::function<void(const MarkupDictionary&)>& visit)
{
    // A value that is neither a dictionary nor an array ends the recursion without a visit. A
    // dictionary is visited before its entries, so an outer match is reported ahead of one nested
    // inside it.
    if (const MarkupDictionary* dictionary = value.dictionary()) {
        visit(*dictionary);
        for (const auto& entry : *dictionary)
            forEachDictionary(entry.value, visit);
    } else if (const auto* array = value.array()) {
        for (const Value& element : *array)
            forEachDictionary(element, visit);
    }
}

// The compiled dictionaries holding `key` with `value`.
std::vector<MarkupDictionary> compiledWith(const QXMarkupNode& node, const char* key, const Value& value)
{
    // Matches are held by value, because the compiled tree below is a temporary that is gone once
    // the walk ends.
    std::vector<MarkupDictionary> found;
    forEachDictionary(Value(node.compileInfo()), [&](const MarkupDictionary& dictionary) {
        // An outer dictionary and one nested in it that hold the same pair are both collected, so
        // the counts the tests expect are counts of dictionaries over the whole tree, not of
        // top-level parts.
        if (const Value* held = dictionary.find(key); held && *held == value)
            found.push_back(dictionary);
    });
    return found;
}

// Follows the keys through nested dictionaries: {"qxFlex", "insets", "t"} reads `t` in `insets` in
// `qxFlex`. A missing key, a step through something that is not a dictionary, or an empty path
// gives nullopt, so a comparison with a number fails instead of crashing.
std::optional<double> number(const MarkupDictionary& dictionary, std::initializer_list<const char*> path)
{
    const MarkupDictionary* at = &dictionary;
    const Value* value = nullptr;
    for (const char* key : path) {
        if (!at)
            return std::nullopt;
        value = at->find(key);
        if (!value)
            return std::nullopt;
        // The last key's value is normally a number, so `at` becomes null there without harm. Only
        // when another key follows does the check at the top of the loop turn that null into
        // nullopt.
        at = value->dictionary();
    }
    return value ? value->doubleValue() : std::nullopt;
}

// The text painter of a compiled label.
const MarkupDictionary* forePainter(const MarkupDictionary& label)
{
    // Null covers both a label without a painter and an entry that is not a dictionary, so tests
    // assert the result before they read fonts from it.
    const Value* painter = label.find("qxForePainter");
    return painter ? painter->dictionary() : nullptr;
}

// Keeps an unset flag apart from one set to false: an absent key gives nullopt, so expecting false
// demands that the markup says false outright.
std::optional<bool> flag(const MarkupDictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value ? value->boolValue() : std::nullopt;
}

// The first node, depth first, whose attribute `key` holds `value` (the locks live on the nodes; compiling moves them).
const QXMarkupNode* findNode(const QXMarkupNode& node, const char* key, const Value& value)
{
    // The node itself is tested before its children, so the outermost match on the first matching
    // branch wins. The pointer returned leads into the caller's tree, which therefore has to stay
    // alive as long as the pointer is used.
    if (const Value* found = node.attributes.find(key); found && *found == value)
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* inChild = findNode(child, key, value))
            return inChild;
    return nullptr;
}

// An absent key and a value that is not a string both read as an empty string, which lets the
// tests compare directly with the expected words.
std::string text(const MarkupDictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// GoogleTest builds the fixture anew for each test, so the application's markup is installed
// before any test body compiles a tree, whichever test runs first or alone.
class OutputGroupsWindowMarkup : public ::testing::Test {
protected:
    OutputGroupsWindowMarkup() { TNInstallApplicationMarkup(); }
};

TEST_F(OutputGroupsWindowMarkup, TheSplitViewKeepsItsWidthUnderItsKeyWithinItsLimits)
{
    const auto splits = compiledWith(outputGroupsWindowContent(), "qxSidebarWidthKey", Value("OutputGroupWindowSidebarWidth"));
    // Exactly one split view may use this key. The fatal check also guards front(), which must not
    // be called on an empty vector.
    ASSERT_EQ(splits.size(), 1u);
    const MarkupDictionary& split = splits.front();
    // Default and minimum are the same, so the sidebar starts at its narrowest and can only be
    // widened, by up to 180, to reach 420.
    EXPECT_EQ(number(split, {"qxSidebarDefaultWidth"}), 240);
    EXPECT_EQ(number(split, {"qxSidebarMinimumWidth"}), 240);
    EXPECT_EQ(number(split, {"qxSidebarMaximumWidth"}), 420);
    EXPECT_EQ(number(split, {"qxDetailMinimumWidth"}), 480);
}

TEST_F(OutputGroupsWindowMarkup, TheWindowIsAtLeast740WideStarts332HighAndResizesBothWays)
{
    const MarkupDictionary root = outputGroupsWindowContent().compileInfo();
    // The window's minimum leaves room for both panes at their own minimums: 240 for the sidebar
    // and 480 for the detail make 720, which is 20 less than 740.
    EXPECT_EQ(number(root, {"qxFlex", "minx"}), 740);
    EXPECT_EQ(number(root, {"qxFlex", "sizey"}), 332);
    EXPECT_EQ(flag(root, "qxResizableWidth"), true);
    EXPECT_EQ(flag(root, "qxResizableHeight"), true);
}

TEST_F(OutputGroupsWindowMarkup, LabelsKeepTheirFontsAndLockTheirColourUnlessItIsContent)
{
    struct Case {
        const char* words;
        double size;
        const char* weight;
        bool colourLocked;
        uint64_t lineBreakMode;
        // 0 means that the label's width is not checked, as for "Output Groups".
        double width;
    };
    const Case cases[] = {
        {"New Group", 13, "regular", false, 4, 80},
        {"No Output Groups Yet", 17, "bold", true, 4, 200},
        {"Output Groups", 13, "bold", false, 4, 0},
    };
    const QXMarkupNode content = outputGroupsWindowContent();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.words);
        const auto labels = compiledWith(content, "qxDefaultValue", Value(each.words));
        ASSERT_FALSE(labels.empty());
        // The same words may compile into more than one dictionary. The first in depth-first order
        // is checked, and findNode below searches the source nodes in the same order.
        const MarkupDictionary& label = labels.front();
        const MarkupDictionary* painter = forePainter(label);
        ASSERT_TRUE(painter);
        EXPECT_EQ(number(*painter, {"qxFontSize"}), each.size);
        EXPECT_EQ(text(*painter, "qxFontWeight"), each.weight);
        EXPECT_EQ(number(*painter, {"qxLineBreakMode"}), each.lineBreakMode);
        const QXMarkupNode* node = findNode(content, "qxDefaultValue", Value(each.words));
        ASSERT_TRUE(node);
        EXPECT_EQ(flag(node->attributes, "qxFontLocked"), true);
        // An unlocked colour has to be written as false on the node. A label that merely lacks the
        // key reads as nullopt and fails here.
        EXPECT_EQ(flag(node->attributes, "qxForegroundStyleLocked"), each.colourLocked);
        if (each.width) {
            EXPECT_EQ(number(label, {"qxFlex", "sizex"}), each.width);
        }
    }
}

TEST_F(OutputGroupsWindowMarkup, TheEmptyStatesHintWrapsWithinItsWidthWithTheButtonsNameInBold)
{
    const std::vector<QXMarkupNode> empty = outputGroupsEmptyState();
    // The hint is the second of the two nodes, so the size is settled before index 1 is used.
    ASSERT_EQ(empty.size(), 2u);
    const MarkupDictionary hint = empty[1].compileInfo();
    EXPECT_EQ(text(hint, "qxDefaultValue"),
        "Create your first output group by clicking <boldWeight:{\"qxFontWeight\":\"bold\"}>\u2018New Group\u2019</boldWeight>.");
    // The whole compiled dictionary is printed and searched, so the view's class name is found
    // under whatever key it stands.
    EXPECT_NE(QXMarkupPrinter::valueText(Value(hint)).find("TNQXWrappingLabelView"), std::string::npos);
    const MarkupDictionary* painter = forePainter(hint);
    ASSERT_TRUE(painter);
    // The hint's text carries a boldWeight tag, so its painter has to have inline markup switched
    // on for the tag to act as styling.
    EXPECT_EQ(flag(*painter, "qxUseInlineMarkup"), true);
    EXPECT_EQ(number(*painter, {"qxLineBreakMode"}), 0) << "wrapped at words";
    EXPECT_EQ(number(hint, {"qxFlex", "sizex"}), 200);
    const MarkupDictionary* flex = hint.find("qxFlex")->dictionary();
    ASSERT_TRUE(flex);
    EXPECT_EQ(text(*flex, "sizey"), "none") << "its height follows its width";
    EXPECT_EQ(flag(empty[1].attributes, "qxForegroundStyleLocked"), true);
}

TEST_F(OutputGroupsWindowMarkup, PartsShowAndHideOnTheModelsKeys)
{
    struct Case {
        const char* key;
        const char* value;
        size_t count;
    };
    // The counts are exact over the whole window. Binding one more part to hasGroup, for example,
    // raises its count from 2 to 3 and fails here, so a deliberate change of the markup needs this
    // table changed too.
    const Case cases[] = {
        {"qxShowOnKey", "hasGroup", 2},            // the header and the member panel
        {"qxHideOnKey", "hasGroup", 1},            // the empty state
        {"qxHideOnKey", "selectedGroup.editingName", 2},  // the header's spacer and the field's pencil
        {"qxShowOnKey", "controlsVisible", 1},     // a member's mute and volume
        {"qxDisableOnKey", "controlsDisabled", 1},
        {"qxDisableOnKey", "removeGroupDisabled", 1},
    };
    const QXMarkupNode content = outputGroupsWindowContent();
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.key) + " " + each.value);
        EXPECT_EQ(compiledWith(content, each.key, Value(each.value)).size(), each.count);
    }
    // The remove button is found by its disabling key, and the opacity is read from that same
    // dictionary, so the dimming belongs to the part that is disabled.
    const auto remove = compiledWith(content, "qxDisableOnKey", Value("removeGroupDisabled"));
    ASSERT_EQ(remove.size(), 1u);
    EXPECT_EQ(number(remove.front(), {"qxDisabledOpacity"}), 0.5);
}

TEST_F(OutputGroupsWindowMarkup, TheGroupListStartsBelowTheTitleBarBandAndRowsAreBoundToTheirModels)
{
    const QXMarkupNode content = outputGroupsWindowContent();
    const auto groupLists = compiledWith(content, "qxValueKey", Value("groupItems"));
    ASSERT_FALSE(groupLists.empty());
    const std::string printedGroups = QXMarkupPrinter::valueText(Value(groupLists.front()));
    EXPECT_NE(printedGroups.find("Selects this output group"), std::string::npos);
    EXPECT_FALSE(compiledWith(content, "qxValueKey", Value("deviceItems")).empty());
    // The list's top inset (40) keeps its first row clear of the title bar's band.
    bool below = false;
    // A dictionary counts when its own top inset or top margin is 40 and the group list is printed
    // somewhere inside it. Either way of spacing passes, and so does any container around the
    // list.
    forEachDictionary(Value(content.compileInfo()), [&](const MarkupDictionary& dictionary) {
        if ((number(dictionary, {"qxFlex", "insets", "t"}) == 40 || number(dictionary, {"qxFlex", "margins", "t"}) == 40)
            && QXMarkupPrinter::valueText(Value(dictionary)).find("\"groupItems\"") != std::string::npos)
            below = true;
    });
    EXPECT_TRUE(below);
}

TEST_F(OutputGroupsWindowMarkup, AMemberRowIsOneElementWithAPressThatTogglesAndItsCheckBoxStaysOutOfSight)
{
    const MarkupDictionary row = outputGroupMemberRow().compileInfo();
    const std::string printed = QXMarkupPrinter::valueText(Value(row));
    // Only one element of the row may gather its children for accessibility. It has to carry the
    // press, the title and the value together, since the row is read out as a single item.
    const auto pressing = compiledWith(outputGroupMemberRow(), "axChildren", Value("contain"));
    ASSERT_EQ(pressing.size(), 1u);
    EXPECT_TRUE(pressing.front().contains("axPressAction"));
    EXPECT_EQ(text(pressing.front(), "axTitleKeyPath"), "name");
    EXPECT_TRUE(pressing.front().contains("axValueKeyPath"));
    // The check box is bound to `selected` but is ignored by accessibility and left out of the tab
    // order, so it does not appear as a second control beside the row's own press.
    const auto boxes = compiledWith(outputGroupMemberRow(), "qxValueKey", Value("selected"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(flag(boxes.front(), "axIsIgnored"), true);
    EXPECT_EQ(flag(boxes.front(), "qxTabStop"), false);
    EXPECT_NE(printed.find("qxFollowsAudioFade"), std::string::npos);
    EXPECT_NE(printed.find("volumeStyles"), std::string::npos);
}

TEST_F(OutputGroupsWindowMarkup, TheChipIsAHiddenCapsuleUnderAHiddenSymbol)
{
    struct Case {
        const char* symbol;
    };
    for (const Case& each : {Case{"plus"}, Case{"minus"}}) {
        SCOPED_TRACE(each.symbol);
        const std::vector<QXMarkupNode> chip = outputGroupChipMarkup(each.symbol);
        // Order matters to the checks below: the background comes first and the symbol second.
        ASSERT_EQ(chip.size(), 2u);
        const MarkupDictionary background = chip[0].compileInfo();
        EXPECT_EQ(chip[0].generatedNameStem, "outputGroupChip");
        EXPECT_NE(QXMarkupPrinter::valueText(Value(background)).find("TNQXOutputGroupChipView"), std::string::npos);
        // The radius is far more than half of the fixed chip's side (20 / 2 = 10), so the ends are
        // round at any size the chip is used in.
        EXPECT_EQ(number(background, {"qxBackPainter", "qxCornerRadius"}), 1000);
        EXPECT_EQ(flag(background, "qxClipsToBounds"), false);
        EXPECT_EQ(flag(background, "axIsIgnored"), true);
        const MarkupDictionary symbol = chip[1].compileInfo();
        EXPECT_EQ(text(*forePainter(symbol), "qxSymbolName"), each.symbol);
        EXPECT_EQ(text(*forePainter(symbol), "qxFontWeight"), "semibold");
        EXPECT_EQ(flag(symbol, "axIsIgnored"), true);
    }
    // The markup above gives the two layers. This wraps them at a fixed size of 20 by 20.
    const MarkupDictionary fixed = outputGroupChip("plus").compileInfo();
    EXPECT_EQ(number(fixed, {"qxFlex", "sizex"}), 20);
    EXPECT_EQ(number(fixed, {"qxFlex", "sizey"}), 20);
    // Both layers of the chip are ignored by accessibility, so the title has to come from the
    // button, which is found here by its help text.
    const auto buttons = compiledWith(outputGroupsWindowContent(), "axHelp", Value("Creates a new output group"));
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(text(buttons.front(), "axTitle"), "New Group") << "the button around the chip carries the title";
}

} // namespace
