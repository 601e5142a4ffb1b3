// SystemAnswersTests: the hypervisor answer from processor-information fixtures, recorded bundle registrations and
// the presence of environment variables.
#include "platform/System/LaunchServices.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/SystemControl.h"

#include <gtest/gtest.h>

#include "platform/Foundation/testing/ScratchFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>

using namespace platform::system;
using platform::foundation::URL;
using platform::foundation::testing::ScratchFolder;

namespace {

// Feeds system queries with inputs the tests control and checks the answers. The fixture writes
// processor information to a scratch file and points the lookup at it, and TearDown removes that
// override so that later tests do not inherit it. The other tests work on process-wide state, the
// recorded registrations and the environment, and clear what they set.
class ProcessorInfoFixture : public ::testing::Test {
protected:
    void TearDown() override { setProcessorInfoPath(std::nullopt); }
    // The temporary stream closes at the end of its statement, so the contents are on file before
    // the path is handed over.
    void stage(std::string_view contents)
    {
        std::ofstream(m_folder.path() / "cpuinfo") << contents;
        setProcessorInfoPath(m_folder.path() / "cpuinfo");
    }

    // Destroyed with the fixture object, after TearDown has dropped the path that points into it.
    ScratchFolder m_folder {"cpuinfo"};
};

} // namespace

TEST_F(ProcessorInfoFixture, TheVirtualMachineAnswerFollowsTheHypervisorFlag)
{
    struct Row {
        const char* name;
        std::string_view contents;
        int32_t expected;
    };
    // The flag must be a whole word on a flags line: "hypervisor_x" and a model name holding the
    // word both give 0. Missing flags or an empty file also give 0, not an error.
    const Row rows[] = {
        {"a guest", "processor\t: 0\nflags\t\t: fpu vme sse2 hypervisor lahf_lm\n\nprocessor\t: 1\nflags\t\t: fpu hypervisor\n", 1},
        {"the flag last on the line", "flags\t\t: fpu vme hypervisor\n", 1},
        {"bare metal", "processor\t: 0\nflags\t\t: fpu vme sse2 lahf_lm\n", 0},
        {"the word in another field", "model name\t: hypervisor edition\nflags\t\t: fpu\n", 0},
        {"a flag that only begins with it", "flags\t\t: fpu hypervisor_x\n", 0},
        {"no flags at all (another architecture)", "processor\t: 0\nFeatures\t: fp asimd\n", 0},
        {"an empty file", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stage(row.contents);
        // -1 is neither answer, so a call that reports success without writing the value is
        // caught.
        int32_t value = -1;
        size_t size = sizeof value;
        ASSERT_EQ(systemControlByName("kern.hv_vmm_present", &value, &size), 0);
        EXPECT_EQ(size, sizeof value);
        EXPECT_EQ(value, row.expected);
    }
}

TEST_F(ProcessorInfoFixture, AMissingFileAnswersNoVirtualMachine)
{
    setProcessorInfoPath(m_folder.path() / "absent");
    int32_t value = -1;
    size_t size = sizeof value;
    ASSERT_EQ(systemControlByName("kern.hv_vmm_present", &value, &size), 0);
    EXPECT_EQ(value, 0);
}

TEST(SystemControl, LengthsAndUnknownNamesAnswerAsTheCallDoes)
{
    // A null buffer asks for the length alone: size goes from 0 to 4, the bytes of an int32_t.
    size_t size = 0;
    EXPECT_EQ(systemControlByName("kern.hv_vmm_present", nullptr, &size), 0);
    EXPECT_EQ(size, sizeof(int32_t));

    // Two bytes cannot hold the four-byte value, so the call fails instead of cutting it short.
    int16_t small = 0;
    size = sizeof small;
    errno = 0;
    EXPECT_EQ(systemControlByName("kern.hv_vmm_present", &small, &size), -1);
    EXPECT_EQ(errno, ENOMEM);

    int32_t value = 0;
    size = sizeof value;
    // Cleared first, so the ENOMEM of the previous call cannot be mistaken for this call's error.
    errno = 0;
    EXPECT_EQ(systemControlByName("kern.no_such_value", &value, &size), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(LaunchServices, RegistrationsAreRecordedWithTheScriptedStatus)
{
    // Registrations and the scripted status belong to the whole process, so the test resets them
    // before and after its work.
    LaunchServices::reset();
    const URL bundle = URL::fileURL("/Applications/Example.app");
    EXPECT_EQ(LaunchServices::registerURL(bundle, true), 0);
    LaunchServices::setRegisterStatus(-10811);
    EXPECT_EQ(LaunchServices::registerURL(bundle, false), -10811);
    // The refused registration is recorded as well, in call order and with its own flag. The reset
    // that follows clears the list and returns the status to 0.
    EXPECT_EQ(LaunchServices::registrations(),
        (std::vector<LaunchServices::Registration> {{bundle, true}, {bundle, false}}));
    LaunchServices::reset();
    EXPECT_TRUE(LaunchServices::registrations().empty());
    EXPECT_EQ(LaunchServices::registerURL(bundle, true), 0);
    LaunchServices::reset();
}

TEST(ProcessInfo, AnEnvironmentVariableSetToNothingCountsAsPresent)
{
    ::setenv("TONARA_TEST_EMPTY_VARIABLE", "", 1);
    ::setenv("TONARA_TEST_SET_VARIABLE", "1", 1);
    ::unsetenv("TONARA_TEST_ABSENT_VARIABLE");
    // Presence depends on the name being set, so an empty value still counts.
    EXPECT_TRUE(ProcessInfo::environmentHasVariable("TONARA_TEST_EMPTY_VARIABLE"));
    EXPECT_TRUE(ProcessInfo::environmentHasVariable("TONARA_TEST_SET_VARIABLE"));
    EXPECT_FALSE(ProcessInfo::environmentHasVariable("TONARA_TEST_ABSENT_VARIABLE"));
    ::unsetenv("TONARA_TEST_EMPTY_VARIABLE");
    ::unsetenv("TONARA_TEST_SET_VARIABLE");
}
