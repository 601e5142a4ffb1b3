// TNSourceOptionTextsTests: the options popover's texts for an application and each system device source, the
// menu-bar label's cut by grapheme clusters, the meter switch's and the strategy menu's writes, and the shortcut-row
// texts for row models, hot keys and other models.
#include "TNSourceOptionTexts.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXModelBase.h"
#include "SourceRowFaces.h"
#include "TNAppModelSource.h"
#include "TNDeviceModelSource.h"
#include "TNHotkey.h"

namespace {

std::shared_ptr<TNAppModelSource> application(const std::string& name)
{
    auto source = TNAppModelSource::create();
    source->setName(name);
    return source;
}

// The device's kind is chosen by the type argument, since the texts depend on the source's class.
// The name is set as well, to show where it appears and where it doesn't.
template<class Source>
std::shared_ptr<Source> device(const std::string& name)
{
    auto source = std::make_shared<Source>();
    source->setName(name);
    return source;
}

// Repeats whole pieces, so a cluster of several code points is never split by the helper itself. A
// count of 0 gives an empty string.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += piece;
    return text;
}

class SourceOptionTexts : public ::testing::Test {
protected:
    // Holds the queue on which the strategy menu's write waits, so a test can look at the source
    // before and after it runs.
    platform::testing::World world;
};

} // namespace

TEST_F(SourceOptionTexts, EachKindOfSourceIsNamedAsItsTextsSay)
{
    // `base` is the short form of the source: an application's quoted name, or a fixed word for a
    // device. The remaining columns are the whole texts expected.
    struct Row {
        const char* kind;
        std::shared_ptr<TNModelSource> source;
        const char* base;
        const char* menuBarTitle;
        const char* menuBarTip;
        const char* meterTip;
        const char* bypassTip;
    };
    // The device names "Speakers", "Microphone" and "Alerts" are missing from these columns on
    // purpose: a system device is described by its role, so the texts stay the same when another
    // device takes that role.
    const Row rows[] = {
        {"application", application("Player"), "\u201CPlayer\u201D", "Show \u201CPlayer\u201D in menu bar when active",
            "Click to show \u201CPlayer\u201D in the menu bar when active", "Click to disable meters for \u201CPlayer\u201D",
            "Click to bypass effects processing for \u201CPlayer\u201D"},
        {"output", device<TNOutputDeviceModelSource>("Speakers"), "output", "Show system output in menu bar",
            "Click to show the system's output device in the menu bar", "Click to disable meters for the system output",
            "Click to bypass effects processing for the system's default output"},
        {"input", device<TNInputDeviceModelSource>("Microphone"), "input", "Show system input in menu bar",
            "Click to show the system's input device in the menu bar", "Click to disable meters for the system input",
            "Click to bypass effects processing for the system's default input"},
        {"sound effects", device<TNFXDeviceModelSource>("Alerts"), "effects", "Show system effects in menu bar",
            "Click to show the system's effects device in the menu bar", "Click to disable meters for the system effects",
            "Click to bypass effects processing for the system's default effects"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        TNModelSource& source = *row.source;
        EXPECT_EQ(tooltipBase(source), row.base);
        EXPECT_EQ(sourceOptionsMenuBarTitle(source), row.menuBarTitle);
        // Label and title agree here because "Player" is far below the length at which the label
        // is cut.
        EXPECT_EQ(sourceOptionsMenuBarLabel(source), row.menuBarTitle);
        EXPECT_EQ(menuBarToolTip(source), row.menuBarTip);
        EXPECT_EQ(meterToolTip(source), row.meterTip);
        EXPECT_EQ(bypassToolTip(source), row.bypassTip);
        // These two texts quote the source's own name for devices too, unlike the tips above.
        EXPECT_EQ(optionsPopoverTitle(source), "\u201C" + source.name() + "\u201D Options");
        EXPECT_EQ(resetToolTip(source), "Reset \u201C" + source.name() + "\u201D to default settings");
    }
    // The tips follow the state they would change.
    auto player = application("Player");
    // Each tip offers the opposite of the present state, so all three states are turned round from
    // those in the table: shown in the menu bar, meters disabled, effects bypassed.
    player->setMenuBar(true);
    player->setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
    player->setDisableEffects(true);
    EXPECT_EQ(menuBarToolTip(*player), "Click to stop showing \u201CPlayer\u201D in the menu bar when active");
    EXPECT_EQ(meterToolTip(*player), "Click to enable meters for \u201CPlayer\u201D");
    EXPECT_EQ(bypassToolTip(*player), "Click to re-enable effects processing for \u201CPlayer\u201D");
}

TEST_F(SourceOptionTexts, AnApplicationsMenuBarLabelCutsItsNameByGraphemesAtForty)
{
    // Joined by zero-width joiners, it is read as one character but takes 18 bytes. Forty of them
    // are 200 code points and must still count as forty.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";   // one cluster of five code points
    const std::string accented = "e\u0301";                                      // e and a combining acute
    struct Row {
        const char* label;
        std::string name;
        std::string shown;
    };
    // A cut name keeps 39 clusters and adds the ellipsis, so the result is again forty long. At
    // exactly forty nothing is cut. The accented row has 82 code points in 41 clusters; counting
    // code points would keep only about half as many letters.
    const Row rows[] = {
        {"forty letters kept", repeated("a", 40), repeated("a", 40)},
        {"forty-one letters cut", repeated("a", 41), repeated("a", 39) + "\u2026"},
        {"forty emoji kept", repeated(family, 40), repeated(family, 40)},
        {"forty-one emoji cut", repeated(family, 41), repeated(family, 39) + "\u2026"},
        {"combining marks count once", repeated(accented, 41), repeated(accented, 39) + "\u2026"},
        {"a short name", "Player", "Player"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application(row.name);
        EXPECT_EQ(sourceOptionsMenuBarLabel(*source), "Show \u201C" + row.shown + "\u201D in menu bar when active");
        // The title is checked against the full name in the same row, so a cut that moved into the
        // shared wording would show up here.
        EXPECT_EQ(sourceOptionsMenuBarTitle(*source), "Show \u201C" + row.name + "\u201D in menu bar when active")
            << "the accessibility title keeps the whole name";
    }
    // Sixty letters would be cut for an application. A device's label doesn't contain the name, so
    // its length has no effect.
    auto speakers = device<TNOutputDeviceModelSource>(repeated("a", 60));
    EXPECT_EQ(sourceOptionsMenuBarLabel(*speakers), "Show system output in menu bar") << "a device source is never cut";
}

TEST_F(SourceOptionTexts, TheMeterSwitchStoresOnlyActiveOrDisabledAndTheMenuStoresItsChoiceLater)
{
    auto player = application("Player");
    EXPECT_TRUE(meterUsesToggle(*player));
    // A switch has two positions and can't offer a third strategy, so the input isn't given one.
    EXPECT_FALSE(meterUsesToggle(*device<TNInputDeviceModelSource>("Microphone"))) << "the input offers the passive strategy";

    // `enabled` is what the switch shows. Passive and enforced both count as on, although the
    // switch can't store either of them, and enforced shares the title "Active".
    const struct {
        TNMeterActivationStrategy stored;
        bool enabled;
        const char* title;
    } strategies[] = {
        {TNMeterActivationStrategy::disabled, false, "Disabled"},
        {TNMeterActivationStrategy::passive, true, "Passive"},
        {TNMeterActivationStrategy::alwaysActive, true, "Active"},
        {TNMeterActivationStrategy::enforcedActive, true, "Active"},
    };
    for (const auto& row : strategies) {
        SCOPED_TRACE(row.title);
        player->setMeterActivationStrategy(row.stored);
        EXPECT_EQ(meteringEnabledForOptions(*player), row.enabled);
        EXPECT_EQ(meterStrategyTitle(row.stored), row.title);
        // On and off are written from each stored strategy in turn. Switching on replaces passive
        // or enforced with always active, so the earlier finer choice is not kept.
        setMeteringEnabledForOptions(*player, true);
        EXPECT_EQ(player->meterActivationStrategy(), TNMeterActivationStrategy::alwaysActive);
        setMeteringEnabledForOptions(*player, false);
        EXPECT_EQ(player->meterActivationStrategy(), TNMeterActivationStrategy::disabled);
    }

    // The loop has left the player disabled, which makes the delay visible: the strategy must
    // still be disabled right after the call and passive once the queue has run.
    setMeterStrategyFromMenu(player, TNMeterActivationStrategy::passive);
    EXPECT_EQ(player->meterActivationStrategy(), TNMeterActivationStrategy::disabled) << "the menu's task has not run yet";
    world.runUntilIdle();
    EXPECT_EQ(player->meterActivationStrategy(), TNMeterActivationStrategy::passive);

    auto gone = application("Gone");
    setMeterStrategyFromMenu(gone, TNMeterActivationStrategy::disabled);
    // The test gives up its reference while the write is still queued, so the task has to cope
    // with a source that may no longer exist. There is nothing left to compare; getting through
    // the run is the check.
    gone.reset();
    world.runUntilIdle();   // a source gone meanwhile is left alone
}

// The title adds a colon, the label adds "shortcut", and the help quotes the title in lower case.
TEST_F(SourceOptionTexts, ShortcutRowTextsNameTheHotKeysKindForRowsAndHotKeysOnly)
{
    struct Row {
        TNHotkeyType type;
        const char* title;
        const char* help;
    };
    // The help column shows that lower case applies to the whole title, names included: "Show
    // Tonara" becomes "show tonara".
    const Row rows[] = {
        {TNHotkeyType::volumeUp, "Volume Up", "Click to record \u201Cvolume up\u201D shortcut"},
        {TNHotkeyType::toggleMute, "Toggle Mute", "Click to record \u201Ctoggle mute\u201D shortcut"},
        {TNHotkeyType::toggleFX, "Bypass Effects", "Click to record \u201Cbypass effects\u201D shortcut"},
        {TNHotkeyType::bringTonaraForward, "Show Tonara", "Click to record \u201Cshow tonara\u201D shortcut"},
        {TNHotkeyType::setAsSystemEffects, "Set as System Effects", "Click to record \u201Cset as system effects\u201D shortcut"},
        {TNHotkeyType::loadQuickConfig, "Load Vedid Uvazod", "Click to record \u201Cload vedid uvazod\u201D shortcut"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        auto hotkey = std::make_shared<TNHotkey>();
        hotkey->identifier = TNHotkeyIdentifier::model("uuid", row.type);
        auto rowModel = std::make_shared<TNQXSourceHotkeyRowModel>(hotkey);
        // A row model wraps the hot key, and both are passed as the common base type. The same
        // three texts must come out, so a view can hand over whichever it has.
        for (const std::shared_ptr<QXModelBase>& model : {std::shared_ptr<QXModelBase>(rowModel), std::shared_ptr<QXModelBase>(hotkey)}) {
            EXPECT_EQ(sourceHotkeyTitle(model), std::string(row.title) + ":");
            EXPECT_EQ(sourceHotkeyLabel(model), std::string(row.title) + " shortcut");
            EXPECT_EQ(sourceHotkeyHelp(model), row.help);
        }
    }
    // A source is a model but no hot key, and null is no model at all. Both give empty texts
    // instead of a failure.
    auto other = application("Player");
    EXPECT_EQ(sourceHotkeyTitle(other), "");
    EXPECT_EQ(sourceHotkeyLabel(other), "");
    EXPECT_EQ(sourceHotkeyHelp(nullptr), "");
}
