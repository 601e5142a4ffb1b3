// The generic Audio Unit editor's items: names, groups, formatters, pop-up choices, widths, the tree and the filter.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "AudioUnitEditorTestSupport.h"
#include "PXAudioUnitNode.h"
#include "PXGenericAUItems.h"
#include "PXGenericAUListRules.h"
#include "QXModelFilter.h"
#include "PXGenericAUTyping.h"
#include "PXTypedEntryFace.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXScope.h"
#include "QXSliderView.h"
#include "platform/AppKit/Sound.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using platform::audiotoolbox::ComponentRecord;
using platform::audiotoolbox::ParameterDescription;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

using namespace generic_au_testing;

// The display format starts with "% ", which puts a blank where a minus would stand, so positive
// and negative readouts line up. The spoken format leaves that blank out and spells the unit as a
// word.
TEST(GenericAUFormats, DisplayAndSpokenFormatsByUnit)
{
    struct Case {
        AudioUnitParameterUnit unit;
        const char* display;
        const char* spoken;
    };
    const Case cases[] = {
        {13, "% .2f dB", "%.2f decibels"},
        {3, "% .0f%%", "%.0f percent"},   // No blank before the sign, and the sign doubled.
        {16, "% .0f%%", "%.0f percent"},
        {4, "% .2f Seconds", "%.2f seconds"},
        {8, "% .0f Hertz", "%.0f hertz"},
        {10, "% .1f Semi Tones", "%.1f semitones"},
        {11, "% .0f MIDI Note #", "%.0f MIDI note"},
        {18, "% .1f L/R", "%.1f pan"},
        {21, "% .2f", "%.2f octaves"},
        {25, "% .2f", "%.2f to 1"},
        {27, "% .2f", "%.2f MIDI controller"},
        {0, "% .2f", "%.2f"},
        {7, "% .2f", "%.2f"},
    };
    // Neither lookup gets a custom unit name here, so the results depend on the unit number alone.
    for (const auto& c : cases) {
        EXPECT_EQ(PXGenericAUItems::formatForUnit(c.unit, false, std::nullopt), c.display) << c.unit;
        EXPECT_EQ(PXGenericAUItems::formatForUnit(c.unit, true, std::nullopt), c.spoken) << c.unit;
    }
    // A custom unit is spoken in its own word, any "%" in it doubled; it shows none.
    EXPECT_EQ(PXGenericAUItems::formatForUnit(26, true, std::string("furlongs")), "%.2f furlongs");
    // The result is itself a format string, so a single "%" from the unit's own name would be read
    // as the start of another conversion.
    EXPECT_EQ(PXGenericAUItems::formatForUnit(26, true, std::string("% wet")), "%.2f %% wet");
    EXPECT_EQ(PXGenericAUItems::formatForUnit(26, false, std::string("furlongs")), "% .2f");
    EXPECT_EQ(PXGenericAUItems::formatForUnit(26, true, std::nullopt), "%.2f");

    AudioUnitParameterInfo info;
    info.unit = 13;
    info.minValue = -96;
    info.maxValue = 24;
    const auto display = PXGenericAUItems::formatterForParamInfo(info, false);
    EXPECT_EQ(display->stringForDouble(12), " 12.00 dB");
    // The minus takes the place of the blank in " 12.00 dB".
    EXPECT_EQ(display->stringForDouble(-6.5), "-6.50 dB");
    EXPECT_EQ(display->minimum(), -96);
    EXPECT_EQ(display->maximum(), 24);
    info.unit = 3;
    // The doubled sign in the format comes out as one, after the same leading blank.
    EXPECT_EQ(PXGenericAUItems::formatterForParamInfo(info, false)->stringForDouble(50), " 50%");
}

// The name string is used only if it is both flagged and present; otherwise the C name is, and
// "parameter" stands in for one that is empty, unterminated or not UTF-8.
TEST(GenericAUNames, NameStringThenTheCNameWithinItsBytes)
{
    Value nameString("From the string");
    struct Case {
        const char* what;
        std::string cName;
        bool terminated;
        UInt32 flags;
        Value* string;
        const char* expected;
    };
    // A null expectation means that the C name itself must come back, here all 51 characters.
    const Case cases[] = {
        {"the string when flagged and present", "C name", true, kAudioUnitParameterFlag_HasCFNameString, &nameString, "From the string"},
        {"flagged without a string", "C name", true, kAudioUnitParameterFlag_HasCFNameString, nullptr, "C name"},
        {"a string not flagged", "C name", true, 0, &nameString, "C name"},
        {"an empty C name", "", true, 0, nullptr, "parameter"},
        {"52 bytes without a terminator", std::string(52, 'N'), false, 0, nullptr, "parameter"},
        {"51 bytes and the terminator", std::string(51, 'N'), true, 0, nullptr, nullptr},
        {"not UTF-8", "\xff\xfe", true, 0, nullptr, "parameter"},
    };
    for (const auto& c : cases) {
        AudioUnitParameterInfo info;
        std::memcpy(info.name, c.cName.data(), c.cName.size());
        // The name field holds 52 bytes. With 52 characters there is no room for a terminator, and
        // writing one would go past the array; with 51 it lands in the last byte.
        if (c.terminated)
            info.name[c.cName.size()] = 0;
        info.flags = c.flags;
        info.cfNameString = c.string;
        EXPECT_EQ(PXGenericAUItems::nameForParamInfo(info), c.expected ? std::string(c.expected) : c.cName) << c.what;
    }

    // The group's name is cut only if a blank follows it and text remains after that.
    EXPECT_EQ(PXGenericAUItems::nameInGroup("Band 1 Gain", std::string("Band 1")), "Gain");
    EXPECT_EQ(PXGenericAUItems::nameInGroup("Band 1", std::string("Band 1")), "Band 1");
    // Cutting "Band 1 " would leave an empty label, so the name stays whole.
    EXPECT_EQ(PXGenericAUItems::nameInGroup("Band 1 ", std::string("Band 1")), "Band 1 ");
    // "Band 10" begins with "Band 1", but the next character is "0" and not a blank, so it is not
    // that group's prefix.
    EXPECT_EQ(PXGenericAUItems::nameInGroup("Band 10 Gain", std::string("Band 1")), "Band 10 Gain");
    EXPECT_EQ(PXGenericAUItems::nameInGroup("Band 1 Gain", std::nullopt), "Band 1 Gain");
}

// A group name shared by all the listed ids would add a header that separates nothing, so the
// result is empty.
TEST(GenericAUGroups, OneGroupOverEveryParameterGroupsNothing)
{
    using Groups = std::map<uint32_t, std::string>;
    EXPECT_EQ(PXGenericAUItems::groupNames({}, {1, 2}), Groups());
    EXPECT_EQ(PXGenericAUItems::groupNames({{1, "All"}, {2, "All"}}, {1, 2}), Groups());
    // Id 2 has no group, so "All" still tells the two apart and is kept.
    EXPECT_EQ(PXGenericAUItems::groupNames({{1, "All"}}, {1, 2}), (Groups {{1, "All"}}));
    EXPECT_EQ(PXGenericAUItems::groupNames({{1, "A"}, {2, "B"}}, {1, 2}), (Groups {{1, "A"}, {2, "B"}}));
}

TEST(GenericAUPopup, ChoicesFromTheValueStringsThenNumbersAndBounded)
{
    // Joins title and represented value, such as "High=1", so that one comparison covers both.
    auto titles = [](const std::vector<std::shared_ptr<QXMenuItem>>& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item->title() + "=" + std::to_string(int64_t(*item->representedObject().doubleValue())));
        return out;
    };
    using Titles = std::vector<std::string>;
    // The strings name the first two values; 2 and 3 lie past their end and are titled by number.
    EXPECT_EQ(titles(PXGenericAUItems::popupItems(std::vector<std::string> {"Low", "High"}, 0, 3)),
        (Titles {"Low=0", "High=1", "2=2", "3=3"}));
    // Bounds lose their fraction towards zero: -1.7 becomes -1 and 1.5 becomes 1, which leaves
    // three choices.
    EXPECT_EQ(titles(PXGenericAUItems::popupItems(std::nullopt, -1.7, 1.5)), (Titles {"-1=-1", "0=0", "1=1"}));
    // A minimum above the maximum, or one that is not a number, gives an empty menu.
    EXPECT_EQ(titles(PXGenericAUItems::popupItems(std::nullopt, 2, 1)), Titles());
    EXPECT_EQ(titles(PXGenericAUItems::popupItems(std::nullopt, NAN, 3)), Titles());

    // A range of billions made the menu hang, and a maximum at the largest integer wrapped the count around.
    const auto huge = PXGenericAUItems::popupItems(std::nullopt, 0, double(INT_MAX));
    // Asserted, because back() on an empty list below would be undefined.
    ASSERT_EQ(huge.size(), PXGenericAUItems::kMaxPopupItems);
    // Counting starts at 0, so the last title is one less than the number of items.
    EXPECT_EQ(huge.back()->title(), std::to_string(PXGenericAUItems::kMaxPopupItems - 1));
    // Minimum and maximum are both the largest int, which is still one valid choice.
    const auto top = PXGenericAUItems::popupItems(std::nullopt, double(INT_MAX), double(INT_MAX));
    EXPECT_EQ(titles(top), (Titles {"2147483647=2147483647"}));
    // There is no first value to count from at minus infinity, so no items are made, while an
    // infinite maximum below is merely capped.
    EXPECT_EQ(PXGenericAUItems::popupItems(std::nullopt, -INFINITY, INFINITY).size(), 0u);
    EXPECT_EQ(PXGenericAUItems::popupItems(std::nullopt, 0, INFINITY).size(), PXGenericAUItems::kMaxPopupItems);
}

// The filter is split at blanks and tabs, and each piece must start a word of the text, in any
// order. With no pieces everything matches. Punctuation separates words, so "2" finds "Band-2
// Gain".
TEST(GenericAUFilter, EveryPieceBeginsSomeWord)
{
    struct Case {
        const char* text;
        const char* filter;
        bool matches;
    };
    const Case cases[] = {
        {"Delay Feedback", "", true},
        {"Delay Feedback", "   ", true},
        {"Delay Feedback", "fee", true},
        {"Delay Feedback", "back", false},   // Inside a word, not at its start.
        {"Delay Feedback", "del fe", true},
        {"Delay Feedback", "fe\tdel", true},
        {"Delay Feedback", "del gain", false},
        {"Filter Résonance", "reso", true},   // Diacritics and case fold away.
        {"FILTER", "ｆｉｌ", true},           // So does width.
        {"Band-2 Gain", "2", true},
        {"...", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PXGenericAUItems::textMatchesFilter(c.text, c.filter), c.matches) << c.text << " / " << c.filter;
}

// Builds the list for the three-group unit and checks it from the outside in: rows and groups,
// labels within a group, the kind of row, and the initial expansion.
TEST_F(GenericAUItemsTest, RowsGroupsLabelsAndTheFirstGroupOpen)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = itemsOf(node);
    ASSERT_TRUE(list);

    // The read-only meter has no row; ungrouped items come first, then the groups as they first appear.
    ASSERT_EQ(list->items.size(), 12u);
    EXPECT_EQ(namesBelow(*list->root), (std::vector<std::string> {"Mix:", "[Filter]", "[Delay]", "[Output]"}));
    // Index 0 is the ungrouped "Mix", so the groups start at 1.
    auto filter = std::dynamic_pointer_cast<PXGenericAUGroup>(list->root->subModels()[1]);
    auto delay = std::dynamic_pointer_cast<PXGenericAUGroup>(list->root->subModels()[2]);
    // The group's prefix is cut from each label, but a name that is only the group's stays whole.
    EXPECT_EQ(namesBelow(*filter), (std::vector<std::string> {"Cutoff:", "Filter:", "Mode:", "Drive:"}));
    // "Width" was declared after the Output parameters and still joins Delay, in the order of
    // declaration.
    EXPECT_EQ(namesBelow(*delay), (std::vector<std::string> {"Time:", "Feedback:", "Sync:", "Width:"}));
    // The node's uid in front keeps equal group names of different nodes apart. The same string is
    // the key under which expansion is saved.
    EXPECT_EQ(filter->uid(), node->uid() + "/Filter");
    EXPECT_EQ(filter->title(), "<disclosure/> Filter");

    std::map<std::string, std::string> rows;
    for (const auto& item : list->items)
        rows[item->axTitle()] = item->rowKey;
    // The lookup adds an empty string for a missing title, so a missing row shows up as a failed
    // comparison. The spoken titles have no colon, unlike the labels.
    EXPECT_EQ(rows["Mix"], "GenericAUSliderItem");
    EXPECT_EQ(rows["Mode"], "GenericAUPopupMenuItem");
    EXPECT_EQ(rows["Sync"], "GenericAUSwitchItem");
    EXPECT_TRUE(list->hasSlider && list->hasSwitch && list->hasPopup);

    // A unit range of two billion still makes a bounded menu.
    auto slot = std::find_if(list->items.begin(), list->items.end(), [](const auto& item) { return item->paramID == 21; });
    // The iterator is dereferenced next, so a missing parameter has to stop the test here.
    ASSERT_NE(slot, list->items.end());
    EXPECT_EQ((*slot)->menuItems.size(), PXGenericAUItems::kMaxPopupItems);

    // Only the first group shows its items at first.
    auto scope = QXScope::scopeForModel(*list->root);
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->isExpanded(filter->uid()));
    EXPECT_FALSE(scope->isExpanded(delay->uid()));
    EXPECT_EQ(filter->axTitle(), "Filter, expanded");
    EXPECT_EQ(delay->axTitle(), "Delay, collapsed");
}

// Widths are worked out with eight points a character, so the expected numbers can be followed by
// hand.
TEST_F(GenericAUItemsTest, WidthsFromTheLongestTextsWithTheirFloors)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = itemsOf(node);
    ASSERT_TRUE(list);
    // "Feedback:" is the longest label (9 characters); of the readouts at the minimums, maximums and
    // defaults, " 20000 Hertz" (12 characters) is the widest.
    EXPECT_EQ(list->labelWidth, 72);
    // 12 characters of 8 points, counting the leading blank of the display format.
    EXPECT_EQ(list->readoutWidth, 96);
    // 285 points for the slider row's fixed part, plus label and readout: 453.
    EXPECT_EQ(list->contentWidth, 285 + 72 + 96);
    EXPECT_EQ(list->groupIndent, 20);
    // The group indent of 20 is added once, which makes the block 473 wide, and the margin below
    // brings the natural width to 493.
    EXPECT_EQ(list->blockWidth, 285 + 72 + 96 + 20);
    EXPECT_EQ(list->naturalWidth, list->blockWidth + 20);
    for (const auto& item : list->items) {
        EXPECT_EQ(item->labelWidth, 72);
        EXPECT_EQ(item->blockWidth, list->blockWidth);
        // Grouped rows are moved in by the indent while the block width is the same for all, so
        // grouped and ungrouped rows share one block.
        EXPECT_EQ(item->indent, item->group() ? 20 : 0) << item->name;
    }

    // Two switches and short labels: the floors of 40 and of 300 hold.
    auto switches = loadedNode("aufx.TnTs.swch");
    ASSERT_TRUE(switches);
    auto small = itemsOf(switches);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->labelWidth, 56);   // "Bypass:"
    // There is no slider readout to measure, so this is the floor.
    EXPECT_EQ(small->readoutWidth, 40);
    // With switches alone the fixed part is 48 and the readout width is not added: 104 in all, far
    // below the floor of 300 for the natural width.
    EXPECT_EQ(small->contentWidth, 48 + 56);
    EXPECT_EQ(small->groupIndent, 0);
    EXPECT_EQ(small->naturalWidth, 300);
}

// Both parameters name the group "All", so they are listed directly below the root, without
// brackets or indent.
TEST_F(GenericAUItemsTest, OneGroupOverEverythingShowsNoHeader)
{
    auto node = loadedNode("aufx.TnTs.oneg");
    ASSERT_TRUE(node);
    auto list = itemsOf(node);
    ASSERT_TRUE(list);
    EXPECT_EQ(namesBelow(*list->root), (std::vector<std::string> {"Gain:", "Trim:"}));
    EXPECT_EQ(list->groupIndent, 0);
}

TEST_F(GenericAUItemsTest, SavedExpansionIsRestored)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    // Has to be set before the items are built, because building is what restores it. The keys are
    // the groups' uids.
    node->setGenericGroupExpansion(Value(Dictionary {{node->uid() + "/Delay", Value(true)}}));
    auto list = itemsOf(node);
    ASSERT_TRUE(list);
    auto scope = QXScope::scopeForModel(*list->root);
    ASSERT_TRUE(scope);
    // Filter is absent from the saved dictionary and therefore closed: a saved state replaces the
    // rule that the first group starts open.
    EXPECT_FALSE(scope->isExpanded(node->uid() + "/Filter"));
    EXPECT_TRUE(scope->isExpanded(node->uid() + "/Delay"));
}

TEST_F(GenericAUItemsTest, ItemsReadAndWriteTheNodesValues)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = itemsOf(node);
    ASSERT_TRUE(list);
    auto find = [&](uint32_t id) {
        // The result is dereferenced unchecked, so the id must belong to a row; 17, the meter, has
        // none.
        return *std::find_if(list->items.begin(), list->items.end(), [&](const auto& item) { return item->paramID == id; });
    };
    auto gain = find(15);
    EXPECT_EQ(gain->readoutText(), " 0.00 dB");
    // The spoken value has no leading blank, since it comes from the other of the two formats.
    EXPECT_EQ(gain->axValue(), "0.00 decibels");
    EXPECT_EQ(gain->axHelp(), "Range -96.00 decibels to 24.00 decibels");

    int told = 0;
    gain->valueChanged = [&](PXGenericAUParameter&) { ++told; };
    gain->setParamValue(-12);
    // The callback has run by the time the setter returns, and once for one change.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(gain->paramValue(), -12);
    // The write went through to the node's audio unit and is not just kept in the item.
    EXPECT_EQ(node->auInstance()->valueForParameter(15), -12);
    EXPECT_EQ(gain->readoutText(), "-12.00 dB");

    // A value set while typing wins: the entry is dropped, and the readout is the value's again.
    auto face = std::make_shared<PXTypedEntryFace>();
    gain->setTypingFace(face);
    face->setTextViewValue("3");
    // Text being typed is shown with the parameter's own format, so "3" reads as " 3.00 dB"
    // although the value is still -12.
    EXPECT_EQ(gain->readoutText(), " 3.00 dB");
    // Italic marks a number that is not applied yet; the styles are empty again once the entry is
    // gone.
    EXPECT_EQ(gain->readoutStyles().front(), "italic");
    gain->setParamValue(6);
    EXPECT_EQ(gain->typingFace(), nullptr);
    EXPECT_EQ(gain->readoutText(), " 6.00 dB");
    EXPECT_TRUE(gain->readoutStyles().empty());

    // A pop-up is spoken by its choice's title.
    auto mode = find(20);
    // The default of 1 picks the second value string.
    EXPECT_EQ(mode->axValue(), "High pass");
    // A pop-up has neither a numeric range to speak nor a readout beside it.
    EXPECT_EQ(mode->axHelp(), std::nullopt);
    EXPECT_EQ(mode->readoutText(), std::nullopt);

    // The filter searches the group's name with the label.
    EXPECT_TRUE(find(13)->matchesFilterText("del fee"));
    // "Mix" belongs to no group, so there is no "Delay" to match against.
    EXPECT_FALSE(find(1)->matchesFilterText("del"));
}

// Filtering opens groups to show their matches. Saving in that state would store the filter's
// doing as if the user had chosen it, so it must be held back until the filter is cleared.
TEST_F(GenericAUItemsTest, TheFilterShowsMatchesWithTheirGroupAndExpansionIsSavedOnlyUnfiltered)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = itemsOf(node);
    ASSERT_TRUE(list && list->filter);
    auto scope = QXScope::scopeForModel(*list->root);
    // Opened before filtering, as the user would, so there is a choice to find again at the end.
    scope->setExpanded(node->uid() + "/Delay", true);

    list->filter->setFilterText("del fee");
    std::vector<std::string> shown;
    // The matches come as one flat list, a group followed by its matching items, which is why both
    // kinds are handled here.
    for (const auto& model : list->filter->matchingModels()) {
        if (auto item = std::dynamic_pointer_cast<PXGenericAUParameter>(model))
            shown.push_back(item->name);
        else if (auto group = std::dynamic_pointer_cast<PXGenericAUGroup>(model))
            shown.push_back("[" + group->name() + "]");
    }
    EXPECT_EQ(shown, (std::vector<std::string> {"[Delay]", "Feedback:"}));
    PXGenericAUListRules::saveExpansionIfUnfiltered(*list->filter, *node);
    EXPECT_EQ(node->genericGroupExpansion().count(), 0u) << "what a filter opened is not the user's choice";

    list->filter->clearFilterText();
    PXGenericAUListRules::saveExpansionIfUnfiltered(*list->filter, *node);
    const Value& saved = node->genericGroupExpansion();
    // find() gives a null pointer for a missing key, so it is asserted before being dereferenced
    // below.
    ASSERT_TRUE(saved.find(std::string_view(node->uid() + "/Delay")));
    EXPECT_EQ(*saved.find(std::string_view(node->uid() + "/Delay")), Value(true));
    ASSERT_TRUE(saved.find(std::string_view(node->uid() + "/Filter")));
    // Filter was never touched: it is saved as open because the first group starts that way, and
    // the filtering in between did not close it.
    EXPECT_EQ(*saved.find(std::string_view(node->uid() + "/Filter")), Value(true));
}

// A slider of an item's row, bound to the item as the row's markup binds it, and keys typed into it.
class GenericAUTypingTest : public GenericAUItemsTest {
protected:
    // An assertion that fails here ends SetUp, and the test body is then not run, so the tests can
    // use the node, list and slider unchecked.
    void SetUp() override
    {
        GenericAUItemsTest::SetUp();
        node = loadedNode("aufx.TnTs.gnrc");
        ASSERT_TRUE(node);
        list = itemsOf(node);
        ASSERT_TRUE(list);
        gain = item(15);
        bind(gain);
    }

    std::shared_ptr<PXGenericAUParameter> item(uint32_t id)
    {
        // The id must have a row, as the iterator is dereferenced unchecked.
        return *std::find_if(list->items.begin(), list->items.end(), [&](const auto& each) { return each->paramID == id; });
    }
    // Types go to `target` through a slider of its range from now on.
    void bind(const std::shared_ptr<PXGenericAUParameter>& target)
    {
        // type() reads this member, so after binding another item the keys go to that one, and
        // "gain" no longer means parameter 15.
        gain = target;
        // The slider gets the item's own bounds and "paramValue" as the key through which it is
        // tied to the item.
        Dictionary keys {{"nsClass", Value(QXClass("QXSliderView"))}, {"qxValueKey", "paramValue"},
            {"qxRangeMin", double(target->minValue)}, {"qxRangeMax", double(target->maxValue)}};
        auto made = vlObjectFromInfo<QXSliderView>(QXInfo::infoWithDictionary(Value(keys)), "QXView");
        ASSERT_TRUE(made.ok());
        slider = made.value();
        // Attached last, as the slider has to exist with its key and range before the item's value
        // can reach it.
        vlAttachViewsToModel(*slider, target);
    }

    // Sets the characters both with and without modifiers, so a test does not depend on which of
    // them the typing code reads.
    static platform::appkit::Event key(uint16_t code, const char* characters, platform::appkit::EventModifierFlags flags = 0)
    {
        platform::appkit::Event event {};
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        event.modifierFlags = flags;
        return event;
    }
    // Letters, signs and the point all use key code 18 here, so what sets them apart is their text
    // and not the key.
    static platform::appkit::Event digit(const char* text) { return key(18, text); }

    // Types each key the row claims, as the row does; the outcomes of the last.
    PXGenericAUTyping::Outcome type(std::initializer_list<platform::appkit::Event> keys)
    {
        PXGenericAUTyping::Outcome last;
        for (const auto& event : keys) {
            // A key that is not claimed fails the test but is still handled, so the rest of the
            // sequence runs.
            EXPECT_TRUE(PXGenericAUTyping::claimsTypedKey(event, slider.get(), *gain)) << event.charactersIgnoringModifiers;
            // Outcomes of earlier keys are overwritten; a test that cares about one of those has
            // to end its sequence there.
            last = PXGenericAUTyping::handleKey(event, *gain, slider);
        }
        return last;
    }

    std::shared_ptr<PXAudioUnitNode> node;
    std::optional<PXGenericAUItems> list;
    std::shared_ptr<PXGenericAUParameter> gain;
    std::shared_ptr<QXSliderView> slider;
};

// Characters that can be part of a number start an entry, whereas Return, Enter, Escape and Delete
// are claimed just while one is open, so that otherwise they keep their usual meaning. Command and
// Control leave a digit unclaimed; Shift does not.
TEST_F(GenericAUTypingTest, OnlyEntryKeysOfAFocusedSliderAreClaimed)
{
    using namespace platform::appkit;
    struct Case {
        const char* what;
        Event event;
        bool focused;
        bool typing;
        bool claimed;
    };
    const Case cases[] = {
        {"a digit", digit("7"), true, false, true},
        {"a sign", digit("-"), true, false, true},
        {"the point", digit("."), true, false, true},
        {"a letter", digit("a"), true, false, false},
        {"two characters", digit("12"), true, false, false},
        {"a digit with Command", key(18, "1", kEventModifierFlagCommand), true, false, false},
        {"a digit with Control", key(18, "1", kEventModifierFlagControl), true, false, false},
        {"a digit with Shift", key(18, "1", kEventModifierFlagShift), true, false, true},
        {"a digit without the focus (or locked)", digit("7"), false, false, false},
        {"Return without an entry", key(36, "\r"), true, false, false},
        {"Return in an entry", key(36, "\r"), true, true, true},
        {"Enter in an entry", key(76, "\x03"), true, true, true},
        {"Escape without an entry", key(53, "\x1b"), true, false, false},
        {"Escape in an entry", key(53, "\x1b"), true, true, true},
        {"Delete in an entry", key(51, "\x7f"), true, true, true},
        {"forward Delete in an entry", key(117, "\x7f"), true, true, true},
        {"Return in an entry without the focus", key(36, "\r"), false, true, false},
    };
    for (const auto& c : cases) {
        // A new face, or none, for each case, so no case inherits the entry of the one before.
        gain->setTypingFace(c.typing ? std::make_shared<PXTypedEntryFace>() : nullptr);
        // A null slider stands for a row whose slider doesn't have the focus.
        EXPECT_EQ(PXGenericAUTyping::claimsTypedKey(c.event, c.focused ? slider.get() : nullptr, *gain), c.claimed) << c.what;
    }
    gain->setTypingFace(nullptr);
}

// The typed text lives in the face until Return hands it to the audio unit; Escape throws it away
// and leaves the value alone.
TEST_F(GenericAUTypingTest, ReturnAppliesTheTypedNumberEscapeDropsIt)
{
    ChangeCounter changes;
    gain->addChangeObserver(changes);
    // The outcome is that of the last key, "5", which extends the text but changes no value.
    EXPECT_FALSE(type({digit("2"), digit("."), digit("5")}).valueChanged);
    ASSERT_TRUE(gain->typingFace());
    EXPECT_EQ(gain->typingFace()->textViewValue(), "2.5");
    EXPECT_EQ(gain->readoutText(), " 2.50 dB");
    // At least one change for each of the three keys, so that the readout follows the typing.
    EXPECT_GE(changes.changes, 3);
    EXPECT_EQ(node->auInstance()->valueForParameter(15), 0) << "nothing is applied before Return";

    EXPECT_TRUE(type({key(36, "\r")}).valueChanged);
    EXPECT_EQ(gain->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(15), 2.5f);

    // 9 lies within the range and would have been applied by Return, so the 2.5 still found below
    // is due to Escape.
    type({digit("9"), key(53, "\x1b")});
    EXPECT_EQ(gain->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(15), 2.5f);
    // The counter is a local and goes away before the item does, so it must be taken off the item
    // first.
    gain->removeObserver(changes);
}

// "12" becomes "1", and deleting that last character closes the entry instead of leaving it empty.
// No value is applied on the way.
TEST_F(GenericAUTypingTest, DeleteDropsTheLastCharacterThenTheEntry)
{
    type({digit("1"), digit("2"), key(51, "\x7f")});
    ASSERT_TRUE(gain->typingFace());
    EXPECT_EQ(gain->typingFace()->textViewValue(), "1");
    type({key(51, "\x7f")});
    EXPECT_EQ(gain->typingFace(), nullptr);
    EXPECT_EQ(node->auInstance()->valueForParameter(15), 0);
}

TEST_F(GenericAUTypingTest, ARefusedKeyBeepsAndAnEmptyEntryEnds)
{
    // 24 is the maximum: a third digit can only move further away.
    const size_t beeps = platform::appkit::Sound::beepCount();
    // "24" is exactly the maximum and so still accepted.
    EXPECT_FALSE(type({digit("2"), digit("4")}).beep);
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps);
    // "240" would be out of range. The key is refused, and the beep appears both in the outcome
    // and in the count of sounds played.
    EXPECT_TRUE(type({digit("0")}).beep);
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps + 1);
    ASSERT_TRUE(gain->typingFace());
    // Refusing a key leaves the text typed so far in place, so the user can go on from "24".
    EXPECT_EQ(gain->typingFace()->textViewValue(), "24");
    // Ends the open entry before the keys are bound to another item.
    type({key(53, "\x1b")});

    // Refused as the first character (no number from 5 up reaches the pan's -1 to 1), the entry is not kept.
    bind(item(16));
    EXPECT_TRUE(type({digit("5")}).beep);
    EXPECT_EQ(gain->typingFace(), nullptr);
}

// Ending an entry without Return or Escape keeps what was typed if it is a number, and drops it
// otherwise.
TEST_F(GenericAUTypingTest, EndingTheEntryAppliesOnlyACompleteNumber)
{
    type({digit("6")});
    PXGenericAUTyping::endTyping(*gain);
    EXPECT_EQ(gain->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(15), 6);

    // A lone minus may begin an entry, but it is no number yet.
    type({digit("-")});
    PXGenericAUTyping::endTyping(*gain);
    EXPECT_EQ(gain->typingFace(), nullptr);
    // Still the 6 from before: the incomplete entry was dropped and not read as zero.
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(15), 6);
}

} // namespace
