// SourceViewAlertButtonTests: which alert a source's conditions call for, in the table's order, with its texts and
// buttons; and the plain and the suppressible panel with their destructive buttons.
#include "SourceViewAlertButton.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/testing/World.h"

#include "MWConditionalAlertPanel.h"

namespace {

using Conditions = SourceViewAlertButton::Conditions;
using State = SourceViewAlertButton::AlertState;

// Everything that could raise an alert at once, for the order to decide.
Conditions everything()
{
    // The fields excluded, allowDoubleCapture and deviceIgnored are not set here, so they keep
    // their defaults; the rows that need one of them turn it on themselves.
    Conditions all;
    all.controlsDisabled = true;
    all.tahoeFlags = TNTahoeCompatibilityModeFlags::sampleRateMatching;
    all.screenCapture = true;
    // The table checks the first value as the alert's title and the third as its learn-more link;
    // the text in the middle is not compared.
    all.exclusive = Conditions::Exclusive {"Output Device Locked", "Locked.", "https://example.com/hog"};
    all.muteWarning = true;
    all.unsupportedDevice = true;
    all.name = "Music";
    all.deviceName = "Headphones";
    return all;
}

// The size is compared first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap round to a huge position. An empty ending matches every text, which is why
// the table test also compares emptiness.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(SourceViewAlertButton, TheFirstConditionThatAppliesChoosesTheAlert)
{
    // One row is one call of alertState. An empty kind means that no alert is expected, and the
    // remaining texts of such a row are then not looked at.
    struct Row {
        const char* name;
        std::function<void(Conditions&)> leaveOut;   // applied to everything()
        std::optional<std::string> kind;
        std::string title;
        std::string primary;
        std::optional<std::string> secondary;
        std::string learnMoreEnd;
    };
    // The rows run down the order of precedence. Each one switches off the conditions that won in
    // the rows before it, so the next condition in line decides while the lower ones are still
    // set. A new alert kind belongs at its place in this order, and the rows after it must then
    // clear its condition too.
    const Row rows[] = {
        {"excluded: none, whatever else applies", [](Conditions& c) { c.excluded = true; }, std::nullopt, "", "",
            std::nullopt, ""},
        {"controls disabled first, even on a muted device", [](Conditions&) {}, "chrome",
            "Audio From “Music” Is Played by Google Chrome", "OK", std::nullopt, ""},
        {"the compatibility flags with sample-rate matching", [](Conditions& c) { c.controlsDisabled = false; },
            "tahoe", "MacOS 26 (Tahoe) Compatibility Issue", "OK", std::nullopt,
            "/support/ping/apps-tahoe-issues-sampleRate.php"},
        {"the compatibility flags without it",
            [](Conditions& c) {
                c.controlsDisabled = false;
                // A non-empty flag set for which the same alert is expected, with only the
                // learn-more page differing from the row before.
                c.tahoeFlags = TNTahoeCompatibilityModeFlags {2};
            },
            "tahoe", "MacOS 26 (Tahoe) Compatibility Issue", "OK", std::nullopt,
            "/support/ping/apps-tahoe-issues-facetime.php"},
        {"screen capture while double capture is allowed",
            [](Conditions& c) {
                c.controlsDisabled = false;
                c.tahoeFlags = {};
                // Capture is still detected in both capture rows; this switch alone changes the
                // title from "Audio Processing Deactivated" to "Deactivation Recommended", and the
                // second button from reactivating to deactivating.
                c.allowDoubleCapture = true;
            },
            "screenCapture", "Deactivation Recommended", "OK", "Deactivate Tonara", "/support/ping/TN-othercapture.php"},
        {"screen capture while it is not",
            [](Conditions& c) {
                c.controlsDisabled = false;
                c.tahoeFlags = {};
            },
            "screenCapture", "Audio Processing Deactivated", "OK", "Reactivate Tonara",
            "/support/ping/TN-othercapture.php"},
        {"the exclusive-use alert",
            [](Conditions& c) {
                c.controlsDisabled = false;
                c.tahoeFlags = {};
                c.screenCapture = false;
            },
            "exclusive", "Output Device Locked", "OK", std::nullopt, "https://example.com/hog"},
        {"the muted device",
            [](Conditions& c) {
                c.controlsDisabled = false;
                c.tahoeFlags = {};
                c.screenCapture = false;
                // The exclusive-use alert is an optional that carries its own texts, so it is
                // taken out by emptying it rather than by setting a flag to false.
                c.exclusive.reset();
            },
            "mute", "Output Device Muted", "Unmute", "Cancel", ""},
        {"an unsupported device being processed",
            [](Conditions& c) {
                c.controlsDisabled = false;
                c.tahoeFlags = {};
                c.screenCapture = false;
                c.exclusive.reset();
                c.muteWarning = false;
            },
            "unsupported", "Deactivate Tonara’s Processing?", "OK", "Deactivate Processing", ""},
        {"an unsupported device left alone",
            [](Conditions& c) {
                c.controlsDisabled = false;
                c.tahoeFlags = {};
                c.screenCapture = false;
                c.exclusive.reset();
                c.muteWarning = false;
                // The kind stays "unsupported"; the flag only turns the question and the second
                // button round, from deactivating to reactivating.
                c.deviceIgnored = true;
            },
            "unsupported", "Reactivate Tonara’s Processing?", "OK", "Reactivate Processing", ""},
        {"nothing applies",
            [](Conditions& c) {
                // Starts again from default conditions rather than clearing one field after
                // another, so the row also shows that a source with nothing but a name raises no
                // alert.
                c = Conditions {};
                c.name = "Music";
            },
            std::nullopt, "", "", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, since leaveOut changes it in place and one row's clearing must
        // not reach the next.
        Conditions conditions = everything();
        row.leaveOut(conditions);
        const std::optional<State> state = SourceViewAlertButton::alertState(conditions);
        // An assertion, not an expectation: it ends the whole test on a mismatch, because the
        // lines below read both optionals. Once it has passed, an empty state means that the row
        // expected none.
        ASSERT_EQ(state.has_value(), row.kind.has_value());
        if (!state)
            continue;
        EXPECT_EQ(state->kind, *row.kind);
        EXPECT_EQ(state->title, row.title);
        EXPECT_EQ(state->primaryTitle, row.primary);
        EXPECT_EQ(state->hasSecondary, row.secondary.has_value());
        // The second title is compared only where the row names one; without it, hasSecondary
        // being false is the whole requirement.
        if (row.secondary) {
            EXPECT_EQ(state->secondaryTitle, *row.secondary);
        }
        EXPECT_TRUE(endsWith(state->learnMore, row.learnMoreEnd)) << state->learnMore;
        // Needed beside the ending check: a row with an empty ending would accept any link there,
        // while here it demands that there be none.
        EXPECT_EQ(state->learnMore.empty(), row.learnMoreEnd.empty());
    }
}

TEST(SourceViewAlertButton, TheMessagesNameTheSourceAndTheDevice)
{
    // One set of conditions is carried through all the steps, so the order of the changes matters:
    // a condition that ranks higher has to be cleared before a lower one can show its message.
    Conditions conditions;
    conditions.name = "Music";
    conditions.deviceName = "Headphones";
    conditions.tahoeFlags = TNTahoeCompatibilityModeFlags {2};
    EXPECT_EQ(SourceViewAlertButton::alertState(conditions)->message,
        "To avoid a bug in this version of MacOS, Tonara’s adjustments for “Music” are disabled.");
    conditions.tahoeFlags = {};
    conditions.muteWarning = true;
    EXPECT_EQ(SourceViewAlertButton::alertState(conditions)->message,
        "The audio device “Headphones” is currently muted, so no audio will be heard from “Music”. Would you like to "
        "unmute the device?");
    // Mute ranks above the unsupported device, so leaving it on would give the mute message again.
    conditions.muteWarning = false;
    conditions.unsupportedDevice = true;
    EXPECT_EQ(SourceViewAlertButton::alertState(conditions)->message,
        "Tonara is currently processing audio for “Headphones”, a device created by other audio adjusting software. "
        "This may lead to audio conflicts.\n\nIf audio on your system is not working as expected, you can deactivate "
        "Tonara’s processing for “Headphones”.");
    // The unsupported device is deliberately still set: screen capture ranks above it, so nothing
    // has to be cleared. As allowDoubleCapture was never turned on, the message says that
    // processing is deactivated.
    conditions.screenCapture = true;
    EXPECT_EQ(SourceViewAlertButton::alertState(conditions)->message,
        "Tonara has detected system audio is being captured by another process.\n\nTo avoid doubled audio, Tonara’s "
        "processing is deactivated.");
}

TEST(SourceViewAlertButton, APanelWithAKeyOffersToStayAwayAndDestructiveButtonsAreMarked)
{
    platform::testing::World world;
    // Without a key the result holds the plain panel and no conditional one, and the single title
    // given stays the only button.
    auto plain = SourceViewAlertButton::makeAlertPanel(std::nullopt, "Title", "Message", "Reset All", std::nullopt);
    ASSERT_TRUE(plain.plain);
    EXPECT_FALSE(plain.conditional);
    EXPECT_EQ(plain.alert().buttonTitles(), (std::vector<std::string> {"Reset All"}));

    // The same call shape with a key: the conditional panel is made instead, and although no
    // second title is passed, a "Cancel" button is added.
    auto suppressible = SourceViewAlertButton::makeAlertPanel("dev.unsupportedDeviceAlertSupressed", "Title",
        "Message", "OK", std::nullopt);
    ASSERT_TRUE(suppressible.conditional);
    EXPECT_EQ(suppressible.conditional->identifier(), "dev.unsupportedDeviceAlertSupressed");
    EXPECT_EQ(suppressible.alert().buttonTitles(), (std::vector<std::string> {"OK", "Cancel"}))
        << "a second button to decline with";

    auto& application = platform::appkit::Application::shared();
    // The application is shared and its list of alerts may already hold entries, so the test
    // counts from here instead of expecting exactly one.
    const size_t before = application.alerts().size();
    auto both = SourceViewAlertButton::makeAlertPanel(std::nullopt, "T", "M", "Delete Preset", "Keep");
    both.alert().runModal();
    ASSERT_EQ(application.alerts().size(), before + 1);
    const auto record = application.alerts().back();
    EXPECT_EQ(record.messageText, "T");
    EXPECT_EQ(record.informativeText, "M");
    // The numbers are button positions: 0 is "Delete Preset", and "Keep" at position 1 must not be
    // listed.
    EXPECT_EQ(record.destructiveButtons, (std::vector<size_t> {0})) << "only the button that deletes";
}
