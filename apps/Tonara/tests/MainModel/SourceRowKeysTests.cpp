// SourceRowKeysTests: the row values reach the markup by name, as bindings read them, from the one table.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MainModelTesting.h"
#include "QXKeyValue.h"
#include "SourceRowKeys.h"
#include "TNAudioVolumeSmoothing.h"
#include "TNVolumeFade.h"

using mainmodeltesting::MainModelTest;
using platform::foundation::Value;

using SourceRowKeysByName = MainModelTest;

TEST_F(SourceRowKeysByName, BindingsReadTheRowValuesOfEverySourceByTheirNames)
{
    auto music = application("Music");
    // No effects and an expanded row are what give the fixed height of 72 in the table; each
    // effect would add to it.
    music->setEffects({});
    music->setIsExpanded(true);
    struct Row {
        const char* key;
        Value expected;
    };
    const Row rows[] = {
        {"volumeHelp", Value("Set “Music” volume")},
        {"axDesc", Value("Music")},
        {"expanded", Value(true)},
        {"excludedSource", Value(false)},
        {"doubleClick", Value(true)},
        {"volumeReadoutReset", Value(false)},
        {"qxListItemHeight", Value(72.0)},
        {"isShowingAlert", Value(false)},
        {"alertTitle", Value("")},
        {"bypassEffectsKeyEquivalent", Value("⌥⌘B")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const std::optional<Value> read = QXValueForKeyPath(*music, row.key);
        // The value is dereferenced on the next line, so a key that yields nothing has to end the
        // test here.
        ASSERT_TRUE(read);
        EXPECT_TRUE(*read == row.expected) << read->description();
    }
    // An unknown key yields an absent value, which a caller can tell from a value that is merely
    // false or empty.
    EXPECT_FALSE(music->valueForKey("noSuchRowKey").isPresent());
    EXPECT_EQ(QXValueForKeyPath(*music, "uid"), std::optional<Value>(Value(music->uid()))) << "the source's own keys stay its own";
}

// Counting exactly one finds both a key that is missing, with 0, and one entered twice, with 2.
// The list is kept by hand: a new row key is covered only once it is added here too.
TEST_F(SourceRowKeysByName, EveryRowPropertyAndAlertFlagIsInTheTableOnce)
{
    const char* expected[] = {"volumeHelp", "muteHelp", "faveHelp", "boostHelp", "disclosureHelp", "stopExcludingHelp",
        "addEffectHelp", "volumeEnabled", "muteEnabled", "volumeDisabled", "muteDisabled", "volumeReadoutDimmed", "muteDimmed",
        "volumeVisible", "deviceMenuVisible", "showDisclosure", "excluded", "excludedSource", "faveVisible", "faveSlotEmpty",
        "removeExclusionVisible", "showBoost", "contentExpandedVisible", "hostsEffects", "effectsBypassed", "showEffectsList",
        "effectsOptionVisible", "expansionEffectsVisible", "expansionSimpleFooterVisible", "expansionOptionsVisible",
        "expansionSampleRateVisible", "expansionSampleRateHidden", "effectsFooterVisible", "hotkeyFooterVisible",
        "hotkeysExpandedVisible", "latencyWarningVisible", "optionsAdvancedVisible", "supportsFallbackCapture",
        "resetOptionsDisabled", "muteUsesMicrophone", "deviceConnecting", "muteVisualMuted", "muteTimerActive", "doubleClick",
        "volumeReadoutReset", "expanded", "axDesc", "volume", "volumeRangeMax", "volumeLimit", "muted", "volumeReadout",
        "volumeStyles", "volumeIdentity", "muteSpeaker", "muteMic", "muteTimerProgress", "rowBackgroundStyles", "iconImage",
        "deviceIconImage", "deviceName", "expansionSampleRateDevice", "meterStrategy", "meterStrategySummary",
        "meterDrawDisabled", "bypassEffectsKeyEquivalent", "qxListItemHeight", "showMuteWarning", "showScreenCaptureAlert",
        "showUnsupportedDeviceAlert", "showExclusiveAlert", "isShowingAlert", "alertVisible", "alertTitle", "alertState"};
    // Copied before the second install, then compared as a whole, so an added key, a lost one or a
    // changed order would all show.
    const std::vector<std::string> keys = SourceRowKeys::keys();
    for (const char* key : expected)
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key;
    TNInstallSourceRowKeys();
    EXPECT_EQ(SourceRowKeys::keys(), keys) << "a second install changes nothing";
}

// A running fade is reported through the source as the controller's own object, which gives the
// slider something to follow; before a fade and after its end there is none.
TEST_F(SourceRowKeysByName, TheSliderFollowsTheControllersFadeOnlyWhileItRuns)
{
    auto music = application("Music");
    const std::shared_ptr<VolumeController> controller = music->volumeController();
    EXPECT_EQ(music->volumeIdentity(), std::optional<VolumeIdentity>(controller->volumeIdentity()));
    EXPECT_FALSE(music->runningVolumeFade()) << "no fade recorded";
    system.world.advance(std::chrono::seconds(1));
    // The volume has to be set inside the closure, where the smoothing of 0.25 seconds applies,
    // for the controller to record a fade.
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(0.25, [&] { controller->setVolume(0.2); });
    ASSERT_TRUE(controller->volumeFade());
    EXPECT_EQ(music->runningVolumeFade(), controller->volumeFade());
    // The two steps stand on either side of the fade's end at 250 ms: 240 ms is still within it,
    // and 20 ms more make 260, which is past it.
    system.world.advance(std::chrono::milliseconds(240));
    EXPECT_TRUE(music->runningVolumeFade()) << "still running";
    system.world.advance(std::chrono::milliseconds(20));
    EXPECT_FALSE(music->runningVolumeFade()) << "over at its end";
}
