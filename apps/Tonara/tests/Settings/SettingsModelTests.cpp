// The settings model: tab selection and its saving, latency from slider values, accent and menu-bar icon texts, the
// login item written only on change, the window's delete key, resize time and System Settings watch, and the values
// that follow the Accessibility permission.
#include "TNQXSettingsModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/Observation/NotificationCenter.h"

#include "CYPermissionsManager.h"
#include "MWLoginItems.h"
#include "QXModelObserver.h"
#include "SettingsPaneState.h"
#include "TNAudio.h"
#include "TNPreferences.h"
#include "ThemeColours.h"

using platform::observation::AnyValue;

namespace {

// Each modifier is one bit, at the position AppKit uses in event flags, so combinations are made
// with a bitwise or: Shift with Caps Lock is 131072 + 65536 = 196608.
constexpr uint64_t kShift = uint64_t(1) << 17;
constexpr uint64_t kControl = uint64_t(1) << 18;
constexpr uint64_t kOption = uint64_t(1) << 19;
constexpr uint64_t kCommand = uint64_t(1) << 20;
constexpr uint64_t kCapsLock = uint64_t(1) << 16;

class SettingsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TNQXSettingsModel::setOwners({});
        model = TNQXSettingsModel::shared();
        // The model is shared and keeps the tab an earlier test chose, so each test starts from
        // General.
        model->selectTab(TNQXSettingsModel::kGeneralTab);
    }
    void TearDown() override
    {
        // Some tests install owners that capture their own local variables by reference. Those
        // variables are gone by now, so the owners are cleared before the queue runs what is left.
        TNQXSettingsModel::setOwners({});
        world.runUntilIdle();
    }

    std::string text(const char* key) const
    {
        const AnyValue value = model->valueForKey(key);
        return value.get<std::string>() ? *value.get<std::string>() : std::string("<none>");
    }
    // False stands for a stored false as well as for a key without a boolean value.
    bool flag(const char* key) const
    {
        const AnyValue value = model->valueForKey(key);
        return value.get<bool>() && *value.get<bool>();
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::shared_ptr<TNQXSettingsModel> model;
};

// Records each change the model announces, with the tab it shows at that moment.
class TabChanges : public QXModelObserver {
public:
    // Observation lasts as long as the object: the constructor registers and the destructor
    // removes. The model is held by reference and must outlive it, which is why the tests limit it
    // with a block.
    explicit TabChanges(TNQXSettingsModel& model) : m_model(model) { model.addChangeObserver(*this); }
    ~TabChanges() override { m_model.removeObserver(*this); }
    // The tab is read during the call. Reading it afterwards would show the final tab alone and
    // miss the empty one in between.
    void modelDidChange(QXModelBase&) override { seen.push_back(m_model.selectedTab()); }
    std::vector<std::string> seen;

private:
    TNQXSettingsModel& m_model;
};

TEST_F(SettingsModel, SelectingATabPassesThroughNoTabAndSavesOnlyTheTabsThemselves)
{
    const auto& state = TNPreferences::shared()->settingPaneState();
    {
        TabChanges changes(*model);
        // SetUp already chose General, so this selects the tab that is shown.
        model->selectTab(TNQXSettingsModel::kGeneralTab);
        EXPECT_TRUE(changes.seen.empty()) << "the tab shown: nothing sent";
    }
    {
        TabChanges changes(*model);
        model->selectTab(TNQXSettingsModel::kAudioTab);
        // One selection makes two announcements: the first finds no tab selected, the second the
        // new one.
        EXPECT_EQ(changes.seen, (std::vector<std::string> {"", "audio"})) << "no tab first, so the old pane goes first";
        EXPECT_EQ(state->selectedTab(), SelectedTab::audio);
        // A fresh object has to take the tab from the stored settings, whereas the check before it
        // asks the one already in memory.
        EXPECT_EQ(SettingsPaneState().selectedTab(), SelectedTab::audio) << "saved: a restart opens Audio";
    }
    EXPECT_TRUE(flag("audioTabSelected"));
    EXPECT_TRUE(flag("showAudio"));
    EXPECT_FALSE(flag("showGeneral"));

    // A restart reads the saved tab.
    EXPECT_EQ(TNQXSettingsModel().selectedTab(), "audio");

    // An unknown name is accepted as the current tab but matches no pane, so the flags below are
    // all false and the stored tab remains Audio.
    model->setSelectedTab("sound");
    EXPECT_EQ(model->selectedTab(), "sound");
    for (const char* key : {"generalTabSelected", "audioTabSelected", "appearanceTabSelected"})
        EXPECT_FALSE(flag(key)) << key;
    EXPECT_EQ(SettingsPaneState().selectedTab(), SelectedTab::audio) << "an unknown tab is not saved";
    EXPECT_TRUE(model->setValueForKey(AnyValue(std::string("appearance")), "selectedTab"));
    EXPECT_EQ(SettingsPaneState().selectedTab(), SelectedTab::appearance) << "a binding's write saves too";
}

TEST_F(SettingsModel, LatencyIsTheSliderValueRoundedHalfAwayFromZero)
{
    struct Row {
        float value;
        TNAudioLatencyMode mode;
        const char* label;
    };
    // Rounding goes to the nearest whole number: 0.49 gives 0 (Low), 0.5 gives 1 (Medium) and 1.5
    // gives 2 (High). What lands outside 0 to 2 reads as Medium: 2.6 gives 3 and -0.6 gives -1.
    // -0.4 still rounds to 0, so it is Low. NaN is Medium as well.
    const Row rows[] = {
        {0.0f, TNAudioLatencyMode::low, "Low"},
        {0.49f, TNAudioLatencyMode::low, "Low"},
        {0.5f, TNAudioLatencyMode::medium, "Medium"},
        {1.0f, TNAudioLatencyMode::medium, "Medium"},
        {1.49f, TNAudioLatencyMode::medium, "Medium"},
        {1.5f, TNAudioLatencyMode::high, "High"},
        {2.0f, TNAudioLatencyMode::high, "High"},
        {2.6f, TNAudioLatencyMode::medium, "Medium"},
        {-0.4f, TNAudioLatencyMode::low, "Low"},
        {-0.6f, TNAudioLatencyMode::medium, "Medium"},
        {-7.0f, TNAudioLatencyMode::medium, "Medium"},
        {std::numeric_limits<float>::quiet_NaN(), TNAudioLatencyMode::medium, "Medium"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // From the other end first, so each row really writes.
        model->setLatencyValue(row.mode == TNAudioLatencyMode::high ? 0.0f : 2.0f);
        // The value is widened to double on the way in. 0.5 and 1.5 are exact in float, so these
        // rows really test the halfway points.
        EXPECT_TRUE(model->setValueForKey(AnyValue(double(row.value)), "latencyValue"));
        EXPECT_EQ(TNAudio::shared()->latencyMode(), row.mode);
        EXPECT_EQ(text("latencyLabel"), row.label);
    }
}

TEST_F(SettingsModel, AccentNamesAreExactAndAStoredIndexPastTheTableReadsAsMatchSystem)
{
    struct Row {
        const char* written;
        int64_t stored;
    };
    // The order of the rows matters. A text that matches no name leaves the stored index alone, so
    // "graphite" still reads 8 from the row before, and "Teal" and the empty text still read 1
    // from "Blue".
    const Row rows[] = {
        {"Graphite", 8},
        {"graphite", 8},
        {"Blue", 1},
        {"Teal", 1},
        {"", 1},
        {"Match System", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        model->setValueForKey(AnyValue(std::string(row.written)), "accentColorValue");
        EXPECT_EQ(TNPreferences::shared()->selectedAppColor.get(), row.stored);
        // The stored number is the index into the table of names, so reordering the table would
        // change the meaning of settings already saved.
        EXPECT_EQ(text("accentColorValue"), TNQXSettingsModel::accentColorNames()[size_t(row.stored)]);
    }
    // No name leads to index 12, so it is written straight into the preference, as if it had been
    // stored there before.
    ASSERT_TRUE(TNPreferences::shared()->selectedAppColor.set(12).ok());
    EXPECT_EQ(text("accentColorValue"), "Match System");
    EXPECT_EQ(TNQXSettingsModel::accentSwatchColor(12), systemAccentAppColor()) << "drawn with the system's accent";
    // The range is checked at both ends: -1 falls back to the system accent like 12, while 8 is a
    // real entry and gives its own colour.
    EXPECT_EQ(TNQXSettingsModel::accentSwatchColor(-1), systemAccentAppColor());
    EXPECT_EQ(TNQXSettingsModel::accentSwatchColor(8), appColorOptions()[8].color());
}

TEST_F(SettingsModel, MenuBarIconTextsChooseTheIconAndItsImage)
{
    struct Row {
        const char* written;
        MenuIcon stored;
        const char* image;
    };
    const Row rows[] = {
        {"Speaker (System)", MenuIcon::speaker, "speaker.wave.3.fill"},
        {"Match Output Device", MenuIcon::device, "device"},
        {"match output device", MenuIcon::device, "device"},
        {"Speaker (Tonara)", MenuIcon::icon, "menubar-icon"},
        {"Speaker", MenuIcon::icon, "menubar-icon"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        model->setValueForKey(AnyValue(std::string(row.written)), "menuIconValue");
        EXPECT_EQ(TNPreferences::shared()->menuIcon.get(), row.stored);
        // The enum's value is used as the index into the list of names, so the two must stay in
        // the same order.
        EXPECT_EQ(text("menuIconValue"), TNQXSettingsModel::menuIconNames()[size_t(row.stored)]);
        EXPECT_EQ(text("menuIconImageName"), row.image);
    }
}

TEST_F(SettingsModel, TheLoginItemIsWrittenOnlyWhenMembershipChanges)
{
    // The scratch folder plays the part of the user's configuration folder, so no real login item
    // is touched.
    platform::foundation::testing::ScratchFolder home("settings-login");
    const std::filesystem::path bundle = home.path() / "Tonara.app";
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.tonara.settings</string></dict></plist>)";
    // The login item belongs to the main bundle, so the process is pointed at the one just made;
    // the path is reset at the end because it applies to the whole process.
    platform::foundation::Bundle::setMainBundlePath(bundle);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    // The entry follows the desktop autostart convention: a .desktop file in the autostart folder
    // of XDG_CONFIG_HOME, here named after the bundle identifier.
    const std::filesystem::path entry = home.path() / "autostart" / "com.example.tonara.settings.desktop";

    EXPECT_FALSE(flag("isInLoginItems"));
    model->setValueForKey(AnyValue(true), "isInLoginItems");
    EXPECT_TRUE(flag("isInLoginItems"));
    ASSERT_TRUE(std::filesystem::exists(entry));

    // Already a member: the person's own edit of the entry stays.
    std::ofstream(entry, std::ios::app) << "Comment=kept\n";
    // Setting true again must not touch the file, since writing it anew would lose the line just
    // appended.
    model->setValueForKey(AnyValue(true), "isInLoginItems");
    std::ifstream read(entry);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string contents((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("Comment=kept"), std::string::npos) << "no second write";

    model->setValueForKey(AnyValue(false), "isInLoginItems");
    EXPECT_FALSE(flag("isInLoginItems"));
    // Leaving the login items deletes the entry; it is not merely marked as off.
    EXPECT_FALSE(std::filesystem::exists(entry));

    ::unsetenv("XDG_CONFIG_HOME");
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}

TEST_F(SettingsModel, TestReleasesChooseTheUpdateChannelsFace)
{
    EXPECT_EQ(text("updateChannelValue"), "Official Releases");
    model->setValueForKey(AnyValue(true), "testReleasesEnabled");
    EXPECT_TRUE(MWPreferences::sharedPrefs()->downloadTestUpdates());
    EXPECT_EQ(text("updateChannelValue"), "Official and Test Releases");
    // Switching back shows that the text is worked out from the setting each time and does not
    // stick at its second value.
    model->setValueForKey(AnyValue(false), "testReleasesEnabled");
    EXPECT_EQ(text("updateChannelValue"), "Official Releases");

    EXPECT_TRUE(flag("versionCheckingEnabled")) << "on until switched off";
    model->setValueForKey(AnyValue(false), "versionCheckingEnabled");
    EXPECT_FALSE(TNPreferences::shared()->versionCheckEnabled());
}

TEST_F(SettingsModel, ThePermissionDecidesThePromptAndTheSuperVolumeKeysRowAndItsNoticeRefreshesTheModel)
{
    bool granted = false;
    // The owner captures the variable by reference, so changing it later changes the answer
    // without installing owners again. The owners not named here stay empty.
    TNQXSettingsModel::setOwners({.accessibilityPermissionGranted = [&granted] { return granted; }});
    EXPECT_TRUE(flag("accessibilityPermissionPromptVisible"));
    EXPECT_TRUE(flag("superVolumeKeysDisabled"));
    EXPECT_FALSE(flag("superVolumeKeys")) << "no media-key controller: off";

    // The recorder serves as a plain sign of change here; which tab it saw does not matter.
    TabChanges changes(*model);
    granted = true;
    // Posted on the thread that saw the change; the model hears of it on the main queue.
    platform::observation::NotificationCenter::defaultCenter().post({CYPermissionStatusChangedNotification, nullptr, {}});
    // Both steps come before the check: running the queue brings the notice to the model, and the
    // display loop is run after it.
    world.runUntilIdle();
    TNQXSettingsModel::runDisplayLoop();
    EXPECT_FALSE(changes.seen.empty());
    EXPECT_FALSE(flag("accessibilityPermissionPromptVisible"));
    EXPECT_FALSE(flag("superVolumeKeysDisabled"));
    EXPECT_TRUE(flag("accessibilityPermissionGranted"));
}

TEST_F(SettingsModel, TheDeleteKeyIsHandledWithCommandAloneEvenWithNothingSelected)
{
    struct Row {
        const char* name;
        uint16_t keyCode;
        uint64_t flags;
        bool handled;
    };
    // Command must be held, and Shift, Option or Control beside it makes the key someone else's.
    // Caps Lock is left out of the comparison, so deleting works while it is on. The last row has
    // the right modifier but the wrong key.
    const Row rows[] = {
        {"Command-Delete", TNQXSettingsModel::kDeleteKeyCode, kCommand, true},
        {"Command-Forward Delete", TNQXSettingsModel::kForwardDeleteKeyCode, kCommand, true},
        {"Command-Delete with Caps Lock", TNQXSettingsModel::kDeleteKeyCode, kCommand | kCapsLock, true},
        {"Command-Shift-Delete", TNQXSettingsModel::kDeleteKeyCode, kCommand | kShift, false},
        {"Command-Option-Delete", TNQXSettingsModel::kDeleteKeyCode, kCommand | kOption, false},
        {"Command-Control-Delete", TNQXSettingsModel::kDeleteKeyCode, kCommand | kControl, false},
        {"Delete alone", TNQXSettingsModel::kDeleteKeyCode, 0, false},
        {"Command-A", 0, kCommand, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model->handleWindowKeyEquivalent(row.keyCode, row.flags), row.handled);
    }
}

TEST_F(SettingsModel, ResizeTimeFollowsShiftAloneAndIsNoneWithoutAnimations)
{
    struct Row {
        const char* name;
        bool animationsOff;
        uint64_t held;
        double seconds;
    };
    // Shift stretches the time from 0.15 s to 0.6 s, four times as long. Caps Lock makes no
    // difference, while Option or Command beside Shift brings back the normal time. Animations
    // switched off win over Shift and give 0.
    const Row rows[] = {
        {"nothing held", false, 0, 0.15},
        {"Shift alone", false, kShift, 0.6},
        {"Shift with Caps Lock", false, kShift | kCapsLock, 0.6},
        {"Shift with Option", false, kShift | kOption, 0.15},
        {"Shift with Command", false, kShift | kCommand, 0.15},
        {"Shift with animations off", true, kShift, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The seconds are compared exactly, with no tolerance.
        EXPECT_EQ(TNQXSettingsModel::windowAnimationResizeTime(row.animationsOff, row.held), row.seconds);
    }
}

TEST_F(SettingsModel, WindowsShownBesideSystemSettingsStartTheWatchOnceAndTheLastToGoStopsIt)
{
    std::vector<bool> told;
    // The owner records each call, so the tests below can check how often it was told as well as
    // what.
    TNQXSettingsModel::setOwners({.besideSystemSettings = [&told](bool beside) { told.push_back(beside); }});
    auto first = platform::appkit::Window::create(CGRectMake(0, 0, 200, 200));
    auto second = platform::appkit::Window::create(CGRectMake(0, 0, 200, 200));
    const std::string systemSettings = TNQXSettingsModel::kSystemSettingsBundleIdentifier;

    model->windowStateDidChange(first, true, systemSettings);
    model->windowStateDidChange(second, true, systemSettings);
    // Only the step from no window to one is reported; the second window raises the count to 2
    // without another call.
    EXPECT_EQ(told, (std::vector<bool> {true})) << "once for the first window";
    EXPECT_EQ(model->windowsBesideSystemSettings(), 2u);
    model->windowStateDidChange(first, true, std::string("com.example.other"));
    model->windowStateDidChange(second, true, std::nullopt);
    // The first window leaving lowers the count from 2 to 1 and reports nothing; the second brings
    // it to 0 and reports false.
    EXPECT_EQ(told, (std::vector<bool> {true, false}));
    // System Settings is in front, but the window is not shown, so the count stays 0 and nothing
    // is sent.
    model->windowStateDidChange(first, false, systemSettings);
    EXPECT_EQ(told, (std::vector<bool> {true, false})) << "a hidden window is beside nothing";

    model->windowStateDidChange(first, true, systemSettings);
    // The test gives up its own pointer without telling the model that the window left. The model
    // must not keep the window alive itself, or it would go on counting it.
    first.reset();
    // A call without a window makes the model look again at the windows it knows. It finds the
    // first one gone, the count falls from 1 to 0, and the final false is sent.
    model->windowStateDidChange(nullptr, false, std::nullopt);
    EXPECT_EQ(told, (std::vector<bool> {true, false, true, false})) << "a window gone is no longer beside it";
}

} // namespace
