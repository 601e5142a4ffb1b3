// RunEnvironmentTests: the previews, tests and virtual-machine flags read from the environment and the kernel.
#include "TNRunEnvironment.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

namespace {

// A kernel that answers the hypervisor question with `answer`, or fails with ENOENT when there is none.
RunEnvironmentProbe probeWith(std::set<std::string> variables, std::optional<int32_t> answer)
{
    return {
        [variables](const std::string& name) { return variables.contains(name); },
        [answer](std::string_view name, void* value, size_t* size) {
            if (!answer || name != "kern.hv_vmm_present") {
                errno = ENOENT;
                return -1;
            }
            if (*size < sizeof(int32_t)) {
                errno = ENOMEM;
                return -1;
            }
            std::memcpy(value, &*answer, sizeof(int32_t));
            *size = sizeof(int32_t);
            return 0;
        },
    };
}

} // namespace

TEST(RunEnvironment, FlagsFollowTheEnvironmentAndTheKernel)
{
    struct Row {
        const char* name;
        std::set<std::string> variables;
        std::optional<int32_t> hypervisor;
        RunEnvironmentFlags expected;
    };
    const Row rows[] = {
        {"nothing set", {}, 0, {false, false, false}},
        {"the preview variable", {"XCODE_RUNNING_FOR_PREVIEWS"}, 0, {true, false, false}},
        {"the playground variable alone", {"XCODE_RUNNING_FOR_PLAYGROUNDS"}, 0, {true, false, false}},
        {"both preview variables", {"XCODE_RUNNING_FOR_PREVIEWS", "XCODE_RUNNING_FOR_PLAYGROUNDS"}, 0, {true, false, false}},
        {"the test variable", {"XCTestConfigurationFilePath"}, 0, {false, true, false}},
        {"the hypervisor present", {}, 1, {false, false, true}},
        {"a hypervisor answer other than one", {}, 7, {false, false, true}},
        {"tests in a virtual machine", {"XCTestConfigurationFilePath"}, 1, {false, true, true}},
        {"a failing kernel query", {"XCTestConfigurationFilePath"}, std::nullopt, {false, true, false}},
        {"a similar name counts for nothing", {"XCODE_RUNNING_FOR_PREVIEW"}, 0, {false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(evaluateRunEnvironment(probeWith(row.variables, row.hypervisor)), row.expected);
    }
}

// An empty value is still a variable: the process's own environment is read for presence alone.
TEST(RunEnvironment, AnEmptyValueCounts)
{
    ASSERT_EQ(setenv("XCODE_RUNNING_FOR_PREVIEWS", "", 1), 0);
    const RunEnvironmentFlags flags = evaluateRunEnvironment(RunEnvironmentProbe::process());
    unsetenv("XCODE_RUNNING_FOR_PREVIEWS");
    EXPECT_TRUE(flags.runningForPreviews);
    EXPECT_FALSE(evaluateRunEnvironment(RunEnvironmentProbe::process()).runningForPreviews);
}

// The process's flags are fixed at their first read.
TEST(RunEnvironment, ProcessFlagsAreReadOnce)
{
    const bool first = isRunningForPreviews();
    ASSERT_EQ(setenv("XCODE_RUNNING_FOR_PREVIEWS", "1", 1), 0);
    const bool later = isRunningForPreviews();
    unsetenv("XCODE_RUNNING_FOR_PREVIEWS");
    EXPECT_EQ(later, first);
}
