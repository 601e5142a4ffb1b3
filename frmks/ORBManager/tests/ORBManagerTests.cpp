/*
 * Calls the shared ORBManager against a scripted installer and checks what it answers, what it
 * logs and which installer actions it asks for. A test sets the installer's plain fields or queues
 * a failure, makes a call, then finishes the queued work with world.runUntilIdle() or steps the
 * clock with world.advance() before reading the answers. The fields are not guarded by the
 * installer's mutex, so tests write them while no action runs. A test that replaces the installer
 * must hand the new one over with setInstallerSide before calling. Log texts are compared
 * literally, so rewording a message in the manager fails tests here.
 */
#include "ORBTestFixture.h"

#include <chrono>
#include <optional>

using orbmanager::testing::ScriptedInstallerSide;

namespace {

using Manager = ORBTest;

// The order is proved by leaving later conditions switched on: the first row is without policies,
// unsupported, not installed, upgradable and broken at once, and must still answer noPolicies.
// Each following row settles the condition just tested, so the next one in the order decides.
TEST_F(Manager, TheStatusTestsRunInTheirOrderAndAnUpgradeOutranksABrokenInstall)
{
    struct Case {
        const char* what;
        bool policies;
        bool supported;
        std::optional<std::string> installed;
        std::optional<std::string> installable;
        bool hotSwappable;
        bool brokenByLoginItems;
        bool broken;
        ORBStatus status;
        const char* line;
    };
    // The sixth row still has hotSwappable set but nothing installable, so that flag must count
    // for nothing without an upgrade. The fifth and seventh rows drop brokenByLoginItems, which
    // separates plain breakage from the login item case.
    const Case cases[] = {
        {"no policies, whatever else", false, false, std::nullopt, "2.0", true, true, true, ORBStatus::noPolicies, "No Audio Policies available"},
        {"unsupported before not installed", true, false, std::nullopt, "2.0", true, true, true, ORBStatus::unsupported, "ORB Plugin unsupported"},
        {"not installed before an upgrade", true, true, std::nullopt, "2.0", true, true, true, ORBStatus::notInstalled, "ORB Plugin not installed"},
        {"upgrade hot-swappable over broken", true, true, "1.0", "2.0", true, true, true, ORBStatus::upgradeHotSwappable, "ORB Plugin upgrade is hot-swappable"},
        {"upgrade not hot-swappable over broken", true, true, "1.0", "2.0", false, false, true, ORBStatus::upgradeNotHotSwappable, "ORB Plugin upgrade is not hot-swappable"},
        {"login items before other breakage", true, true, "1.0", std::nullopt, true, true, true, ORBStatus::brokenByLoginItems, "ORB Plugin broken due to login items"},
        {"broken otherwise", true, true, "1.0", std::nullopt, true, false, true, ORBStatus::needsRepair, "ORB Plugin needs repair"},
        {"ready", true, true, "1.0", std::nullopt, true, false, false, ORBStatus::ready, "ORB Plugin installed and ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // front() and back() below must belong to this row's query, so the lines of the row before
        // are dropped.
        MWDebugCenter::sharedCenter()->debuggerNamed("ORB Manager")->clearLines();
        ORBManager::shared().setAudioPolicies(c.policies ? HDXAudioPolicies::policies() : nullptr);
        installer->supported = c.supported;
        installer->installed = c.installed;
        installer->installable = c.installable;
        installer->hotSwappable = c.hotSwappable;
        installer->brokenByLoginItems = c.brokenByLoginItems;
        installer->broken = c.broken;
        EXPECT_EQ(ORBManager::shared().queryStatus(), c.status);
        const auto lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Querying ORB Plugin status...");
        EXPECT_EQ(lines.back(), c.line);
        // The first three rows also have "2.0" installable, but an earlier condition ends the
        // query before the upgrade is looked at, so the line must be absent there. It appears once
        // in the fourth and fifth rows.
        EXPECT_EQ(logCount("ORB Plugin needs upgrade"), c.installable && c.installed && c.supported && c.policies ? 1u : 0u);
    }
}

// Numbers without an enumerator give nullopt instead of an unchecked cast: 7 still converts to a
// status while 8 and -1 do not, and 2 is already too large for a state. A new enumerator numbered
// 8 or 2 would need this test changed along with the conversion.
TEST_F(Manager, StatusesAndStatesAreMadeOnlyFromTheirNumbers)
{
    EXPECT_EQ(ORBStatusFromInt(7), ORBStatus::needsRepair);
    EXPECT_EQ(ORBStatusFromInt(8), std::nullopt);
    EXPECT_EQ(ORBStatusFromInt(-1), std::nullopt);
    EXPECT_EQ(ORBManagerStateFromInt(1), ORBManagerState::closed);
    EXPECT_EQ(ORBManagerStateFromInt(2), std::nullopt);
}

// A row with an empty action list must be answered inside the call itself, while the others are
// answered once the queued action has run. In both cases the completion hears success exactly
// once.
TEST_F(Manager, InstallAnswersAtOnceOrRunsTheActionItsStatusCallsFor)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedInstallerSide&)> script;
        bool policies;
        std::vector<KSInstallerAction> actions;
        const char* line;
    };
    // Two kinds of breakage lead to different actions: a plainly broken driver is reinstalled, but
    // one broken by a disabled login item gets an ordinary install. Unsupported is not turned away
    // here either; the install action is still sent to the installer.
    const Case cases[] = {
        {"ready: skipped", [](auto&) {}, true, {}, "ORB Plugin already installed, skipping."},
        {"not used: skipped", [](auto&) {}, false, {}, "ORB Plugin not used, skipping."},
        {"needs repair: reinstall", [](auto& s) { s.broken = true; }, true, {KSInstallerActionReinstall}, "ORB Plugin installed, but needs repair. Repairing..."},
        {"background item disabled: install", [](auto& s) { s.brokenByLoginItems = true; }, true, {KSInstallerActionInstall}, "Will install ORB Plugin."},
        {"not installed: install", [](auto& s) { s.installed.reset(); }, true, {KSInstallerActionInstall}, "Will install ORB Plugin."},
        {"unsupported: left to the engine", [](auto& s) { s.supported = false; }, true, {KSInstallerActionInstall}, "Will install ORB Plugin."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MWDebugCenter::sharedCenter()->debuggerNamed("ORB Manager")->clearLines();
        // A new installer begins with an empty action record and the defaults: supported, version
        // "1.0", nothing broken, no upgrade. A row's script therefore sets only what differs from
        // ready.
        installer = std::make_shared<ScriptedInstallerSide>();
        c.script(*installer);
        ORBManager::shared().setInstallerSide(installer);
        ORBManager::shared().setAudioPolicies(c.policies ? HDXAudioPolicies::policies() : nullptr);
        int answers = 0;
        // Starts out as an error so that the check for nullopt below cannot pass unless the
        // completion really wrote its answer.
        ORBError answered = KSInstallerError::failed("not answered");
        ORBManager::shared().installORB([&](const ORBError& error) {
            ++answers;
            answered = error;
        });
        // Checked before the world runs, because afterwards an immediate answer and a queued one
        // look the same.
        if (c.actions.empty()) {
            EXPECT_EQ(answers, 1) << "at once";
        }
        world.runUntilIdle();
        // Repeated after the queue has drained, which catches a skipped install that answers a
        // second time later.
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answered, std::nullopt);
        EXPECT_EQ(installer->performedActions(), c.actions);
        EXPECT_EQ(logCount(c.line), 1u);
    }
}

// The error must arrive exactly as the installer gave it, so that a caller can still recognise a
// cancelled authorisation by comparing it.
TEST_F(Manager, AFailedActionReachesTheCompletionUnchangedOnTheMainQueue)
{
    // The failure waits in the installer's queue until the next performAction takes it, so it has
    // to be scripted before the reinstall is started.
    installer->failNextAction(KSInstallerError::cancelled());
    std::vector<ORBError> answers;
    ORBManager::shared().reinstallORB([&](const ORBError& error) { answers.push_back(error); });
    EXPECT_TRUE(answers.empty()) << "the action runs off the caller's thread";
    world.runUntilIdle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], KSInstallerError::cancelled());
    const auto lines = logLines();
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. The 4
    // is the number logged for the reinstall action; the error text after the colon is left open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ORB Plugin action 4 failed with error: ", 0) == 0; }));
    // The status is asked for again even after a failure. Nothing in the scripted installer
    // changed, so it is still ready.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l == "ORB Plugin now: ready."; }));
}

// Having nothing to do counts differently by operation: an uninstall has already reached its goal
// and reports success, while a reinstall or update without policies could not do its work and
// reports an error. No row may reach the installer.
TEST_F(Manager, EveryOperationAnswersItsCompletionOnceAlsoWhenThereIsNothingToDo)
{
    struct Case {
        const char* what;
        bool policies;
        bool installed;
        std::function<void(ORBManager::ErrorCompletion)> run;
        bool expectsError;
        const char* line;
    };
    // The second uninstall passes true for the forced check, yet missing policies still win and no
    // dry run is started.
    const Case cases[] = {
        {"uninstall, not installed", true, false, [](auto done) { ORBManager::shared().uninstallORB(false, std::move(done)); }, false, "ORB Plugin not installed, skipping."},
        {"uninstall, not used", false, true, [](auto done) { ORBManager::shared().uninstallORB(true, std::move(done)); }, false, "ORB Plugin not used, skipping."},
        {"reinstall, not used", false, true, [](auto done) { ORBManager::shared().reinstallORB(std::move(done)); }, true, "ORB Plugin not used, skipping."},
        {"update, not used", false, true, [](auto done) { ORBManager::shared().updateORB(std::move(done)); }, true, "ORB Plugin not used, skipping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ORBManager::shared().setAudioPolicies(c.policies ? HDXAudioPolicies::policies() : nullptr);
        installer->installed = c.installed ? std::optional<std::string>("1.0") : std::nullopt;
        std::vector<ORBError> answers;
        c.run([&](const ORBError& error) { answers.push_back(error); });
        world.runUntilIdle();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].has_value(), c.expectsError);
        // At least one, not exactly one, because the log is not cleared between rows and three of
        // them write the same "not used" line.
        EXPECT_GE(logCount(c.line), 1u);
        EXPECT_TRUE(installer->performedActions().empty());
    }
}

// Follows one driver through three uninstalls: refused because other applications use it, then
// forced into a check, then carried out once those applications are gone.
TEST_F(Manager, UninstallWhileOthersUseTheDriverRemovesNothingAndNamesThem)
{
    // Given out of order and percent-encoded on purpose. The error must name them sorted and
    // readable, as "Alpha and Beta Mixer", whereas the log line keeps the raw URLs in the order
    // given.
    installer->clientURLs = {"file:///Applications/Beta%20Mixer.app/", "file:///Applications/Alpha.app/"};
    std::vector<ORBError> answers;
    ORBManager::shared().uninstallORB(false, [&](const ORBError& error) { answers.push_back(error); });
    // There is no runUntilIdle() before this, so the refusal has to come from within the call. The
    // assert also protects the answers[0] reads below.
    ASSERT_EQ(answers.size(), 1u) << "at once";
    ASSERT_TRUE(answers[0].has_value()) << "nothing was removed: no success";
    EXPECT_EQ(answers[0]->code, KSErrorBlocked);
    EXPECT_NE(answers[0]->description.find("Alpha and Beta Mixer"), std::string::npos) << answers[0]->description;
    EXPECT_TRUE(installer->performedActions().empty());
    EXPECT_EQ(logCount("(file:///Applications/Beta%20Mixer.app/, file:///Applications/Alpha.app/) using ORB, bypassing full uninstall."), 1u);

    // Forcing the check runs the checking uninstall, which removes nothing either.
    ORBManager::shared().uninstallORB(true, [&](const ORBError& error) { answers.push_back(error); });
    world.runUntilIdle();
    // The single entry proves two things: the refused uninstall above left no action behind, and
    // the forced one ran as a dry run although the client list was still filled.
    EXPECT_EQ(installer->performedActions(), std::vector<KSInstallerAction>({KSInstallerActionUninstallDryRun}));
    EXPECT_EQ(logCount("Checking VAD usage."), 1u);

    installer->clientURLs.clear();
    ORBManager::shared().uninstallORB(false, [&](const ORBError& error) { answers.push_back(error); });
    world.runUntilIdle();
    // Looks at the last action because the dry run from the step before is still in the record.
    EXPECT_EQ(installer->performedActions().back(), KSInstallerActionUninstall);
    EXPECT_EQ(answers.back(), std::nullopt);
}

// The check polls once a second while grace remains. Waiting is logged at 0 ms and at 1000 ms; at
// 2000 ms the grace is gone, so the check answers ready and logs no third wait.
TEST_F(Manager, TheStartUpCheckWaitsEachSecondWithinTheGraceAndThenAnswersReady)
{
    // The scripted grace does not count down by itself. It stays at 3 until the test changes it,
    // so the end of the waiting is decided here and not by the clock.
    installer->graceRemaining = 3;
    std::vector<ORBStatus> answers;
    ORBManager::shared().verifyORBStatus([&](ORBStatus status, const ORBError&) { answers.push_back(status); });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(logCount("ORB Plugin still starting, waiting."), 1u);
    // One millisecond short of the interval, so together with the next step this pins the retry to
    // a full second.
    world.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(logCount("ORB Plugin still starting, waiting."), 1u);
    world.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(logCount("ORB Plugin still starting, waiting."), 2u);
    installer->graceRemaining = 0;   // The daemon's client connected.
    world.advance(std::chrono::seconds(1));
    EXPECT_EQ(answers, std::vector<ORBStatus>({ORBStatus::ready}));
    // Five more seconds would let a timer that was left running log or answer again.
    world.advance(std::chrono::seconds(5));
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(logCount("ORB Plugin still starting, waiting."), 2u);
}

// Breakage that appears while the check is waiting must open the repair window, and the caller's
// single answer is then held back until the repair has completed.
TEST_F(Manager, TheStartUpCheckOpensTheRepairWhenARetryFindsTheDriverBroken)
{
    installer->graceRemaining = 50;
    std::vector<ORBStatus> answers;
    ORBManager::shared().verifyORBStatus([&](ORBStatus status, const ORBError&) { answers.push_back(status); });
    // Set after the first check has already decided to wait, so only the retry can see it. The
    // grace is still 50 at that moment, which shows that a broken driver is not waited out.
    installer->broken = true;
    world.advance(std::chrono::seconds(1));
    ASSERT_TRUE(ORBManager::shared().window());
    EXPECT_EQ(ORBManager::shared().window()->window()->title(), ORBManagerWindow::applicationName() + " ORB Plugin Repair");
    // Runs after the reinstall succeeds and plays the part of the repaired driver. Without it the
    // fresh status would still find the driver broken and could not be ready.
    installer->afterSuccess = [](ScriptedInstallerSide& side, KSInstallerAction) { side.broken = false; };
    installer->graceRemaining = 0;
    ORBManager::shared().window()->rightButton()->performClick();
    world.runUntilIdle();
    EXPECT_EQ(installer->performedActions(), std::vector<KSInstallerAction>({KSInstallerActionReinstall}));
    EXPECT_EQ(answers, std::vector<ORBStatus>({ORBStatus::ready})) << "a fresh status once the repair completed";
    ORBManager::shared().window()->rightButton()->performClick();   // "Continue" closes: no second answer.
    world.runUntilIdle();
    EXPECT_EQ(answers.size(), 1u);
}

// These statuses end the check without any waiting. A hot-swappable upgrade is the one that does
// work first: it runs the update and then reports the status found afterwards.
TEST_F(Manager, TheStartUpCheckAnswersOtherStatusesAtOnceAndSwapsAHotSwappableUpgradeIn)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedInstallerSide&)> script;
        ORBStatus answer;
        std::vector<KSInstallerAction> actions;
    };
    const Case cases[] = {
        {"not installed", [](auto& s) { s.installed.reset(); }, ORBStatus::notInstalled, {}},
        {"unsupported", [](auto& s) { s.supported = false; }, ORBStatus::unsupported, {}},
        {"hot-swappable upgrade", [](auto& s) {
             s.installable = "2.0";
             s.hotSwappable = true;
             // Takes the upgrade away once it is in, otherwise the status asked after the update
             // would still be upgradeHotSwappable.
             s.afterSuccess = [](ScriptedInstallerSide& side, KSInstallerAction) { side.installable.reset(); };
         }, ORBStatus::ready, {KSInstallerActionUpdate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Besides emptying the action record, a new installer keeps an afterSuccess hook from
        // carrying over into another row.
        installer = std::make_shared<ScriptedInstallerSide>();
        c.script(*installer);
        ORBManager::shared().setInstallerSide(installer);
        std::vector<ORBStatus> answers;
        ORBManager::shared().verifyORBStatus([&](ORBStatus status, const ORBError&) { answers.push_back(status); });
        world.runUntilIdle();
        EXPECT_EQ(answers, std::vector<ORBStatus>({c.answer}));
        EXPECT_EQ(installer->performedActions(), c.actions);
    }
    // Kept out of the table because the answer is expected before the world runs, which the loop
    // above does not check.
    ORBManager::shared().setAudioPolicies(nullptr);
    std::vector<ORBStatus> answers;
    ORBManager::shared().verifyORBStatus([&](ORBStatus status, const ORBError&) { answers.push_back(status); });
    EXPECT_EQ(answers, std::vector<ORBStatus>({ORBStatus::noPolicies})) << "at once";
}

// Only the last two names are joined by "and", with no comma before it: A, B, C becomes "A, B and
// C". An empty list gives an empty string and a single name stays as it is.
TEST_F(Manager, NamesAreJoinedForReading)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""}, {{"A"}, "A"}, {{"A", "B"}, "A and B"}, {{"A", "B", "C"}, "A, B and C"}, {{"A", "B", "C", "D"}, "A, B, C and D"},
    };
    for (const auto& [names, joined] : cases)
        EXPECT_EQ(ORBJoinedAppNames(names), joined);
}

} // namespace
