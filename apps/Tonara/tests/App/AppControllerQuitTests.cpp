// Quitting: which sources count as playing and as reduced, the two alerts and their titles, what "Cancel" leaves,
// the effect editors closed, the arrangement written (and a failed write said), and the menu bar's tracking hold.
#include "AppControllerTesting.h"

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "DeviceSelectionController.h"
#include "TNAudioTapActivityTracker.h"
#include "TNOutputGroup.h"
#include "VolumeController.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/GeometryDictionaries.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::TerminateReply;

namespace {

// Asks a launched controller to quit and compares its reply with what it leaves behind: the
// alerts, the popover's record, the effect editors, the models file, the error window and the
// holds on the menu bar. The fixture makes a source look as if it was heard a given time ago, and
// reads the frame and the models back from storage instead of from live objects. The question is
// put by a direct call that only returns a reply, so one test can quit several times. Tests that
// run through a table reset the application and empty the source list between rows.
constexpr const char* kVolumeTitle = "Quitting Will Cause a Major Volume Increase";
// These are button positions: the alerts list "Quit Anyway" first and "Cancel" second, so 0 goes
// ahead and 1 stays.
constexpr int kQuitAnyway = 0;
constexpr int kCancel = 1;

// The world, the lists and the controller come from ControllerTest. What is added stages playback
// before a quit and looks at stored results after it.
class Quitting : public app_testing::ControllerTest {
protected:
    // A source whose audio was last heard `ago` before now (the tracker's reading, made once a second), its route
    // volume `routeVolume`, playing to `outputs`.
    std::shared_ptr<TNAppModelSource> playing(const std::string& bundleID, std::chrono::milliseconds ago, double routeVolume,
        DeviceSelectionController::DeviceSet outputs = {})
    {
        auto source = app(bundleID);
        // The reading is replaced by a fixed figure, so no device's volume enters into the
        // question. The lambda keeps its own copy because it is called after this method has
        // returned.
        source->volumeController()->routeVolume = [routeVolume] { return routeVolume; };
        // An empty set means "leave the selection as it is", not "play to no device".
        if (!outputs.empty())
            source->deviceSelection()->setSelectedDevices(std::move(outputs));
        auto tracker = TNAudioTapActivityTracker::create(60);
        source->setTapActivity(tracker);
        trackers.push_back(tracker);
        tracker->setActive();
        // The first signal has to be taken in before the clock moves, as the readings are counted
        // from it.
        world.runUntilIdle();
        // The readings come each whole second after the first signal; the last signal falls so that one comes `ago`
        // after it.
        const auto offset = (1000ms - ago % 1000ms) % 1000ms;
        // For 2900 ms the offset is (1000 - 900) % 1000 = 100 ms: the last signal falls at 0.1 s,
        // and the reading at 3.0 s finds it 2.9 s old. For 3000 ms the outer remainder turns 1000
        // into 0, so both signals fall together and the reading at 3.0 s finds exactly 3.0 s.
        world.advance(offset);
        tracker->setActive();
        world.advance(ago);
        return source;
    }
    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& alert : Application::shared().alerts())
            titles.push_back(alert.messageText);
        return titles;
    }
    // The main popover pinned at `frame`, which only quitting stores: while it runs the popover keeps its frame to itself.
    void pinPopoverAt(CGRect frame)
    {
        const std::shared_ptr<TNQXMainPopoverWindow>& popover = controller->mainPopover();
        popover->setState(QXPopover::kStatePinned);
        popover->setFrame(frame, false);
    }
    // The popover's frame as the next launch finds it: the record in the defaults, read again.
    static std::optional<CGRect> frameTheNextLaunchReads()
    {
        using platform::foundation::Value;
        // Read from the defaults and not from TNQXMainPopoverState, so a frame held only in memory
        // does not pass for a stored one.
        const std::optional<Value> stored = platform::defaults::standardUserDefaults()->objectForKey(TNQXMainPopoverState::kRecordKey);
        const platform::foundation::Dictionary* record = stored ? stored->dictionary() : nullptr;
        const Value* pinned = record ? record->find("isPinned") : nullptr;
        const Value* frame = record ? record->find("frame") : nullptr;
        // A record that lacks either entry, or that says the popover is not pinned, counts as no
        // frame.
        if (!pinned || !pinned->boolValue().value_or(false) || !frame || !frame->dictionary())
            return std::nullopt;
        const std::optional<CGRect> read = platform::foundation::rectFromDictionaryRepresentation(*frame->dictionary());
        // A rectangle without area counts as none too, so callers can tell "stored" from the
        // optional alone.
        if (!read || CGRectIsEmpty(*read))
            return std::nullopt;
        return read;
    }
    std::string modelsFileBytes() const
    {
        // A file that is not there reads as an empty string, just like an empty file. Writes can
        // still be waiting on the file queue, so drain it before reading, unless the test is about
        // the write being done already.
        std::ifstream in(folder / "Models.v2.plist", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Keeps each tracker until the test ends, past the call that made it.
    std::vector<std::shared_ptr<TNAudioTapActivityTracker>> trackers;
};

// Both limits are strict: 2.9 s with 0.74 asks, but exactly 3.0 s or exactly 0.75 does not. A
// source has to meet both conditions.
TEST_F(Quitting, OnlyASourceThatPlayedWithinThreeSecondsBelowThreeQuartersAsksAboutTheVolume)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds ago;
        double routeVolume;
        bool asks;
    };
    const Case cases[] = {
        {"2.9 s ago at 0.74", 2900ms, 0.74, true},
        {"3.0 s ago at 0.74", 3000ms, 0.74, false},
        {"2.9 s ago at 0.75", 2900ms, 0.75, false},
        {"just now at full volume", 0ms, 1.0, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the alerts of the row before, so the titles read below belong to this row alone.
        Application::shared().reset();
        Application::shared().setAlertResponse(kCancel);
        // A bundle ID for each row keeps findOrMake from being asked twice for the same
        // application.
        auto source = playing("com.example.case" + std::to_string(row++), c.ago, c.routeVolume);
        const TerminateReply reply = controller->applicationShouldTerminate();
        EXPECT_EQ(reply, c.asks ? TerminateReply::Cancel : TerminateReply::Now);
        EXPECT_EQ(alertTitles(), c.asks ? std::vector<std::string> {kVolumeTitle} : std::vector<std::string> {});
        // Takes this row's source out of the list, so that it has no part in the next row's
        // question.
        sources->setSources({});
    }
}

// The source meets the conditions of both alerts: 0.5 is below 0.75, and Kitchen is an AirPlay
// device. Going ahead in the volume alert must not lead on to a second question.
TEST_F(Quitting, AReducedSourceOnAReceiverIsAskedAboutOnceAndQuits)
{
    Application::shared().setAlertResponse(kQuitAnyway);
    (void)playing("com.example.player", 1000ms, 0.5, {device("Kitchen")});
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    ASSERT_EQ(alertTitles(), std::vector<std::string> {kVolumeTitle}) << "the streaming alert is skipped";
    const auto alert = Application::shared().alerts().front();
    EXPECT_EQ(alert.informativeText, "Tonara is applying substantial volume reductions. To prevent major volume jumps, "
                                     "check and adjust volume levels before quitting.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string> {"Quit Anyway", "Cancel"}));
    // Going ahead sets this; after "Cancel" it has to be false.
    EXPECT_TRUE(controller->hasWarnedOnQuit());
}

TEST_F(Quitting, TheStreamingAlertNamesTheOneReceiverOrCountsThem)
{
    // Group holds Kitchen and the built-in Speakers, so it counts as one receiver, and the alert
    // names the member instead of the group. House holds Kitchen, Patio, Den and Speakers, which
    // makes 3, since the speakers are not streamed to.
    auto group = TNOutputGroup::make();
    group->setDevice(device("Group"));
    group->setDevices({device("Kitchen"), device("Speakers")});
    auto house = TNOutputGroup::make();
    house->setDevice(device("House"));
    house->setDevices({device("Kitchen"), device("Patio"), device("Den"), device("Speakers")});
    TNOutputGroupList::shared()->setGroups({group, house});
    struct Case {
        const char* what;
        DeviceSelectionController::DeviceSet outputs;
        // Null stands for no alert, and so for the reply Now.
        const char* title;
    };
    const Case cases[] = {
        {"a group with one receiver", {device("Group")}, "Audio will stop streaming to\n\u201cKitchen\u201d"},
        {"a group with three receivers", {device("House")}, "Audio will stop streaming to 3 AirPlay devices"},
        {"one receiver", {device("Patio")}, "Audio will stop streaming to\n\u201cPatio\u201d"},
        {"the built-in speakers", {device("Speakers")}, nullptr},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Application::shared().reset();
        Application::shared().setAlertResponse(kCancel);
        (void)playing("com.example.stream" + std::to_string(row++), 500ms, 1.0, c.outputs);
        // The source plays at full volume, so the volume alert is not due and cannot take the
        // place of this one.
        const TerminateReply reply = controller->applicationShouldTerminate();
        EXPECT_EQ(reply, c.title ? TerminateReply::Cancel : TerminateReply::Now);
        const auto alerts = Application::shared().alerts();
        // A wrong count ends the test here, before the lines below index the first alert.
        ASSERT_EQ(alerts.size(), c.title ? 1u : 0u);
        if (c.title) {
            EXPECT_EQ(alerts[0].messageText, c.title);
            EXPECT_EQ(alerts[0].informativeText, "Tonara is currently streaming via AirPlay. Quitting will stop this transmission.");
        }
        sources->setSources({});
    }
    // The group list is shared by the process, so the groups made here are taken out again.
    TNOutputGroupList::shared()->setGroups({});
}

// The popover's state is saved before the question is put, so "Cancel" does not take that back.
// The editor, the models file, the hold and the warned flag must all be as they were.
TEST_F(Quitting, CancelInEitherAlertLeavesAllButTheSavedPopoverStateAsItWas)
{
    // A quit that goes ahead gives up one hold. Starting from 1, that would show as 0 in the check
    // below.
    StatusButtonMenuTracking::hold();
    struct Case {
        const char* what;
        double routeVolume;
        DeviceSelectionController::DeviceSet outputs;
    };
    // At 0.5 with no outputs chosen, the volume alert is due; at 1.0 on Kitchen, only the
    // streaming alert can be.
    const Case cases[] = {{"the volume alert", 0.5, {}}, {"the streaming alert", 1.0, {device("Kitchen")}}};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Application::shared().reset();
        Application::shared().setAlertResponse(kCancel);
        auto source = playing("com.example.cancel" + std::to_string(row), 0ms, c.routeVolume, c.outputs);
        auto editor = shownEditor(*source, false);
        const std::string before = modelsFileBytes();
        // Changed after the bytes were read, so the list differs from what the comparison starts
        // from.
        source->setFaved(true);
        // The first row gives x = 300 and the second 340. The first frame is still in the defaults
        // when the second row runs, so using it again would look stored before quitting and fail
        // the check below.
        const CGRect moved = CGRectMake(300 + 40 * row++, 200, 340, 420);
        pinPopoverAt(moved);
        ASSERT_FALSE(frameTheNextLaunchReads() == moved) << "not stored before quitting";

        EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Cancel);
        const std::optional<CGRect> saved = frameTheNextLaunchReads();
        ASSERT_TRUE(saved) << "the popover's state was saved before the question";
        EXPECT_TRUE(CGRectEqualToRect(*saved, moved));
        EXPECT_TRUE(TNQXMainPopoverState::shared().isPinned());
        EXPECT_TRUE(controller->mainPopover()->isShown()) << "the alert's window, the popover, came forward";
        EXPECT_TRUE(editor->rowFace().popoverPresented());
        // An empty block run through the queue waits for the writes put there before it, so a late
        // one cannot slip past the comparison.
        ModelsList::fileWriteQueue()->sync([] { });
        EXPECT_EQ(modelsFileBytes(), before) << "nothing written";
        EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 1);
        EXPECT_FALSE(controller->hasWarnedOnQuit());
        // Hidden again, so that the next row's isShown check depends on its own alert.
        controller->mainPopover()->hideIfAllowed(false);
        sources->setSources({});
    }
}

TEST_F(Quitting, SkippingTheAlertsStillSavesClosesTheEditorsAndWrites)
{
    controller->setSkipsQuitAlerts(true);
    // 0.2 on an AirPlay device would be a case for either alert, so their absence is due to the
    // skip flag alone.
    auto source = playing("com.example.skip", 0ms, 0.2, {device("Kitchen")});
    auto open = shownEditor(*source, false);
    // The two editors belong to the same source and differ only in being pinned, which decides
    // whether quitting closes them.
    auto pinned = shownEditor(*source, true);
    source->setName("Renamed before quitting");
    const CGRect moved = CGRectMake(320, 240, 340, 420);
    pinPopoverAt(moved);
    ASSERT_FALSE(frameTheNextLaunchReads()) << "not stored before quitting";

    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_TRUE(Application::shared().alerts().empty());
    const std::optional<CGRect> saved = frameTheNextLaunchReads();
    ASSERT_TRUE(saved) << "the popover's state saved all the same";
    EXPECT_TRUE(CGRectEqualToRect(*saved, moved));
    EXPECT_TRUE(TNQXMainPopoverState::shared().isPinned());
    EXPECT_FALSE(open->rowFace().popoverPresented());
    EXPECT_TRUE(pinned->rowFace().popoverPresented()) << "a pinned editor stays open";
    // The queue is deliberately not drained here: the write must be finished when the reply comes,
    // because Now lets the application end.
    EXPECT_NE(modelsFileBytes().find("Renamed before quitting"), std::string::npos) << "written before the answer";
    EXPECT_FALSE(controller->terminationError());
}

TEST_F(Quitting, AnEffectLeftAloneStaysOpenWhenItsEditorIsAttached)
{
    auto source = app("com.example.ignoring");
    auto ignoredEditor = shownEditor(*source, false);
    auto other = shownEditor(*source, false);
    // Neither editor is pinned, so being named in this argument is the only reason for one of them
    // to stay open.
    controller->closeNonPinnedEffectPopoversWithAnimated(true, {ignoredEditor});
    EXPECT_TRUE(ignoredEditor->rowFace().popoverPresented());
    EXPECT_FALSE(other->rowFace().popoverPresented());
}

// The source was heard just now at 0.2, so only the unfinished launch keeps the question away.
TEST_F(Quitting, BeforeLaunchingFinishedNothingIsAskedSavedOrWritten)
{
    controller->setHasFinishedLaunching(false);
    // Set while no popover exists, as a mark that quitting must leave alone.
    TNQXMainPopoverState::shared().setPinned(true);
    auto source = playing("com.example.early", 0ms, 0.2);
    const std::string before = modelsFileBytes();
    source->setName("Not yet");
    StatusButtonMenuTracking::hold();
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_TRUE(Application::shared().alerts().empty());
    EXPECT_TRUE(TNQXMainPopoverState::shared().isPinned()) << "nothing saved";
    EXPECT_FALSE(controller->mainPopoverDontMake()) << "not even made";
    ModelsList::fileWriteQueue()->sync([] { });
    EXPECT_EQ(modelsFileBytes(), before);
    // The hold stays as well, although the reply is Now; a quit after a finished launch would give
    // it up.
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 1);
}

// The reply is Now even though a reduced source has just played. That reply does not mean the
// models were saved: terminationError tells that they were not.
TEST_F(Quitting, ModelsThatDidNotLoadAskNothingAndWriteNothing)
{
    (void)playing("com.example.unloaded", 0ms, 0.2);
    models->removeAllSubModels();
    models.reset();
    // The failure has to be in place before the list is created, because creating it does the
    // loading. It is lifted straight after, so that it touches this list only.
    TNOutputGroupList::shared()->setLoadFailure(platform::Error {"Test", 1, "groups unreadable"});
    models = ModelsList::create(sources);
    TNOutputGroupList::shared()->setLoadFailure(std::nullopt);
    ASSERT_FALSE(models->successfullyLoaded());
    const std::string before = modelsFileBytes();

    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_TRUE(Application::shared().alerts().empty());
    ModelsList::fileWriteQueue()->sync([] { });
    EXPECT_EQ(modelsFileBytes(), before);
    ASSERT_TRUE(controller->terminationError()) << "the program says it wrote nothing";
}

TEST_F(Quitting, AFailedWriteIsSaidAndLeavesTheLastFileAsItWas)
{
    auto source = app("com.example.unsaved");
    // Puts a good file in place first. The check that it is not empty matters because a missing
    // file reads as empty too, and the last comparison would then prove nothing.
    ASSERT_TRUE(models->store(false));
    const std::string before = modelsFileBytes();
    ASSERT_FALSE(before.empty());
    source->setName("Lost unless said");
    // The write runs into the file-size limit: every byte of the new file is refused, as on a full disk.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct sigaction ignore {};
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit fails
    // with an error that the program can report.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit tiny = previous;
    // Only the soft limit is lowered; the hard one stays, so the process is allowed to raise it
    // again.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const TerminateReply reply = controller->applicationShouldTerminate();
    // The limit holds for the whole process, so it is put back before the results are checked. The
    // signal's action follows it, so that no write meets the low limit with the default action.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &previousAction, nullptr), 0);

    EXPECT_EQ(reply, TerminateReply::Now);
    ASSERT_TRUE(controller->terminationError()) << "the program ends failing";
    EXPECT_NE(controller->terminationError()->message.find("the arrangement could not be saved"), std::string::npos);
    const auto tokens = MWErrorWindow::shared()->tokens();
    ASSERT_EQ(tokens.size(), 1u) << "said in the error window";
    EXPECT_EQ(tokens[0]->error().message, controller->terminationError()->message);
    EXPECT_EQ(modelsFileBytes(), before) << "the file written last stays whole";
}

// Two holds need two quits: the count goes from 2 to 1 to 0, and the notice goes out with the
// last.
TEST_F(Quitting, TheLastHoldOfTheMenuBarEndsWithTheTrackingNotice)
{
    std::vector<std::string> heard;
    auto observer = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
        StatusButtonEndMenuTrackingNotification, std::nullopt, platform::dispatch::Queue::main(),
        [&](const platform::notify::DistributedNotification& note) {
            // Distributed notifications cross process boundaries, so a notice of the same name
            // from another running program must not count.
            if (note.senderPID == ::getpid())
                heard.push_back(note.name);
        });
    ASSERT_TRUE(observer);
    StatusButtonMenuTracking::hold();
    StatusButtonMenuTracking::hold();
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 1);
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 0);
    // The notice is delivered on the main queue, so the world has to run before it can arrive.
    world.runUntil([&] { return !heard.empty(); });
    // One entry after two quits: the first, with a hold still left, sent nothing.
    EXPECT_EQ(heard, std::vector<std::string> {StatusButtonEndMenuTrackingNotification});
    EXPECT_EQ(controller->applicationShouldTerminate(), TerminateReply::Now);
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 0) << "never below 0";
    // Ends the observing while the list that the callback writes to by reference still exists.
    observer.reset();
}

} // namespace
