// HDXKnownProcessesTests: exclusions with the 15-character rule, and policies by bundle identifier then name.
#include "HDXKnownProcesses.h"

#include <gtest/gtest.h>

using platform::foundation::Value;

TEST(HDXKnownProcesses, ExclusionsCompareBundlesWholeAndNamesOnFifteenCharacters)
{
    struct Row {
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> processName;
        bool excluded;
    };
    const Row rows[] = {
        {"listed bundle", "com.apple.finder", std::nullopt, true},
        {"bundle listed twice", "com.apple.SecurityFixer", std::nullopt, true},
        {"last shipped bundle", "com.velmora.capturo3.schedulehelper", std::nullopt, true},
        {"bundle prefix is not enough", "com.apple.find", std::nullopt, false},
        {"listed name", std::nullopt, "coreaudiod", true},
        {"long name cut on both sides", std::nullopt, "QuickLookUIHelper-Extra", true},
        {"long entry matches its cut", std::nullopt, "om.apple.MediaL", true},
        {"longer text of another entry", std::nullopt, "com.apple.MediaLibraryService", false},
        {"sixteen-character entry", std::nullopt, "AppleMobileDevice", true},
        {"fifteen-character entry", std::nullopt, "DataDetectorsDy", true},
        {"short name not cut", std::nullopt, "ssh-agen", false},
        {"excluded name wins over an unlisted bundle", "com.example.Tool", "launchd", true},
        {"neither", "com.example.Tool", "tool", false},
        {"nothing", std::nullopt, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string* bundleID = row.bundleID ? &*row.bundleID : nullptr;
        const std::string* name = row.processName ? &*row.processName : nullptr;
        EXPECT_EQ(HDXKnownProcesses::isProcessExcluded(bundleID, name), row.excluded);
    }
    EXPECT_EQ(HDXProcessBundleIDExclusions.size(), 145u) << "the shipped rows and the recorder's capture server";
    EXPECT_EQ(HDXProcessNameExclusions.size(), 112u);
}

TEST(HDXKnownProcesses, PoliciesComeFromTheBundleRecordThenTheNameRecord)
{
    struct Row {
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> processName;
        std::optional<std::pair<bool, bool>> policy;   // autostart, ignore
    };
    const Row rows[] = {
        {"bundle record", "com.apple.CoreSpeech", "anything", std::make_pair(true, false)},
        {"name record without a bundle", std::nullopt, "replayd", std::make_pair(false, false)},
        {"a name record is not a bundle record", "com.apple.audio.Core-Audio-Driver-Service", std::nullopt, std::nullopt},
        {"the same text as a name", std::nullopt, "com.apple.audio.Core-Audio-Driver-Service", std::make_pair(false, true)},
        {"unlisted bundle falls to the name", "com.example.Messages", "imagent", std::make_pair(false, true)},
        {"control centre autostarts", "com.apple.controlcenter", std::nullopt, std::make_pair(true, false)},
        {"last record", std::nullopt, "textunderstandingd", std::make_pair(false, true)},
        {"neither", "com.example.App", "app", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto policy = HDXKnownProcesses::audioPolicyForBundleID(row.bundleID ? &*row.bundleID : nullptr,
            row.processName ? &*row.processName : nullptr);
        ASSERT_EQ(policy.has_value(), row.policy.has_value());
        if (policy) {
            EXPECT_EQ(*policy->find(HDXProcessPolicyAutostartKey), Value(row.policy->first));
            EXPECT_EQ(*policy->find(HDXProcessPolicyIgnoreKey), Value(row.policy->second));
        }
    }
    EXPECT_EQ(HDXKnownProcesses::_audioPolicyDB().count(), 37u);
}
