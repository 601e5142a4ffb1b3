// ConfirmationsAndLoginItemsTests: the suppressible confirmation panel, login items from autostart entries, and
// debuggers switched on from the environment.
#include "MWConditionalAlert.h"
#include "MWConditionalAlertPanel.h"
#include "MWDebugCenter.h"
#include "MWLoginItems.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Application;

namespace {

// Sets an environment variable for one scope, restoring what was there.
class Variable {
public:
    Variable(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied into a string before the environment changes, because the
        // pointer from getenv may not stay valid after setenv or unsetenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that was not there before is removed again rather than left empty. Objects for
    // the same name may be nested, as config and noConfig are below, since the inner one is
    // destroyed first and puts back the outer one's value.
    ~Variable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor still uses it, so the name must outlive the
    // object; the callers here pass string literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Both runs in a row go through the same key, so the second shows what the first one left stored.
int runQuitPanel()
{
    return MWRunNonFormattedConditionalAlertPanelInWindow("QuitPanelTestKey", "Quit?", "It will be loud.", "Quit Anyway", "Cancel", nullptr);
}

} // namespace

TEST(ConditionalAlertPanel, AnswersAndSuppression)
{
    platform::testing::World world;
    auto& application = Application::shared();
    struct Row {
        const char* name;
        int pressed;
        bool ticked;
        int firstAnswer;
        bool shownAgain;   // whether a second run shows the panel again
    };
    // The answer is 1000 plus the index of the pressed button. A ticked box is kept only together
    // with the first button: were a ticked Cancel kept, the next run would answer 1000, the very
    // consent that was just refused.
    const Row rows[] = {
        {"first button", 0, false, 1000, true},
        {"second button", 1, false, 1001, true},
        {"first button with the box ticked is suppressed", 0, true, 1000, false},
        {"second button with the box ticked is not kept", 1, true, 1001, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reset and the flag undo the row before. The third row leaves the key suppressed, so
        // without setting it shown again the fourth row would get no panel.
        application.reset();
        MWConditionalAlertSetIsShown("QuitPanelTestKey", true);
        application.setAlertResponse(row.pressed);
        application.setAlertSuppressionAnswer(row.ticked);
        EXPECT_EQ(runQuitPanel(), row.firstAnswer);
        ASSERT_EQ(application.alerts().size(), 1u);
        const auto shown = application.alerts().front();
        EXPECT_EQ(shown.messageText, "Quit?");
        EXPECT_EQ(shown.informativeText, "It will be loud.");
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Quit Anyway", "Cancel"}));
        EXPECT_TRUE(shown.showsSuppressionButton);

        // The second run is set to press Cancel, so 1001 can only come from a panel that was shown
        // and 1000 from the suppressed key.
        application.setAlertResponse(1);
        application.setAlertSuppressionAnswer(false);
        const int second = runQuitPanel();
        EXPECT_EQ(application.alerts().size(), row.shownAgain ? 2u : 1u);
        EXPECT_EQ(second, row.shownAgain ? 1001 : 1000) << "a suppressed key answers the first button unshown";
        EXPECT_EQ(MWConditionalAlertIsShown("QuitPanelTestKey"), row.shownAgain);
    }
    MWConditionalAlertSetIsShown("QuitPanelTestKey", true);
}

TEST(ConditionalAlertPanel, MadePanelReportsTheAnswerAndTheBoxOnTheNextTurnAndKeepsOnlyAConsent)
{
    platform::testing::World world;
    auto& application = Application::shared();
    struct Row {
        const char* name;
        int pressed;
        bool ticked;
        bool shownAgain;
    };
    const Row rows[] = {
        {"default button", 0, false, true},
        {"alternate button", 1, false, true},
        {"default button with the box ticked", 0, true, false},
        {"alternate button with the box ticked", 1, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        application.reset();
        MWConditionalAlertSetIsShown("DeletePanelTestKey", true);
        application.setAlertResponse(row.pressed);
        application.setAlertSuppressionAnswer(row.ticked);
        // Both completions write to this by reference, so it has to live until the queue has run
        // them. While it is empty, no completion has been called.
        std::optional<std::pair<int, bool>> answer;
        MWCreateConditionalAlertPanel("DeletePanelTestKey", "Delete “Bass”?", "", "Delete", "Cancel")
            ->beginSheetModalForWindow(nullptr, [&](int response, bool boxOn) { answer = {response, boxOn}; });
        EXPECT_FALSE(answer) << "the completion waits for the next turn of the main queue";
        world.runUntilIdle();
        ASSERT_TRUE(answer);
        // The box is reported as it was left, even with the alternate button: the fourth row gives
        // 1001 and true, although that tick is not stored.
        EXPECT_EQ(*answer, std::make_pair(1000 + row.pressed, row.ticked));
        ASSERT_EQ(application.alerts().size(), 1u);
        const auto shown = application.alerts().front();
        EXPECT_EQ(shown.messageText, "Delete “Bass”?");
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
        EXPECT_TRUE(shown.showsSuppressionButton);
        EXPECT_TRUE(shown.asSheet);
        EXPECT_EQ(MWConditionalAlertIsShown("DeletePanelTestKey"), row.shownAgain);

        // Emptied because the third row's first answer is already 1000 and true; left in place, it
        // would satisfy the check below even if the second completion did not run.
        answer.reset();
        MWCreateConditionalAlertPanel("DeletePanelTestKey", "Delete “Bass”?", "", "Delete", "Cancel")
            ->beginSheetModalForWindow(nullptr, [&](int response, bool boxOn) { answer = {response, boxOn}; });
        world.runUntilIdle();
        EXPECT_EQ(application.alerts().size(), row.shownAgain ? 2u : 1u);
        if (!row.shownAgain) {
            EXPECT_EQ(answer, std::make_optional(std::make_pair(1000, true))) << "suppressed: the consent, unshown";
        }
    }
    MWConditionalAlertSetIsShown("DeletePanelTestKey", true);
}

TEST(LoginItems, FromTheUsersAutostartEntries)
{
    // The process number keeps test runs going on at the same time apart, and remove_all clears
    // what an earlier run with the same number may have left.
    const std::filesystem::path scratch = std::filesystem::path(::testing::TempDir()) / ("login-items-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    const std::filesystem::path autostart = scratch / "config" / "autostart";
    std::filesystem::create_directories(autostart);
    // Points the lookup at the scratch folder, so the entries of the user running the tests
    // neither count nor change.
    Variable config("XDG_CONFIG_HOME", (scratch / "config").string());
    struct Row {
        const char* name;
        std::optional<std::string> entry;   // the text of "<identifier>.desktop"; none: no file
        bool loginItem;
    };
    // The header line with its line feed is 16 bytes, so padding of kMWAutostartEntryMaxBytes - 16
    // makes a file of exactly the bound, which still counts; the next row is 16 bytes over and
    // does not. The padding starts with '#', so it reads as a comment. Hidden counts in the
    // [Desktop Entry] group alone, and spaces around '=' or a CR before the line feed do not
    // change a value.
    const Row rows[] = {
        {"no entry", std::nullopt, false},
        {"an entry", "[Desktop Entry]\nType=Application\nName=Tonara\nExec=tonara\n", true},
        {"a removed entry", "[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"an entry switched off", "[Desktop Entry]\nExec=tonara\nX-GNOME-Autostart-enabled = false\n", false},
        {"an entry switched on", "# started by the user\n[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"another group's Hidden does not count", "[Desktop Entry]\nExec=tonara\n[Desktop Action x]\nHidden=true\n", true},
        {"a file that is no desktop entry", "Exec=tonara\n", false},
        {"lines ending in CR LF", "[Desktop Entry]\r\nExec=tonara\r\nHidden=true\r\n", false},
        {"a last line without its end", "[Desktop Entry]\nHidden=true", false},
        {"an entry just within the size bound",
            "[Desktop Entry]\n" + std::string(kMWAutostartEntryMaxBytes - 16, '#'), true},
        {"an entry past the size bound", "[Desktop Entry]\n" + std::string(kMWAutostartEntryMaxBytes, '#'), false},
    };
    const std::filesystem::path path = autostart / "com.example.tonara.desktop";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the file of the row before, so that "no entry" would hold wherever that row stood
        // in the table.
        std::filesystem::remove(path);
        if (row.entry)
            std::ofstream(path) << *row.entry;
        EXPECT_EQ(MWIsBundleInLoginItemsWithMatchingIdentifier("com.example.tonara"), row.loginItem);
    }

    // Valid entries stand at the identifier's own path and one folder above, so the refusals below
    // cannot be due to a missing file. Joined to the folder as plain text, "../elsewhere" would
    // reach the second file and "../autostart/com.example.tonara" the first.
    std::ofstream(path) << "[Desktop Entry]\nExec=tonara\n";
    std::ofstream(scratch / "config" / "elsewhere.desktop") << "[Desktop Entry]\nExec=tonara\n";
    for (const char* identifier : {"com.example.other", "", "../elsewhere", "../autostart/com.example.tonara"}) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(MWIsBundleInLoginItemsWithMatchingIdentifier(identifier)) << "only the identifier's own entry counts";
    }
    {
        // With XDG_CONFIG_HOME unset, the folder falls back to .config/autostart under HOME, where
        // no entry was written. The end of this block restores both variables.
        Variable noConfig("XDG_CONFIG_HOME", std::nullopt);
        Variable home("HOME", (scratch / "home").string());
        EXPECT_EQ(MWLoginItemsFolder(), scratch / "home" / ".config" / "autostart");
        EXPECT_FALSE(MWIsBundleInLoginItemsWithMatchingIdentifier("com.example.tonara"));
    }
    std::filesystem::remove_all(scratch);
}

TEST(LoginItems, AnAddedEntryStartsTheQuotedProgramAndARemovedOneIsGone)
{
    const std::filesystem::path scratch = std::filesystem::path(::testing::TempDir()) / ("login-writes-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    Variable config("XDG_CONFIG_HOME", (scratch / "config").string());
    const std::filesystem::path entry = scratch / "config" / "autostart" / "com.example.tonara.desktop";

    // The folder is made on the way; characters the Exec key reserves are escaped.
    ASSERT_TRUE(MWAddBundleToLoginItems("com.example.tonara", "/opt/My \"Apps\"/$HOME`x`/Tonara"));
    EXPECT_TRUE(MWIsBundleInLoginItemsWithMatchingIdentifier("com.example.tonara"));
    std::ifstream read(entry);
    const std::string contents((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    // The path contains a space, so the program is put in double quotes to stay one argument.
    // Inside them each quote, dollar sign and backtick gets a backslash, so $HOME is written as
    // \$HOME and stays plain text.
    EXPECT_NE(contents.find("Exec=\"/opt/My \\\"Apps\\\"/\\$HOME\\`x\\`/Tonara\"\n"), std::string::npos) << contents;

    struct Refused {
        const char* name;
        std::string identifier;
        std::string program;
    };
    // A line break would end the Exec line early and turn the rest of the path into a key of its
    // own, here Hidden=true, which would switch the entry off. It is therefore refused rather than
    // escaped.
    const Refused refused[] = {
        {"an identifier leaving the folder", "../elsewhere", "/opt/Tonara"},
        {"an empty identifier", "", "/opt/Tonara"},
        {"a hidden file", ".tonara", "/opt/Tonara"},
        {"a program path with a line break", "com.example.broken", "/opt/Tonara\nHidden=true"},
        {"no program", "com.example.broken", ""},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(MWAddBundleToLoginItems(row.identifier, row.program));
    }
    // A refusal must also leave no file behind, neither outside the autostart folder nor inside
    // it.
    EXPECT_FALSE(std::filesystem::exists(scratch / "config" / "elsewhere.desktop"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "config" / "autostart" / "com.example.broken.desktop"));

    EXPECT_TRUE(MWRemoveBundleFromLoginItems("com.example.tonara"));
    EXPECT_FALSE(MWIsBundleInLoginItemsWithMatchingIdentifier("com.example.tonara"));
    EXPECT_TRUE(MWRemoveBundleFromLoginItems("com.example.tonara")) << "none left: done";
    // The entry is already gone, and removing an absent one answers true as above, so this false
    // comes from the form of the identifier.
    EXPECT_FALSE(MWRemoveBundleFromLoginItems("../autostart/com.example.tonara"));
    std::filesystem::remove_all(scratch);
}

TEST(DebugCenter, DebuggersNamedInTheEnvironmentStartActiveAndEcho)
{
    MWDebugCenter* center = MWDebugCenter::sharedCenter();
    // The centre is shared by the whole process, so the states are set first and do not depend on
    // which tests ran before.
    for (const char* name : {"ORB", "Tonara", "Audio Unit", "Sampler"})
        center->setDebuggerState(name, MWDebuggerState::Inactive);
    // The list is split at commas. The space after a comma is dropped while the one inside "Audio
    // Unit" is kept, and the empty item and the unknown name are passed over without stopping the
    // rest.
    center->activateDebuggersNamed("Tonara, Audio Unit,,Nobody");

    struct Row {
        const char* name;
        bool active;
    };
    const Row rows[] = {{"Tonara", true}, {"Audio Unit", true}, {"ORB", false}, {"Sampler", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto debugger = center->debuggerNamed(row.name);
        ASSERT_TRUE(debugger);
        debugger->clearLines();
        EXPECT_EQ(debugger->isActive(), row.active);
        ::testing::internal::CaptureStderr();
        MWLogDebuggerMessage(row.name, "volume = 0.5");
        const std::string echoed = ::testing::internal::GetCapturedStderr();
        // An active debugger writes its name, a colon and the message to the error stream; an
        // inactive one writes nothing. The line itself is recorded in both cases, without the name
        // in front.
        EXPECT_EQ(echoed, row.active ? std::string(row.name) + ": volume = 0.5\n" : std::string());
        EXPECT_EQ(debugger->lines(), std::vector<std::string>{"volume = 0.5"});
    }
    EXPECT_FALSE(center->debuggerNamed("Nobody")) << "an unknown name makes no debugger";

    auto tonara = center->debuggerNamed("Tonara");
    // Switching the debugger off is enough to silence it; its echo setting is not touched until
    // the loop below.
    tonara->setActive(false);
    ::testing::internal::CaptureStderr();
    MWLogDebuggerMessage("Tonara", "quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a debugger switched off echoes nothing";
    // The two debuggers activated above live on in the shared centre, so their echo, state and
    // recorded lines are cleared for the tests that follow.
    for (const char* name : {"Tonara", "Audio Unit"}) {
        center->debuggerNamed(name)->setEchoesLines(false);
        center->setDebuggerState(name, MWDebuggerState::Inactive);
        center->debuggerNamed(name)->clearLines();
    }
}
