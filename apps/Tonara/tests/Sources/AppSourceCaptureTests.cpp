// AppSourceCaptureTests: on which devices an application's audio is captured, with which references, and the output
// device a record of the application brings back, on a simulated audio system.
#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"
#include "DeviceSelectionController.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "SourceOptionsRegistry.h"
#include "MWApplicationReference+TNAudioCapture.h"
#include "TNAppModelSource.h"
#include "SimulatedDevices.h"

namespace {

// Path and bundle identifier both come from the one string, so two calls with the same identifier
// describe the same application. No custom name is given.
MWApplicationReferencePtr bundled(const std::string& bundleID)
{
    return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + bundleID + ".app"), bundleID, std::nullopt);
}

// With no bundle identifier, the reference is what the rows numbered 10 call a bare executable;
// the path alone tells which program it is.
MWApplicationReferencePtr executable(const std::string& path)
{
    return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(path), std::nullopt, std::nullopt);
}

using AppCaptureTest = sourcetesting::SimulatedDeviceTest;
using platform::foundation::Dictionary;

// Each row builds a source with one process, puts both into the state the row describes, and asks
// about a single device. Several rows differ from another in one condition only, so when one of
// them fails, the condition that was misjudged is easy to find.
TEST_F(AppCaptureTest, TheCaptureRulesInTheirOrder)
{
    struct Row {
        const char* label;
        MWApplicationReferencePtr reference;
        bool faved = false;
        bool fallbackMixDown = false;
        bool running = true;
        bool hogging = false;
        std::vector<const char*> activeOn;    // Devices the process plays on, in turn; the last one now.
        bool bypassEffects = false;
        const char* uid = "Speakers";
        bool input = false;
        bool captured = false;
    };
    std::vector<Row> rows;
    rows.push_back({"1: an input", bundled("com.example.a"), false, false, true, false, {}, false, "Mic", true, false});
    rows.push_back({"2: never captured", bundled("com.velmora.orbaudiod"), false, false, true, false, {}, false, "Speakers", false, false});
    // The application is ignored, not running, and asked about a device other than the system
    // output; being a favourite outweighs all three.
    rows.push_back({"3: favourite of an ignored application, any output", bundled("com.apple.dock"), true, false, false, false, {},
        false, "Duo", false, true});
    // The silent running row on Speakers further down has the same state and is captured; only the
    // forced mix-down turns the answer.
    rows.push_back({"5: a forced mix-down off the mix-down device", bundled("com.example.a"), false, true, true, false, {}, false,
        "Speakers", false, false});
    // The process holds Duo while the question is about Speakers: an exclusive hold on one device
    // ends capture on another too.
    rows.push_back({"6: a device held exclusively", bundled("com.example.a"), false, false, true, true, {}, false, "Speakers", false, false});
    rows.push_back({"8: a special source on the system output", CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSiri), false,
        false, true, false, {}, false, "Speakers", false, true});
    rows.push_back({"8: a special source elsewhere", CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSiri), false, false, true,
        false, {}, false, "Duo", false, false});
    rows.push_back({"9: playing on the device", bundled("com.example.a"), false, false, true, false, {"Duo"}, false, "Duo", false, true});
    // Duo comes first and Speakers last, so the process has left Duo by the time the question is
    // asked; having played there does not count.
    rows.push_back({"9: played there a moment ago, now elsewhere", bundled("com.example.a"), false, false, true, false,
        {"Duo", "Speakers"}, false, "Duo", false, false});
    rows.push_back({"9: running, silent, the system output", bundled("com.example.a"), false, false, true, false, {}, false, "Speakers",
        false, true});
    rows.push_back({"9: running, silent, another output", bundled("com.example.a"), false, false, true, false, {}, false, "Duo", false,
        false});
    rows.push_back({"10: not running, bundled, application not running", bundled("com.example.a"), false, false, false, false, {},
        false, "Speakers", false, false});
    rows.push_back({"10: a bare executable that is a favourite", executable("/usr/bin/player"), true, false, false, false, {}, false,
        "Speakers", false, true});
    // Neither a favourite nor running, it is captured for its effects alone; the next row differs
    // only in bypassing them.
    rows.push_back({"10: a bare executable whose effects process", executable("/usr/bin/player"), false, false, false, false, {}, false,
        "Speakers", false, true});
    rows.push_back({"10: a bare executable with effects bypassed", executable("/usr/bin/player"), false, false, false, false, {}, true,
        "Speakers", false, false});
    rows.push_back({"10: a bare executable off the system output", executable("/usr/bin/player"), true, false, false, false, {}, false,
        "Duo", false, false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(row.reference);
        auto source = TNAppModelSource::findOrMake(row.reference, std::nullopt, row.faved, false);
        // The mode is kept in a registry under the source's uid, not in the source, so it is
        // cleared again at the end of the row. Special sources have fixed uids, and two rows share
        // one.
        SourceOptionsRegistry::setFallbackCaptureMode(row.fallbackMixDown, source->uid());
        source->setDisableEffects(row.bypassEffects);
        // Its equaliser shapes the sound, so the default chain processes.
        for (const auto& effect : source->currentEffects())
            (void)effect->node()->setValueAtKeyPath(platform::foundation::Value(3.0), "band2Gain");
        TNAudioProcessPtr process = TNAudioProcess::create(row.reference, std::nullopt, false);
        process->setIsRunning(row.running);
        if (row.hogging)
            process->setHoggingDevice(device("Duo"));
        // One call per device, each with a list of one, moves the process from device to device. A
        // single call with both would mean playing on both at once.
        for (const char* uid : row.activeOn)
            process->updateActiveDevices({device(uid)});
        source->setProcesses({process});
        std::shared_ptr<HDXDevice> target = device(row.uid, row.input);
        // A row that expects no capture must not pass merely because its device was not found.
        ASSERT_TRUE(target);
        EXPECT_EQ(source->shouldEnableCaptureWithDevice(target), row.captured);
        SourceOptionsRegistry::setFallbackCaptureMode(false, source->uid());
    }
}

// capturesIfPlayingOn leaves open whether anything plays there: this process is silent, yet Duo is
// accepted, where shouldEnableCaptureWithDevice refuses a silent process off the system output.
TEST_F(AppCaptureTest, TheNarrowerQuestionAndTheCaptureReferences)
{
    auto player = TNAppModelSource::findOrMake(bundled("com.example.player"), std::nullopt, false, false);
    TNAudioProcessPtr process = TNAudioProcess::create(player->appRef(), std::nullopt, false);
    process->setIsRunning(true);
    player->setProcesses({process});
    EXPECT_TRUE(player->capturesIfPlayingOn(device("Duo")));
    EXPECT_FALSE(player->capturesIfPlayingOn(device("Mic", true)));
    SourceOptionsRegistry::setFallbackCaptureMode(true, player->uid());
    EXPECT_FALSE(player->capturesIfPlayingOn(device("Duo"))) << "a forced mix-down";
    EXPECT_TRUE(player->stereoMixDownMode());
    // Cleared before the exclusive hold is tried, or the refusal below could come from the
    // mix-down instead.
    SourceOptionsRegistry::setFallbackCaptureMode(false, player->uid());
    EXPECT_FALSE(player->stereoMixDownMode());
    process->setHoggingDevice(device("Speakers"));
    EXPECT_FALSE(player->capturesIfPlayingOn(device("Duo")));

    auto siri = TNAppModelSource::findOrMake(CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSiri), std::nullopt, false, false);
    EXPECT_FALSE(siri->capturesIfPlayingOn(device("Speakers"))) << "special sources never";

    auto bare = TNAppModelSource::findOrMake(executable("/usr/bin/player"), std::nullopt, false, false);
    TNAudioProcessPtr first = TNAudioProcess::create(bare->appRef(), std::nullopt, true);
    TNAudioProcessPtr second = TNAudioProcess::create(bare->appRef(), std::nullopt, true);
    bare->setProcesses({first, second});
    // The first process's references followed by the second's: with two processes, a source that
    // dropped one or swapped them would give a different list.
    std::vector<HDXProcessReference> expected = first->hdxReferences();
    for (const auto& reference : second->hdxReferences())
        expected.push_back(reference);
    EXPECT_EQ(bare->captureReferences(), expected) << "a bare executable: its processes' references, in order";
    EXPECT_EQ(player->captureReferences(), captureHDXReferences(*player->appRef()));
}

TEST_F(AppCaptureTest, ARecordBringsBackTheOutputTheApplicationHadWhenItWasTakenTheSystemsOwnToo)
{
    struct Row {
        const char* label;
        const char* whenTaken;  // Null: following the system output.
        const char* meanwhile;
        LoadContext context;
    };
    const Row rows[] = {
        {"a Vedid Uvazod taken while following the system", nullptr, "Duo", LoadContext::quickConfig({})},
        {"an undo step taken while following the system", nullptr, "Headset", LoadContext::undoRedo()},
        {"the models file written while following the system", nullptr, "Duo", LoadContext::load()},
        {"a Vedid Uvazod taken on a chosen device", "Duo", nullptr, LoadContext::quickConfig({})},
        {"the models file written on a chosen device", "Duo", "Headset", LoadContext::load()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = TNAppModelSource::findOrMake(bundled("com.example.records"), std::nullopt, false, false);
        DeviceSelectionController& selection = *source->deviceSelection();
        selection.setSelectedDevices({row.whenTaken ? device(row.whenTaken) : nullptr});
        const Dictionary record = source->plist({StorageContext::store()});
        // The selection moves away after the record was taken, so decoding has something to bring
        // back; otherwise the checks below would pass even if the record restored nothing.
        selection.setSelectedDevices({row.meanwhile ? device(row.meanwhile) : nullptr});
        ASSERT_TRUE(source->decode(record, {row.context}));
        // Work queued by the decoding is finished before the selection is read.
        devices.world.runUntilIdle();
        if (row.whenTaken) {
            EXPECT_EQ(selection.selectedDevice(), device(row.whenTaken));
        } else {
            // Following the system reads back as noRedirectDevice(), although it was selected with
            // a null entry.
            EXPECT_EQ(selection.selectedDevice(), noRedirectDevice()) << "the system output followed again";
        }
    }
}

} // namespace
