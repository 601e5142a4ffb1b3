// TNQXSourceRowExpansionMarkupTests: the expansion's five sections on their keys and the footer's seven items in
// order; which sections each kind of source shows; the latency warning's rule at, below and above its threshold
// and the tip listing every effect with a latency in truncated milliseconds; the shortcut list's entries (active,
// recorded, in the kinds' order) shown in plain labels; the bypassed note's press and the shortcuts toggle.
#include "TNQXSourceRowExpansionMarkup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "FocusedNotification.h"
#include "HotKeyComboArchive.h"
#include "MWHotKeyCombo.h"
#include "QXBuilderRenderer.h"
#include "QXMarkupPrinter.h"
#include "QXView.h"
#include "SourceList.h"
#include "SourceRowFaces.h"
#include "SourceRowsTesting.h"
#include "TNAppModelSource.h"
#include "TNDeviceModelSource.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNModelSource+RowMeter.h"
#include "TNPreferences.h"
#include "TNSourceRowKeys.h"

using namespace sourcerows;

namespace {

// These are AppKit's modifier flags for Option (bit 19) and Command (bit 20), in the form that the
// recorded combinations are built from.
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;

// String values come back with their quotes, which is why the expected keys in the tests are
// quoted too. A missing attribute reads as absent, so a failure shows what was wrong instead of
// following a null pointer.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

std::string subtreeText(const QXMarkupNode& node)
{
    return QXMarkupPrinter::nodeText(node);
}

// Archives Option-Command plus the given key into the bytes a TNHotkey is made from. The bytes are
// copied into a vector because the archive's data is a local that ends with this call.
std::vector<uint8_t> recorded(uint16_t keyCode)
{
    const platform::foundation::Data data = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, kOption | kCommand)).value();
    return {data.bytes().begin(), data.bytes().end()};
}

// The descriptor is the same for every effect, since the tests vary only the name, the latency and
// the enabled state. The latency is in seconds: 0.1 appears as 100 ms in the tip.
std::shared_ptr<TNEffectModel> effect(const std::string& name, double latency, bool enabled = true)
{
    auto made = TNEffectModel::makeEffect(TNEffectDescriptor(kDehumNodeUID));
    made->setName(name);
    made->latency = latency;
    made->setEnabled(enabled);
    return made;
}

// Besides the source list, two settings here outlast a test: the shortcuts preference and the
// Advanced flag. Both are saved before the test and restored after it, so the order in which tests
// run does not matter.
class RowExpansion : public ::testing::Test {
protected:
    RowExpansion()
    {
        installApplicationMarkup();
        TNInstallSourceRowKeys();
        shortcutsWere = TNPreferences::shared()->shortcutsExpanded.get();
        advancedWere = TNQXSourceRowFace::optionsAdvancedExpanded();
    }
    ~RowExpansion() override
    {
        (void)TNPreferences::shared()->shortcutsExpanded.set(shortcutsWere);
        TNQXSourceRowFace::setOptionsAdvancedExpanded(advancedWere);
        // The list is emptied before the queue is drained, so work that the removal queues runs
        // while the world, a member, still exists.
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
    }

    std::shared_ptr<TNAppModelSource> application(const std::string& name)
    {
        auto source = TNAppModelSource::create();
        source->setName(name);
        SourceList::main()->addSubModel(source);
        return source;
    }

    platform::testing::World world;
    bool shortcutsWere = false;
    bool advancedWere = false;
};

} // namespace

TEST_F(RowExpansion, TheSectionsShowOnTheirKeysAndTheFooterHoldsItsSevenItemsInOrder)
{
    const std::vector<QXMarkupNode> sections = TNQXSourceRowExpansionMarkup::sections();
    const char* const shownOn[] = {"\"expansionSampleRateVisible\"", "\"showEffectsList\"", "\"expansionEffectsVisible\"",
        "\"expansionSimpleFooterVisible\"", "\"expansionOptionsVisible\""};
    // Five is asserted before the loop, which would otherwise index past the end of a shorter
    // list.
    ASSERT_EQ(sections.size(), 5u);
    for (size_t index = 0; index < 5; ++index)
        EXPECT_EQ(keyText(sections[index], "qxShowOnKey"), shownOn[index]) << index;
    EXPECT_NE(subtreeText(sections[0]).find("expansionSampleRateDevice"), std::string::npos) << "the device's pop-up";
    EXPECT_NE(subtreeText(sections[0]).find("Sample Rate:"), std::string::npos);
    EXPECT_NE(subtreeText(sections[1]).find("\"subModels\""), std::string::npos) << "one row per effect";
    EXPECT_NE(subtreeText(sections[1]).find("deleteSelectedEffect"), std::string::npos);

    const QXMarkupNode footer = TNQXSourceRowExpansionMarkup::effectsFooterSection();
    const std::vector<QXMarkupNode>& items = footer.children;
    ASSERT_EQ(items.size(), 7u);
    const char* const marks[] = {"Add Effect", "effectsBypassed", "latencyWarningVisible", "TNQXFlexSpacerView", "Timed Mute",
        "hotkeyFooterVisible", "rowFace.optionsPresented"};
    // Each mark is looked for in the item at its own index, so two items that changed places fail
    // even though the footer still holds both.
    for (size_t index = 0; index < 7; ++index)
        EXPECT_NE(subtreeText(items[index]).find(marks[index]), std::string::npos) << marks[index];
    EXPECT_NE(subtreeText(items[4]).find("TNQXCompactExpandingSlotView"), std::string::npos) << "62 compact, 129 expanded";
    // Neither of the smaller footers may offer Add Effect. The two checks after the loop then tell
    // them apart: Timed Mute is in the simple footer and not in the options footer.
    for (const QXMarkupNode& simple : {TNQXSourceRowExpansionMarkup::simpleFooterSection(), TNQXSourceRowExpansionMarkup::optionsFooterSection()})
        EXPECT_EQ(subtreeText(simple).find("Add Effect"), std::string::npos) << "no effects footer items there";
    EXPECT_NE(subtreeText(TNQXSourceRowExpansionMarkup::simpleFooterSection()).find("Timed Mute"), std::string::npos);
    EXPECT_EQ(subtreeText(TNQXSourceRowExpansionMarkup::optionsFooterSection()).find("Timed Mute"), std::string::npos);
}

TEST_F(RowExpansion, EachKindOfSourceShowsItsFooter)
{
    struct Row {
        const char* kind;
        std::shared_ptr<TNModelSource> source;
        // An empty optional means that the row makes no claim about the effects footer, and the
        // loop then leaves that check out.
        std::optional<bool> effectsFooter;
        bool simpleFooter, optionsFooter;
    };
    // The sound-effects source's effects footer follows whether it hosts effects; the other kinds are fixed.
    const Row rows[] = {
        {"application", application("Music"), true, false, false},
        {"input", std::make_shared<TNInputDeviceModelSource>(), false, false, true},
        {"sound effects", std::make_shared<TNFXDeviceModelSource>(), std::nullopt, true, false},
        {"output", std::make_shared<TNOutputDeviceModelSource>(), std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A value that is no Boolean reads as false, just as a hidden section does.
        const auto flag = [&row](const char* key) {
            const platform::observation::AnyValue value = row.source->valueForKey(key);
            const bool* answer = value.get<bool>();
            return answer && *answer;
        };
        EXPECT_EQ(flag("expansionSimpleFooterVisible"), row.simpleFooter);
        EXPECT_EQ(flag("expansionOptionsVisible"), row.optionsFooter);
        if (row.effectsFooter) {
            EXPECT_EQ(flag("expansionEffectsVisible"), *row.effectsFooter);
        }
    }
    // Read without the helper above so that a key with no Boolean answer fails, where the helper
    // would let it pass as false.
    const platform::observation::AnyValue sampleRate = rows[0].source->valueForKey("expansionSampleRateVisible");
    ASSERT_NE(sampleRate.get<bool>(), nullptr);
    EXPECT_FALSE(*sampleRate.get<bool>()) << "an application has no sample-rate line";
}

TEST_F(RowExpansion, TheLatencyWarningCountsProcessingEffectsAboveATenthAndItsTipListsEveryLatency)
{
    struct Row {
        const char* label;
        std::vector<std::shared_ptr<TNEffectModel>> effects;
        bool bypassed;
        bool warns;
        const char* tip;
    };
    // The rule is a sum over enabled effects that must be above 0.1 s. Two of 0.06 s give 0.12 and
    // warn, though neither would alone; exactly 0.1 does not. With Off disabled only 0.0125
    // counts, so nothing warns, yet the tip lists both and cuts 12.5 ms to 12. Bypass silences the
    // warning but not the tip, and with no latency at all the tip is empty, without its heading.
    const Row rows[] = {
        {"exactly 0.1 s", {effect("EQ", 0.1)}, false, false, "Contributing Effects:\nEQ (100 ms)"},
        {"0.101 s", {effect("EQ", 0.101)}, false, true, "Contributing Effects:\nEQ (101 ms)"},
        {"two of 0.06 s", {effect("A", 0.06), effect("B", 0.06)}, false, true, "Contributing Effects:\nA (60 ms)\nB (60 ms)"},
        {"bypassed", {effect("EQ", 0.5)}, true, false, "Contributing Effects:\nEQ (500 ms)"},
        {"a disabled one listed, not counted", {effect("Off", 0.2, false), effect("On", 0.0125)}, false, false,
            "Contributing Effects:\nOff (200 ms)\nOn (12 ms)"},
        {"no latency", {effect("EQ", 0)}, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row gets a new source, so no effects or bypass state carry over from the row
        // before.
        auto source = application("Music");
        source->setEffects(row.effects);
        source->setDisableEffects(row.bypassed);
        EXPECT_EQ(latencyWarningVisible(*source), row.warns);
        EXPECT_EQ(TNQXSourceRowExpansionMarkup::contributingEffectsText(*source), row.tip);
    }
}

TEST_F(RowExpansion, TheShortcutListShowsEachActiveRecordedKeyInKindOrderInPlainLabels)
{
    auto music = application("Music");
    // Key codes 40 and 46 are K and M, which gives the "⌥ ⌘ K" and "⌥ ⌘ M" expected below. The
    // second argument is the active flag: volume down has a recorded key but is inactive, and the
    // last hotkey is active but has nothing recorded. Either lack keeps an entry out of the list.
    auto volumeUp = std::make_shared<TNHotkey>(recorded(40), true);
    auto volumeDown = std::make_shared<TNHotkey>(recorded(41), false);
    auto mute = std::make_shared<TNHotkey>(recorded(46), true);
    auto empty = std::make_shared<TNHotkey>(std::vector<uint8_t> {}, true);
    // Mute is written first and volume up last, while the expected list starts with volume up: the
    // entries follow the order of the kinds, not the order in which they were registered.
    music->setRegisteredHotkeysMap({{TNHotkeyType::toggleMute, mute}, {TNHotkeyType::volumeDown, volumeDown},
        {TNHotkeyType::volumeUp, volumeUp}});
    using Entry = TNQXSourceRowExpansionMarkup::ShortcutEntry;
    const std::vector<Entry> expected {{hotkeyTypeTitle(TNHotkeyType::volumeUp), "⌥ ⌘ K"}, {hotkeyTypeTitle(TNHotkeyType::toggleMute), "⌥ ⌘ M"}};
    EXPECT_EQ(TNQXSourceRowExpansionMarkup::shortcutEntries(*music), expected) << "the inactive one left out";
    music->setRegisteredHotkeysMap({{TNHotkeyType::volumeUp, empty}});
    EXPECT_TRUE(TNQXSourceRowExpansionMarkup::shortcutEntries(*music).empty()) << "nothing recorded";

    // No text of the list goes through style markup: a kind or key text holding "<", ">" or a closing tag shows as it is.
    const std::string button = subtreeText(TNQXSourceRowExpansionMarkup::shortcutsButton());
    EXPECT_EQ(button.find("qxUseInlineMarkup"), std::string::npos);
    EXPECT_EQ(button.find("boldWeight"), std::string::npos);

    // The step before left only the empty hotkey registered, so the two real ones are put back.
    // The preference is then turned on so that the list is open when the view is built.
    music->setRegisteredHotkeysMap({{TNHotkeyType::toggleMute, mute}, {TNHotkeyType::volumeUp, volumeUp}});
    (void)TNPreferences::shared()->shortcutsExpanded.set(true);
    const QXMarkupNode host = QXMarkupNode::frameHost(400, 24, true, {TNQXSourceRowExpansionMarkup::shortcutsButton()});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    ASSERT_TRUE(made.ok());
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    vlAttachViewsToModel(*view, music);
    world.runUntilIdle();
    std::vector<std::string> shown;
    // Collects every non-empty string shown anywhere in the tree, so the test does not depend on
    // how deeply the labels are nested.
    vlForViewAndSubviews(*view, [&shown](platform::appkit::View& each) {
        if (auto* qx = dynamic_cast<QXView*>(&each))
            if (std::optional<platform::foundation::Value> value = qx->vlViewValue(); value && value->isString() && !value->string()->empty())
                shown.push_back(*value->string());
    });
    // Title and key text are looked for as separate values, the title with a colon added, so each
    // must be the whole text of a view of its own.
    const std::vector<std::string> texts {expected[0].title + ":", expected[0].keyText, expected[1].title + ":", expected[1].keyText};
    // Each text only has to be among those shown; others, such as the button's own, may stand
    // beside them.
    for (const std::string& text : texts)
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
}

TEST_F(RowExpansion, TheBypassedNoteOpensTheOptionsWithAdvancedAndFocusesBypassAndTheToggleFlipsEveryList)
{
    auto music = application("Music");
    TNQXSourceRowFace::setOptionsAdvancedExpanded(false);
    // The notification centre is shared, so a request from an earlier test may still be there with
    // the same id. Only a higher sequence number shows that this press made a new one; with no
    // earlier request the count starts from 0.
    const int64_t before = FocusedNotification::shared()->request() ? FocusedNotification::shared()->request()->sequence : 0;
    TNQXSourceRowExpansionMarkup::showBypassOption(*music);
    EXPECT_TRUE(TNQXSourceRowFace::optionsAdvancedExpanded());
    EXPECT_TRUE(music->rowFace()->optionsPresented());
    // Asserted first because the next two lines read through the request.
    ASSERT_TRUE(FocusedNotification::shared()->request());
    EXPECT_EQ(FocusedNotification::shared()->request()->id, "FXBypass");
    EXPECT_GT(FocusedNotification::shared()->request()->sequence, before);

    (void)TNPreferences::shared()->shortcutsExpanded.set(false);
    TNQXSourceRowExpansionMarkup::toggleShortcuts(*music);
    EXPECT_TRUE(TNPreferences::shared()->shortcutsExpanded.get());
    // Radio is created only after the toggle and still reads true, so the value comes from the
    // shared preference and not from a state kept by Music.
    EXPECT_TRUE(*application("Radio")->valueForKey("hotkeysExpanded").get<bool>()) << "one setting for every row";
    // The second toggle starts from true, so both directions are covered.
    TNQXSourceRowExpansionMarkup::toggleShortcuts(*music);
    EXPECT_FALSE(TNPreferences::shared()->shortcutsExpanded.get());

    // The tip carries the source's own name, here the one given when the test made it.
    EXPECT_EQ(TNQXSourceRowExpansionMarkup::sampleRateToolTip(*music), "Set the sample rate for Music");
}
