// The generic parameter view's row templates: the entries in order, the keys every reduced style gives up, the intrinsic sizes kept or dropped, the text colours and texts exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Foundation/testing/GoldenText.h"
#include "ParameterViewStyleTables.h"

#include "QXClasses.h"
#include "QXColor.h"
#include "QXInfo.h"
#include "QXMarkupPrinter.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXScope.h"
#include "QXView.h"

using platform::foundation::testing::expectTextMatchesGoldenFile;

using platform::foundation::Value;

namespace {

// Checks the style table that parameterViewStyleTables builds, the reduction done by styleEntry,
// and the expansion answer of groupHeaderIsExpanded. Most tests read one shared table, built on
// first use and never changed, through two helpers that copy out an entry or a text. The entries
// are then checked key by key, merged into the info store to see a colour resolve, and compared
// whole with golden files. The info store and its appearance mode belong to the process, so the
// test that changes the mode puts it back.
const MarkupDictionary& tables()
{
    static const MarkupDictionary built = parameterViewStyleTables();
    return built;
}

MarkupDictionary entry(std::string_view name)
{
    const Value* found = tables().find(name);
    // A missing name and a value that is no dictionary both read as an empty dictionary. Tests
    // that expect a key to be absent must therefore first make sure the entry is there.
    return found && found->dictionary() ? *found->dictionary() : MarkupDictionary {};
}

std::string text(const MarkupDictionary& dictionary, std::string_view key)
{
    const Value* found = dictionary.find(key);
    return found && found->string() ? *found->string() : std::string("<none>");
}

TEST(ParameterViewStyleTablesTests, FifteenEntriesInTheOrderTheyAreMade)
{
    std::vector<std::string> names;
    for (const auto& [key, value] : tables())
        names.push_back(*key.string());
    // Comparing whole vectors fixes both the order and the number of entries: an added, dropped or
    // moved entry fails here.
    EXPECT_EQ(names, (std::vector<std::string> {"SliderView", "SliderTrack", "BaseSliderKnob", "SwitchView",
                         "PopupMenuView", "ButtonView", "PopoverOnOffSwitch", "GenericAUSwitchItem",
                         "GenericAUSliderItem", "GenericAUGroupItem", "GenericAUFilterField", "ScrollBarView",
                         "Content1Color", "Content2Color", "Content3Color"}));
}

TEST(ParameterViewStyleTablesTests, ReducedStylesLeaveTheRowsKeysToTheRows)
{
    for (std::string_view name : {"SliderView", "SwitchView", "PopupMenuView", "ButtonView"}) {
        const MarkupDictionary style = entry(name);
        // Without this check a misspelt or missing entry would read as empty and pass each of the
        // absence checks below.
        ASSERT_FALSE(style.empty()) << name;
        for (std::string_view key : {"qxViewName", "qxValueKey", "axTitle", "qxRangeMin", "qxRangeMax",
                 "qxDefaultValue", "qxBuilderAction", "qxTitle", "qxChildViews", "qxChildLayers", "qxFlex"})
            EXPECT_FALSE(style.contains(key)) << name << " keeps " << key;
    }
}

// The slider stretches across, so it has no width to keep; its 32-point height is the row's to give.
TEST(ParameterViewStyleTablesTests, IntrinsicLengthsAsEachStyleAsks)
{
    const MarkupDictionary slider = entry("SliderView");
    EXPECT_FALSE(slider.contains("qxIntrinsicHeight"));
    const MarkupDictionary button = entry("ButtonView");
    EXPECT_FALSE(button.contains("qxIntrinsicWidth"));
    EXPECT_TRUE(button.contains("qxIntrinsicHeight"));
    EXPECT_EQ(button.find("nsClass")->isIdenticalTo(Value(QXClass("QXButtonView"))), true);
    EXPECT_EQ(text(button, "qxLabelTemplate"), "LabelView.content2.size11");
    const MarkupDictionary popup = entry("PopupMenuView");
    EXPECT_EQ(popup.find("qxIntrinsicHeight")->doubleValue(), 24);
    EXPECT_EQ(text(popup, "qxLabelTemplate"), "LabelView.right");
}

// One input and the lengths expected from it. The flex dictionary is stored under qxFlex, and
// preset holds attributes the node has beforehand. An empty width or height means that no numeric
// intrinsic length may come out.
struct FlexCase {
    const char* name;
    MarkupDictionary flex;
    MarkupDictionary preset;
    std::optional<double> width;
    std::optional<double> height;
};

TEST(ParameterViewStyleTablesTests, StyleEntryTakesOnlyPositiveNumericFlexLengths)
{
    // The zero row still yields its width of 30, and the negative row still yields its height of
    // 7, so each axis is judged by itself. In the last row the preset height 5 wins over the flex
    // height 50.
    const std::vector<FlexCase> cases {
        {"both positive", {{"sizex", markupCGFloat(30)}, {"sizey", markupCGFloat(12)}}, {}, 30, 12},
        {"a zero height gives none", {{"sizex", markupCGFloat(30)}, {"sizey", markupInteger(0)}}, {}, 30, std::nullopt},
        {"a negative width gives none", {{"sizex", Value(-4.0)}, {"sizey", Value(7.0)}}, {}, std::nullopt, 7},
        {"a string is no length", {{"sizex", Value("30")}, {"sizey", Value(true)}}, {}, std::nullopt, std::nullopt},
        {"an integer number counts", {{"sizex", markupInteger(9)}}, {}, 9, std::nullopt},
        {"a given intrinsic length stays", {{"sizey", markupCGFloat(50)}}, {{"qxIntrinsicHeight", markupCGFloat(5)}},
            std::nullopt, 5},
    };
    for (const FlexCase& each : cases) {
        QXMarkupNode node;
        // This replaces the whole attribute dictionary, so it has to come before the set calls,
        // which would otherwise be lost.
        node.attributes = each.preset;
        node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
        node.attributes.set(Value("qxFlex"), Value(each.flex));
        node.attributes.set(Value("qxViewName"), Value("mine"));
        node.attributes.set(Value("qxLockOnKey"), Value("locked"));
        // The second argument names further keys to leave out: qxLockOnKey is gone from the result
        // here, along with qxFlex and qxViewName, which are not listed.
        const MarkupDictionary style = styleEntry(node, {"qxLockOnKey"});
        SCOPED_TRACE(each.name);
        const Value* width = style.find("qxIntrinsicWidth");
        const Value* height = style.find("qxIntrinsicHeight");
        // An absent key and an expected std::nullopt compare equal, so one line covers both the
        // kept and the dropped lengths.
        EXPECT_EQ(width ? width->doubleValue() : std::nullopt, each.width);
        EXPECT_EQ(height ? height->doubleValue() : std::nullopt, each.height);
        EXPECT_FALSE(style.contains("qxFlex"));
        EXPECT_FALSE(style.contains("qxViewName"));
        EXPECT_FALSE(style.contains("qxLockOnKey"));
    }
}

TEST(ParameterViewStyleTablesTests, TextColoursByMode)
{
    const MarkupDictionary content1 = entry("Content1Color");
    EXPECT_EQ(text(content1, "+"), "BaseColor");
    EXPECT_EQ(text(content1, "qxP3HexColor"), "#FFFFFF");
    // The light mode values sit in a dictionary nested under the entry, so the same key,
    // qxP3HexColor, can hold #FFFFFF outside and #222222 inside.
    const Value* light = content1.find("lightMode");
    ASSERT_TRUE(light && light->dictionary());
    EXPECT_EQ(text(*light->dictionary(), "qxP3HexColor"), "#222222");
    EXPECT_EQ(content1.find("qxMixPercent")->doubleValue(), 40);
    // The nested keyWindow value of 0 stands against 40 on the entry itself.
    EXPECT_EQ(content1.find("keyWindow")->dictionary()->find("qxMixPercent")->doubleValue(), 0);
    EXPECT_TRUE(content1.contains("effectBypassed"));
    // The entry is a temporary copy that lives to the end of this statement. That is long enough,
    // because text returns its own string.
    EXPECT_EQ(text(*entry("Content3Color").find("lightMode")->dictionary(), "qxP3HexColor"), "#B8B8B8");
}

// Merged into the info store (which checks every key's kind), the first text colour resolves per appearance mode.
TEST(ParameterViewStyleTablesTests, TheTablesMergeAndContent1ResolvesPerMode)
{
    // The merge comes first because the holder below refers to Content1Color by name through "+",
    // and that name has to be in the info store.
    auto merged = QXInfo::mergeInfoDictionary(Value(tables()));
    ASSERT_TRUE(merged) << merged.error().message;
    const auto holder = QXInfo::infoWithDictionary(
        Value(MarkupDictionary {{"qxColor", Value(MarkupDictionary {{"+", "Content1Color"}})}}));
    // The appearance styles are shared by the whole process, so they are saved here before the
    // test switches modes.
    const auto appearance = QXInfo::appearanceStyles();
    QXInfo::setAppearanceMode("darkMode");
    // Resolving with keyWindow brings in that state's mix percentage of 0, and the result is
    // expected to be exactly the entry's hex colour.
    const auto dark = holder->colorForKey("qxColor", {"keyWindow"});
    QXInfo::setAppearanceMode("lightMode");
    const auto light = holder->colorForKey("qxColor", {"keyWindow"});
    // The restore stands before the assertion because a failed ASSERT leaves the test at once and
    // would leave light mode set for later tests.
    QXInfo::setAppearanceStyles(appearance);
    ASSERT_TRUE(dark && light);
    EXPECT_EQ(*dark, QXColor::fromHex("#FFFFFF").value());
    EXPECT_EQ(*light, QXColor::fromHex("#222222").value());
}

TEST(ParameterViewStyleTablesTests, PopoverSwitchTextsExactly)
{
    const MarkupDictionary on = entry("PopoverOnOffSwitch");
    EXPECT_EQ(text(on, "+"), "SwitchView");
    EXPECT_EQ(text(on, "qxValueKey"), "node.isEnabled");
    EXPECT_EQ(text(on, "qxToolTip"), "This effect is currently enabled; click to disable, causing audio not be modified");
    EXPECT_EQ(text(on, "qxOffToolTip"), "This effect is currently disabled; click to enable it");
    EXPECT_EQ(text(on, "axTitle"), "Enable effect node");
    // The space at the end belongs to the expected text; trimming it on either side makes the
    // comparison fail.
    EXPECT_EQ(text(on, "axHelp"), "When disabled this effect does not modify the audio ");
}

TEST(ParameterViewStyleTablesTests, RowsBindTheFrameworksKeys)
{
    const MarkupDictionary slider = entry("GenericAUSliderItem");
    EXPECT_TRUE(slider.find("nsClass")->isIdenticalTo(Value(QXClass("PXGenericAUParameterRow"))));
    // The reference points into the local copy named slider, so that copy has to be a variable
    // that outlives the checks on the children.
    const auto& children = *slider.find("qxChildren")->array();
    // The size is asserted before indexing, since the lines below read children 1 and 2 without a
    // bounds check of their own.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(text(*children[1].dictionary(), "qxValueKey"), "paramValue");
    EXPECT_EQ(text(*children[1].dictionary(), "axHelpKeyPath"), "axHelp");
    EXPECT_EQ(text(*children[2].dictionary(), "qxDisplayValueKey"), "readoutText");
    EXPECT_EQ(text(*children[2].dictionary(), "qxStylesKeyPath"), "readoutStyles");
    const MarkupDictionary filter = entry("GenericAUFilterField");
    EXPECT_EQ(text(filter, "qxValueKey"), "filterText");
    EXPECT_EQ(text(filter, "qxPlaceholderString"), "Search Parameters");
    EXPECT_EQ(filter.find("qxIntrinsicHeight")->doubleValue(), 28);
    const MarkupDictionary group = entry("GenericAUGroupItem");
    EXPECT_TRUE(group.find("nsClass")->isIdenticalTo(Value(QXClass("TNQXGenericAUGroupHeaderView"))));
    EXPECT_EQ(group.find("qxDefaultItemHeight")->doubleValue(), 30);
    EXPECT_EQ(group.find("qxContentIndent")->doubleValue(), 18);
}

// Each entry printed canonically against its golden file; TONARA_UPDATE_GOLDEN rewrites them after a deliberate change.
TEST(ParameterViewStyleTablesTests, EveryEntryMatchesItsGoldenDictionary)
{
    for (const auto& [key, value] : tables()) {
        SCOPED_TRACE(*key.string());
        // The added newline is part of the comparison, so each golden file ends with one.
        const std::string printed = QXMarkupPrinter::valueText(value) + "\n";
        expectTextMatchesGoldenFile(printed, std::filesystem::path(TONARA_THEME_GOLDEN_DIR) / ("style-" + *key.string() + ".txt"));
    }
}

} // namespace

TEST(ParameterViewStyleTablesTests, AGroupHeaderAnswersItsGroupsExpansionAndNoWithoutACompanionModelOrScope)
{
    auto plain = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 100, 22));
    EXPECT_FALSE(groupHeaderIsExpanded(*plain)) << "no markup companion";
    // A fresh QXView has a companion but no model yet, which is the second way to get the answer
    // no.
    auto owned = std::make_shared<QXView>(CGRectMake(0, 0, 100, 22));
    QXView& header = *owned;
    EXPECT_FALSE(groupHeaderIsExpanded(header)) << "no model";

    // This model is never registered as the root of a scope, so the header has a model but nowhere
    // to look up its expansion.
    auto group = std::make_shared<QXModelBase>();
    header.vlHelper().setModel(group);
    EXPECT_FALSE(groupHeaderIsExpanded(header)) << "a model outside any scope has no selection";

    auto root = std::make_shared<QXModelBase>();
    // Registering the scope is what turns the answer to yes; the header itself is set up just as
    // it was with the unscoped model.
    auto scope = QXScope::registerScopeForRoot(*root);
    header.vlHelper().setModel(root);
    EXPECT_TRUE(groupHeaderIsExpanded(header)) << "groups start expanded";
    // Expansion is kept in the scope under the model's uid, not in the view, so the header's
    // answer changes without touching the header.
    scope->setExpanded(root->uid(), false);
    EXPECT_FALSE(groupHeaderIsExpanded(header));
    scope->setExpanded(root->uid(), true);
    EXPECT_TRUE(groupHeaderIsExpanded(header));
    // The model is detached while root and scope are still in reach. Locals are destroyed in
    // reverse order, so both of those handles would go before the view's.
    header.vlHelper().setModel(nullptr);
}
