/*
 * Works the driver window as a user would and checks its pages, titles, buttons and alerts and
 * what the caller is told. A flow is opened through one of ORBManager's show calls, its buttons or
 * close control are clicked, and world runs the queued action; the results are then read from
 * Outcome, from the alerts Application recorded and from the window's own record of page loads and
 * bridge calls. The flows share one window, so several tests open one flow after another to show
 * that nothing leaks between them. A successful action is heard as completed, and closed follows
 * when the window goes, so a finished flow reports twice.
 */
#include "ORBTestFixture.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Base64.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>

using orbmanager::testing::ScriptedInstallerSide;
using platform::appkit::Application;

namespace {

// Collects what a flow tells its caller; states and errors grow together, so the same index
// belongs to the same report. The callback keeps a pointer to this object, so the object must stay
// alive and in place for as long as the window may still report to it.
struct Outcome {
    std::vector<ORBManagerState> states;
    std::vector<ORBError> errors;
    ORBManager::WindowCompletion completion()
    {
        return [this](ORBManagerState state, const ORBError& error) {
            states.push_back(state);
            errors.push_back(error);
        };
    }
};

// The helpers read the manager's one shared window. window() dereferences it unchecked, so a flow
// must have been shown before any helper except app() is used.
class DriverWindow : public ORBTest {
protected:
    ORBManagerWindow& window() { return *ORBManager::shared().window(); }
    // Keeps just the last folder and the file name of the latest load, for example
    // "ORBWindows/repair1.html", so the checks do not depend on where the bundle lies. Gives an
    // empty string when nothing was loaded.
    std::string loadedPage() { return window().loads().empty() ? "" : window().loads().back().parent_path().filename().string() + "/" + window().loads().back().filename().string(); }
    std::vector<std::string> stagedMethods()
    {
        std::vector<std::string> methods;
        for (const auto& call : window().stagedCalls())
            methods.push_back(call.method);
        return methods;
    }
    // Creates a bare application folder, holding nothing but an empty Contents, and returns its
    // file URL. The folder has to exist because an icon is only produced for an application that
    // is really there.
    std::string app(const std::string& name)
    {
        const std::filesystem::path path = folder.path() / (name + ".app");
        std::filesystem::create_directories(path / "Contents");
        return platform::foundation::URL::fileURL(path.string()).absoluteString();
    }

    platform::foundation::testing::ScratchFolder folder {"orb-window-test"};
    Outcome outcome;
};

// The flows are opened one after another without closing the window in between, so each row also
// shows that title, page, buttons and close rule are fully replaced.
TEST_F(DriverWindow, EachFlowShowsItsFirstPageTitleAndButtons)
{
    struct Case {
        const char* what;
        std::function<void(ORBManager::WindowCompletion)> show;
        std::string title;
        std::string page;
        std::string left;
        std::string right;
        bool quitOnClose;
    };
    const std::string name = ORBManagerWindow::applicationName();
    // The last column separates optional flows from required ones: leaving an uninstall or
    // reinstall just closes the window, while leaving a repair, update or background repair means
    // quitting. Background repair is the only row whose left button already says Quit.
    const Case cases[] = {
        {"uninstall", [](auto c) { ORBManager::shared().showUninstallWindow(false, std::move(c)); }, name + " Uninstaller", "ORBWindows/uninstall1.html", "Cancel", "Uninstall", false},
        {"reinstall", [](auto c) { ORBManager::shared().showReinstallWindow(std::move(c)); }, name + " ORB Reinstaller", "ORBWindows/reinstall1.html", "Cancel", "Reinstall", false},
        {"repair", [](auto c) { ORBManager::shared().showRepairWindow(std::move(c)); }, name + " ORB Plugin Repair", "ORBWindows/repair1.html", "Cancel", "Repair", true},
        {"update", [](auto c) { ORBManager::shared().showUpdateWindow(std::move(c)); }, name + " ORB Updater", "ORBWindows/update1.html", "Cancel", "Update", true},
        {"background repair", [](auto c) { ORBManager::shared().showBackgroundRepairWindow(std::move(c)); }, name + " ORB Plugin Repair", "ORBWindows/repair-needsBackgroundItem.html", "Quit", "Continue", true},
    };
    std::shared_ptr<ORBManagerWindow> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show(outcome.completion());
        // The first row remembers the window; later rows must find that same object.
        if (!first)
            first = ORBManager::shared().window();
        EXPECT_EQ(ORBManager::shared().window(), first) << "one window for every flow";
        EXPECT_EQ(window().window()->title(), c.title);
        EXPECT_EQ(window().window()->styleMask(), 3u);
        EXPECT_EQ(window().window()->windowControllerTypeName(), "ORBManagerWindow");
        EXPECT_EQ(loadedPage(), c.page);
        EXPECT_EQ(window().leftButton()->title(), c.left);
        EXPECT_EQ(window().rightButton()->title(), c.right);
        // The Return key presses the right button, so the flow's main action is also the keyboard
        // default.
        EXPECT_EQ(window().rightButton()->keyEquivalent(), "\r");
        EXPECT_FALSE(window().leftButton()->isHidden());
        EXPECT_FALSE(window().progressSpinner()->isShown());
        EXPECT_TRUE(window().windowCanClose());
        EXPECT_EQ(window().quitOnClose(), c.quitOnClose);
        EXPECT_TRUE(window().window()->isVisible()) << "in front once the page loaded";
        EXPECT_EQ(window().webView()->superview(), window().webContext());
        EXPECT_FALSE(window().webView()->pageTitle().empty()) << "the page's heading, for the picture";
    }
}

// An uninstall is optional, so Cancel closes without a warning. The caller hears closed alone,
// because no action has completed.
TEST_F(DriverWindow, CancelOnTheUninstallPageClosesWithClosed)
{
    ORBManager::shared().showUninstallWindow(false, outcome.completion());
    window().leftButton()->performClick();
    EXPECT_FALSE(window().window()->isVisible());
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::closed}));
    EXPECT_TRUE(installer->performedActions().empty());
    EXPECT_TRUE(Application::shared().alerts().empty());
}

// Leaving a required repair or update must raise a warning first. Continue keeps the window open
// and the caller hears nothing; Quit closes it, reports closed and terminates the application
// once.
TEST_F(DriverWindow, CancelOnARequiredRepairOrUpdateWarnsAndOnlyQuitLetsTheWindowGo)
{
    struct Case {
        const char* what;
        bool update;
        // The index follows the order checked in `buttons` below, so 0 is Continue and 1 is Quit.
        int pressed;   // among the buttons shown: Continue, Quit
        bool closes;
    };
    const Case cases[] = {
        {"repair, Continue", false, 0, false},
        {"repair, Quit", false, 1, true},
        {"update, Continue", true, 0, false},
        {"update, Quit", true, 1, true},
    };
    const std::string name = ORBManagerWindow::applicationName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the alerts of the row before, since exactly one is expected. The terminate hook
        // and its counter are then set up anew for this row.
        Application::shared().reset();
        Application::shared().setTerminateHook([this] { ++terminated; });
        terminated = 0;
        Outcome flow;
        if (c.update)
            ORBManager::shared().showUpdateWindow(flow.completion());
        else
            ORBManager::shared().showRepairWindow(flow.completion());
        // Must be set before the click, because the alert is raised and answered inside
        // clickCloseControl().
        Application::shared().setAlertResponse(c.pressed);
        EXPECT_EQ(window().window()->clickCloseControl(), c.closes);
        const auto alerts = Application::shared().alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].style, "warning");
        EXPECT_EQ(alerts[0].messageText, std::string(c.update ? "Update" : "Repair") + " Required for the ORB Plugin");
        EXPECT_EQ(alerts[0].informativeText, "The ORB plugin, which powers audio capture for " + name + ", must be "
            + (c.update ? "updated" : "repaired") + " before " + name + " can be used. Please click \u201c" "Continue\u201d below to return to the "
            + (c.update ? "update" : "repair") + " screen.");
        EXPECT_EQ(alerts[0].buttons, std::vector<std::string>({"Continue", "Quit"}));
        EXPECT_EQ(terminated, c.closes ? 1 : 0);
        EXPECT_EQ(window().window()->isVisible(), !c.closes);
        EXPECT_EQ(flow.states, c.closes ? std::vector<ORBManagerState>({ORBManagerState::closed}) : std::vector<ORBManagerState>());
        // Rows that chose Continue still have an open window. It is closed while `flow` is alive,
        // because the close reports into it, and the next row then starts from a closed window.
        if (!c.closes)
            window().close();   // Leaves through the close itself, which asks nothing.
    }
}

// Everything between the click and runUntilIdle() happens while the action is pending. That is the
// only span in which the locked state can be seen.
TEST_F(DriverWindow, WhileAnActionRunsNothingCanBePressedOrClosed)
{
    ORBManager::shared().showReinstallWindow(outcome.completion());
    window().rightButton()->performClick();
    EXPECT_FALSE(window().rightButton()->isEnabled());
    EXPECT_FALSE(window().leftButton()->isEnabled());
    EXPECT_TRUE(window().progressSpinner()->isShown());
    EXPECT_FALSE(window().windowCanClose());
    // Refused without a question: windowCanClose is false during an action, whichever flow is
    // running.
    EXPECT_FALSE(window().window()->clickCloseControl());
    // Both presses must be swallowed. A right click that got through would show up as a second
    // reinstall in the record below.
    window().leftButton()->performClick();
    window().rightButton()->performClick();
    EXPECT_TRUE(window().window()->isVisible());
    world.runUntilIdle();
    EXPECT_EQ(installer->performedActions(), std::vector<KSInstallerAction>({KSInstallerActionReinstall})) << "one action";
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::completed}));
    EXPECT_EQ(loadedPage(), "ORBWindows/reinstall2.html");
    // After success there is nothing left to cancel, so the second page offers the right button
    // alone.
    EXPECT_TRUE(window().leftButton()->isHidden());
    EXPECT_EQ(window().rightButton()->title(), "Continue");
    EXPECT_FALSE(window().progressSpinner()->isShown());
    // Removing the client registry belongs to a finished uninstall; a reinstall must leave it in
    // place.
    EXPECT_EQ(installer->registryRemovals(), 0);
    // The same button that started the action now closes the window, so closed is added after
    // completed and no second reinstall begins.
    window().rightButton()->performClick();
    EXPECT_FALSE(window().window()->isVisible());
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::completed, ORBManagerState::closed}));
}

// A failure leaves the flow on its first page, ready for another try, and tells the caller
// nothing. A cancelled authorisation was the user's own choice, so it is logged but raises no
// alert.
TEST_F(DriverWindow, FailuresShowAnAlertButACancelledAuthorisationDoesNot)
{
    struct Case {
        const char* what;
        KSInstallerError error;
        std::optional<std::string> informative;   // none: no alert
    };
    KSInstallerError suggested = KSInstallerError::failed("tool failed");
    suggested.recoverySuggestion = "Restart and try again.";
    // The error's recovery suggestion becomes the alert text when there is one; otherwise a
    // general sentence is used, and the plain description "tool failed" is not shown.
    const Case cases[] = {
        {"cancelled", KSInstallerError::cancelled(), std::nullopt},
        {"no suggestion", KSInstallerError::failed("tool failed"), "This action could not be completed. Please contact Vel Mora support for assistance."},
        {"with a suggestion", suggested, "Restart and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Application::shared().reset();
        Outcome flow;
        ORBManager::shared().showRepairWindow(flow.completion());
        // Queued before the press, since the action started by the button takes the first waiting
        // failure.
        installer->failNextAction(c.error);
        window().rightButton()->performClick();
        world.runUntilIdle();
        const auto alerts = Application::shared().alerts();
        if (c.informative) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].style, "critical");
            EXPECT_EQ(alerts[0].messageText, "Unable to Repair ORB");
            EXPECT_EQ(alerts[0].informativeText, *c.informative);
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        // Logged for the cancelled row as well, with the general sentence because that error has
        // no suggestion. The log is not cleared between rows and the first two write the same
        // line, hence at least one.
        EXPECT_GE(logCount("Error while trying to Repair ORB: " + c.informative.value_or("This action could not be completed. Please contact Vel Mora support for assistance.")), 1u);
        EXPECT_TRUE(flow.states.empty());
        EXPECT_EQ(loadedPage(), "ORBWindows/repair1.html");
        EXPECT_TRUE(window().rightButton()->isEnabled()) << "page 1 usable again";
        EXPECT_TRUE(window().windowCanClose());
        // The repair is still required after a failure, so closing now must warn just as it did
        // before the attempt.
        EXPECT_TRUE(window().quitOnClose());
    }
}

// Success has three effects here: the caller hears completed, the client registry is removed once,
// and the second page ends in Quit instead of the Continue that a reinstall shows.
TEST_F(DriverWindow, AFinishedUninstallCompletesRemovesTheRegistryAndOffersQuit)
{
    ORBManager::shared().showUninstallWindow(false, outcome.completion());
    window().rightButton()->performClick();
    world.runUntilIdle();
    EXPECT_EQ(installer->performedActions(), std::vector<KSInstallerAction>({KSInstallerActionUninstall}));
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::completed}));
    EXPECT_EQ(installer->registryRemovals(), 1);
    EXPECT_EQ(loadedPage(), "ORBWindows/uninstall2.html");
    EXPECT_EQ(window().rightButton()->title(), "Quit");
    window().rightButton()->performClick();
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::completed, ORBManagerState::closed}));
}

// A refused uninstall is treated as a failure. The registry has to survive, because the other
// application still uses the driver, and the caller must not be told that anything completed.
TEST_F(DriverWindow, AnUninstallOthersStillNeedReportsThemAndKeepsTheRegistry)
{
    installer->clientURLs = {app("Mixer")};
    ORBManager::shared().showUninstallWindow(false, outcome.completion());
    window().rightButton()->performClick();
    world.runUntilIdle();
    EXPECT_TRUE(outcome.states.empty()) << "nothing was removed: no completion";
    EXPECT_EQ(installer->registryRemovals(), 0);
    const auto alerts = Application::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The uninstall alert names the application, whereas the repair alert names ORB. The text
    // below it carries the names of the applications in the way.
    EXPECT_EQ(alerts[0].messageText, "Unable to Uninstall " + ORBManagerWindow::applicationName());
    EXPECT_NE(alerts[0].informativeText.find("Mixer"), std::string::npos) << alerts[0].informativeText;
    EXPECT_EQ(loadedPage(), "ORBWindows/uninstall1.html");
}

// The repair flow sets quitOnClose to true. Opening the uninstall straight over it must bring back
// the defaults, false and "Update", or its Cancel would raise the repair warning and offer to
// quit.
TEST_F(DriverWindow, ALaterFlowDoesNotInheritAnEarlierFlowsCloseRule)
{
    ORBManager::shared().showRepairWindow(outcome.completion());
    EXPECT_TRUE(window().quitOnClose());
    ORBManager::shared().showUninstallWindow(false, outcome.completion());
    EXPECT_FALSE(window().quitOnClose());
    EXPECT_EQ(window().actionString(), "Update");
    window().leftButton()->performClick();
    EXPECT_TRUE(Application::shared().alerts().empty()) << "no repair warning on an uninstall's Cancel";
    EXPECT_FALSE(window().window()->isVisible());
    EXPECT_EQ(terminated, 0);
}

// The page receives the application's name and icon first, then up to four conflicting
// applications one by one, then the remaining names joined into a single text. With six
// applications that makes 2 + 4 + 1 = 7 calls.
TEST_F(DriverWindow, ThePageGetsTheBridgeCallsInOrderWithTheFirstFourAppsAndTheRestAsAList)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> shown;
        std::optional<std::string> extra;
    };
    // Names are handed over unsorted and must come out sorted. The "four" row shows that capitals
    // sort before small letters, so "b" follows "D"; the "five" row shows that one leftover name
    // is passed without any joining word.
    const Case cases[] = {
        {"none", {}, {}, std::nullopt},
        {"four", {"D", "b", "C", "A"}, {"A", "C", "D", "b"}, std::nullopt},
        {"six", {"F", "E", "D", "C", "B", "A"}, {"A", "B", "C", "D"}, "E and F"},
        {"seven", {"G", "F", "E", "D", "C", "B", "A"}, {"A", "B", "C", "D"}, "E, F and G"},
        {"five", {"E", "D", "C", "B", "A"}, {"A", "B", "C", "D"}, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ORBManager::shared().showReinstallWindow(outcome.completion());
        std::vector<std::string> urls;
        for (const std::string& name : c.names)
            urls.push_back(app(name));
        // Set straight on the window, so the list does not have to come from the installer.
        window().setConflictedApps(urls);
        // Showing the flow has already loaded the page once and recorded calls for it. Clearing
        // here means that just the load below is counted.
        window().clearRecords();
        window().loadRelativeURL("ORBWindows/reinstall1.html");
        const auto& calls = window().stagedCalls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].method, "vlORBManager.setAppName");
        EXPECT_EQ(calls[0].arguments, std::vector<std::string>({ORBManagerWindow::applicationName()}));
        EXPECT_EQ(calls[1].method, "vlORBManager.setAppIcon");
        ASSERT_EQ(calls[1].arguments.size(), 2u);
        // One load makes one injection, however many calls were staged for it.
        EXPECT_EQ(window().injections().size(), 1u);
        std::vector<std::string> shown;
        // Starts behind the name and icon calls and stops at the first call that is not an
        // application. With six names i ends at 6, so the extra list must be the seventh and last
        // call; with four or fewer, i must equal the number of calls.
        size_t i = 2;
        for (; i < calls.size() && calls[i].method == "vlORBManager.addConflictedApp"; ++i) {
            ASSERT_EQ(calls[i].arguments.size(), 3u);
            // The first argument is the readable name, "A", and not the file URL that was put in.
            shown.push_back(calls[i].arguments[0]);
            EXPECT_FALSE(calls[i].arguments[1].empty()) << "the icon at 128 pixels";
            EXPECT_NE(calls[i].arguments[1], calls[i].arguments[2]) << "two sizes";
        }
        EXPECT_EQ(shown, c.shown);
        if (c.extra) {
            ASSERT_EQ(i + 1, calls.size());
            EXPECT_EQ(calls[i].method, "vlORBManager.setExtraAppsList");
            EXPECT_EQ(calls[i].arguments, std::vector<std::string>({*c.extra}));
        } else {
            EXPECT_EQ(i, calls.size());
        }
    }
}

// One URL that is not a file URL discards the whole list: A and C are valid but are not staged
// either. The name and icon calls still go out.
TEST_F(DriverWindow, AListWithAnythingButFileURLsStagesNoApplication)
{
    ORBManager::shared().showReinstallWindow(outcome.completion());
    window().setConflictedApps({app("A"), "https://example.com/B.app", app("C")});
    window().clearRecords();
    window().loadRelativeURL("ORBWindows/reinstall1.html");
    EXPECT_EQ(stagedMethods(), std::vector<std::string>({"vlORBManager.setAppName", "vlORBManager.setAppIcon"}));
}

// The text is passed to the page as a script argument, so it must be unbroken base64. It is
// decoded back into an image here to prove that it is a real PNG of the requested size.
TEST_F(DriverWindow, IconsArePNGImagesOfTheAskedSizeAsBase64WithoutLineBreaks)
{
    const std::optional<std::string> icon = ORBBase64IconPNG(app("Painter"), 128, 128);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->find('\n'), std::string::npos);
    const auto bytes = platform::foundation::Base64::decode(*icon);
    ASSERT_TRUE(bytes);
    auto image = platform::graphics::Bitmap::fromPNGData(*bytes);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().width(), 128);
    EXPECT_EQ(image.value().height(), 128);
    // An opaque pixel in the middle shows that an icon was drawn and not just an empty 128 by 128
    // image returned.
    EXPECT_EQ(image.value().pixel(64, 64).alpha, 255);
    // This folder was never created, so there is no icon to draw. The next case fails for another
    // reason, its URL not being a file URL.
    EXPECT_EQ(ORBBase64IconPNG(platform::foundation::URL::fileURL((folder.path() / "Gone.app").string()).absoluteString(), 128, 128), std::nullopt);
    EXPECT_EQ(ORBBase64IconPNG("https://example.com/A.app", 128, 128), std::nullopt);
}

// This flow runs no installer action. The user enables the item in System Settings, and Continue
// then checks whether the driver is still broken by login items.
TEST_F(DriverWindow, TheBackgroundItemPageWaitsForTheItemThenCompletesAfterASecond)
{
    installer->brokenByLoginItems = true;
    ORBManager::shared().showBackgroundRepairWindow(outcome.completion());
    // True means that the window handled the link itself. The two refused links below each get one
    // half wrong: the first has the right scheme with an unknown name, the second the right name
    // with another scheme.
    EXPECT_TRUE(window().activateLink("x-vl://openSystemSettingsLoginItems"));
    EXPECT_EQ(installer->loginItemsOpened(), 1);
    EXPECT_FALSE(window().activateLink("x-vl://somethingElse"));
    EXPECT_FALSE(window().activateLink("https://openSystemSettingsLoginItems"));
    EXPECT_EQ(installer->loginItemsOpened(), 1);

    // While the item is still disabled the press changes nothing, so the user can come back and
    // press again.
    window().rightButton()->performClick();
    EXPECT_FALSE(window().progressSpinner()->isShown()) << "still disabled: nothing";
    EXPECT_TRUE(outcome.states.empty());

    installer->brokenByLoginItems = false;
    window().rightButton()->performClick();
    EXPECT_TRUE(window().progressSpinner()->isShown());
    EXPECT_FALSE(window().windowCanClose());
    // The spinner stays for a full second: nothing is reported at 999 ms, and at 1000 ms completed
    // and closed arrive together without another press.
    world.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(outcome.states.empty());
    world.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::completed, ORBManagerState::closed}));
    EXPECT_FALSE(window().window()->isVisible());
    // The flow began with quitOnClose true, so this shows that closing after a successful repair
    // does not quit the application.
    EXPECT_EQ(terminated, 0);
}

// Without its page the window would have nothing to offer, so it closes by itself. The caller must
// still hear closed, or it would wait forever for an answer.
TEST_F(DriverWindow, AMissingPageClosesTheWindowAndTheCallerHearsClosed)
{
    const platform::foundation::testing::ScratchFolder empty {"orb-bundle-test"};
    // The folder has the layout of a bundle but contains no pages, so it is the page lookup that
    // fails and not the bundle.
    std::filesystem::create_directories(empty.path() / "Contents" / "Resources");
    ORBManagerWindow::setFrameworkBundlePath(empty.path());
    ORBManager::shared().showReinstallWindow(outcome.completion());
    // The path is a static setting that outlives this test. It is put back before the checks so
    // that later tests find the real pages again, even if an expectation here fails.
    ORBManagerWindow::setFrameworkBundlePath(std::nullopt);
    EXPECT_EQ(logCount("Couldn't load uninstall URL..."), 1u);
    EXPECT_EQ(outcome.states, std::vector<ORBManagerState>({ORBManagerState::closed}));
    EXPECT_TRUE(window().loads().empty());
}

} // namespace
