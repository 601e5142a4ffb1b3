// SourceMenuTests: the special sources' identifiers, paths, processes, references and icons, and the launch notifications.
#include "CPKAudioSourceMenu.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplicationsList.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Value;

namespace {

// The expected path count below is worked out from this array's size, so an identifier added to or
// dropped from the menu must change here too.
const std::string_view kAllSpecialApps[] = {CPKSpecialAppVoiceOver, CPKSpecialAppFinder, CPKSpecialAppAirPlay,
    CPKSpecialAppControlCenter, CPKSpecialAppBackgroundSounds, CPKSpecialAppSiri, CPKSpecialAppSpokenContent,
    CPKSpecialAppTTS, CPKSpecialAppAllSpeechServices, CPKSpecialAppSoundEffects};

} // namespace

TEST(SourceMenu, EverySpecialSourceHasADistinctIdentifierAnApplicationAndProcesses)
{
    // A set drops equal strings, so two constants with the same text would leave fewer than the
    // array's ten entries.
    std::set<std::string_view> distinct(std::begin(kAllSpecialApps), std::end(kAllSpecialApps));
    EXPECT_EQ(distinct.size(), std::size(kAllSpecialApps));
    for (std::string_view identifier : kAllSpecialApps) {
        // Adds the identifier to failure messages, which would otherwise not tell which pass of
        // the loop failed.
        SCOPED_TRACE(identifier);
        auto source = CPKAudioSourceMenu::sourceForSpecialApp(identifier);
        // ASSERT leaves the test at once, because the next lines dereference the source.
        ASSERT_TRUE(source);
        EXPECT_FALSE(source->processReferences().empty());
        for (const HDXProcessReference& reference : source->processReferences())
            EXPECT_TRUE(reference.bundleID());
        auto app = CPKAudioSourceMenu::appRefForSpecialApp(identifier);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->customName(), std::string(identifier));
        // The reference must survive being written out as a property list and read back. The null
        // check comes first so a failed read is reported, not dereferenced.
        auto again = MWApplicationReference::objectWithPlistRepresentation(app->plistRepresentation());
        EXPECT_TRUE(again && again->isEqual(*app));
        EXPECT_TRUE(CPKAudioSourceMenu::iconForSpecialApp(identifier, 16));
    }
    EXPECT_FALSE(CPKAudioSourceMenu::sourceForSpecialApp("Player"));
    EXPECT_FALSE(CPKAudioSourceMenu::appRefForSpecialApp("Player"));
    EXPECT_FALSE(CPKAudioSourceMenu::iconForSpecialApp("Player", 16));
    // A known identifier still yields no icon when the size is zero.
    EXPECT_FALSE(CPKAudioSourceMenu::iconForSpecialApp(CPKSpecialAppSiri, 0));
}

TEST(SourceMenu, DisabledSourcesAreLeftOutOfTheMenusPaths)
{
    CPKAudioSourceMenu::setDisabledSpecialSources({std::string(CPKSpecialAppAllSpeechServices), std::string(CPKSpecialAppSoundEffects)});
    Value paths = CPKAudioSourceMenu::specialSourcePaths();
    ASSERT_TRUE(paths.dictionary());
    // Two of the ten sources are disabled, so eight paths should remain.
    EXPECT_EQ(paths.dictionary()->size(), std::size(kAllSpecialApps) - 2);
    EXPECT_FALSE(paths.dictionary()->contains(CPKSpecialAppSoundEffects));
    const Value* voiceOver = paths.dictionary()->find(CPKSpecialAppVoiceOver);
    // Checks both that the entry exists and that it holds a string before the string is read.
    ASSERT_TRUE(voiceOver && voiceOver->string());
    EXPECT_EQ(*voiceOver->string(), CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver)->path());
    EXPECT_TRUE(CPKAudioSourceMenu::sourceForSpecialApp(CPKSpecialAppSoundEffects)) << "a disabled source is still known";
}

TEST(ApplicationNotifications, OneNotificationPerLaunchAndTerminationFromTheFirstActivation)
{
    using platform::system::RunningApplication;
    // Declared first, so it is destroyed after the other locals.
    platform::testing::World world;
    auto applications = platform::system::RunningApplicationsList::create({RunningApplication{100, "com.example.a"}});
    platform::system::RunningApplications::setShared(applications);
    // The observer blocks append to this through a reference, so it is declared before they are
    // registered.
    std::vector<std::string> seen;
    auto observer = [&](std::string_view name) {
        return platform::observation::NotificationCenter::defaultCenter().addObserver(std::string(name), nullptr, nullptr,
            [&seen](const platform::observation::Notification& n) {
                const platform::foundation::Dictionary* info = n.userInfo.dictionary();
                const Value* pid = info ? info->find(CPApplicationNotificationPIDKey) : nullptr;
                seen.push_back(n.name + (pid ? " " + pid->description() : ""));
                // Compares the shared pointers, not the text they point at: the notification must
                // carry that very object.
                EXPECT_EQ(n.object, std::const_pointer_cast<std::string>(CPApplicationNotificationObject()));
            });
    };
    auto launches = observer(CPApplicationDidLaunchNotification);
    auto terminations = observer(CPApplicationDidTerminateNotification);

    // Process 200 starts before activation, so its launch must go unreported, both now and once
    // notifications are on.
    applications->setApplications({RunningApplication{100, "com.example.a"}, RunningApplication{200, "com.example.b"}});
    world.runUntilIdle();
    EXPECT_TRUE(seen.empty()) << "nothing before activation";

    EXPECT_EQ(CPApplicationNotificationsActivate(), 0);
    // A second activation also succeeds and must not double the notifications.
    EXPECT_EQ(CPApplicationNotificationsActivate(), 0);
    // Going from {100, 200} to {200, 300} launches 300, ends 100 and leaves 200 alone.
    applications->setApplications({RunningApplication{200, "com.example.b"}, RunningApplication{300, "com.example.c"}});
    world.runUntilIdle();
    // The exact comparison also fixes the order, launch before termination, and that the
    // termination carries no process identifier.
    EXPECT_EQ(seen, (std::vector<std::string>{"CPApplicationDidLaunchNotification 300", "CPApplicationDidTerminateNotification"}));
}
