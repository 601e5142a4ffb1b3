// TNAudioUnitPolicyTests: the shipped lists, order and duplicates, replacement, and a broken resource stopping the process.
#include "TNAudioUnitPolicy.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TNAudioResources.h"

namespace fs = std::filesystem;

namespace {

// A resource directory of its own, holding one TNAudioUnitPolicy.plist. The
// lists are read once per process, so each test starts from none read and
// leaves none behind.
class UnitPolicyResource : public testing::Test {
protected:
    // Starts from no lists read, so the first accessor a test calls reads the file that test
    // supplies.
    void SetUp() override
    {
        TNAudioUnitPolicy::reset();
        // mkdtemp rewrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tnaudio-unit-policy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_directory = pattern;
    }
    // The shipped-resource test has no fixture, so when it runs after these in the same process it
    // depends on this teardown to drop both the directory and the lists read from it.
    void TearDown() override
    {
        TNAudioResources::setDirectory(std::nullopt);
        TNAudioUnitPolicy::reset();
        fs::remove_all(m_directory);
    }
    void use(const std::string& plistBody)
    {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the directory is switched to it.
        std::ofstream(m_directory / "TNAudioUnitPolicy.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" << plistBody << "</plist>";
        TNAudioResources::setDirectory(m_directory.string());
    }
    fs::path m_directory;
};

// Leaves out "hidden" on purpose: each body puts that key in front, well formed or broken, or
// omits it to get the missing-key case.
const char* const kAllKeys = "<key>keepAlive</key><array/><key>dummyOnly</key><array/><key>appleAllowed</key><array/>"
                             "<key>generic</key><array/><key>parameterOnly</key><array><string>Vendor</string></array>";

} // namespace

TEST(TNAudioUnitPolicy, TheShippedResourceHasEveryList)
{
    EXPECT_FALSE(TNAudioUnitPolicy::hidden().empty());
    EXPECT_TRUE(TNAudioUnitPolicy::appleAllowed().count("aufx.appl.dcmp"));
    EXPECT_TRUE(TNAudioUnitPolicy::keepAlive().count("aufx.appl.dcmp"));
    EXPECT_FALSE(TNAudioUnitPolicy::dummyOnly().empty());
    EXPECT_FALSE(TNAudioUnitPolicy::forcedGeneric().empty());
    EXPECT_FALSE(TNAudioUnitPolicy::parameterOnly().empty());
    EXPECT_EQ(TNAudioUnitPolicy::AUPolicy().size(), 6u);
}

TEST_F(UnitPolicyResource, HiddenKeepsItsOrderAndSetsCollapseDuplicates)
{
    use(std::string("<dict><key>hidden</key><array><string>b.x.y</string><string>a.x.y</string><string>b.x.y</string></array>")
        + kAllKeys + "</dict>");
    // A vector, so the second "b.x.y" stays in place; the other lists compared here are sets.
    EXPECT_EQ(TNAudioUnitPolicy::hidden(), (std::vector<std::string>{"b.x.y", "a.x.y", "b.x.y"}));
    EXPECT_EQ(TNAudioUnitPolicy::parameterOnly(), TNAudioUnitPolicy::Set{"Vendor"});
    // The new set takes the place of the one read from the file: "Vendor" is gone and the two
    // equal entries become one.
    TNAudioUnitPolicy::setParameterOnly({"Other", "Other"});
    EXPECT_EQ(TNAudioUnitPolicy::parameterOnly(), TNAudioUnitPolicy::Set{"Other"}) << "replaced for the rest of the process";
}

TEST_F(UnitPolicyResource, ABrokenResourceStopsTheProcessWhereItIsRead)
{
    struct Row {
        const char* name;
        std::string body;  // Empty: no file at all.
        const char* message;
    };
    // The missing-file row has to come first, because use() leaves its plist in the directory that
    // the rows share.
    const Row rows[] = {
        {"missing resource", "", "TNAudioUnitPolicy.plist resource is missing"},
        {"not a dictionary", "<array/>", "no array under \"hidden\""},
        {"key missing", std::string("<dict>") + kAllKeys + "</dict>", "no array under \"hidden\""},
        {"entry not text", std::string("<dict><key>hidden</key><array><integer>1</integer></array>") + kAllKeys + "</dict>",
            "not text under \"hidden\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.body.empty())
            TNAudioResources::setDirectory(m_directory.string());
        else
            use(row.body);
        // The death test runs the read in a child process, so the parent still has no lists read
        // when the next row begins. The message is matched as a regular expression.
        EXPECT_DEATH(TNAudioUnitPolicy::hidden(), row.message);
    }
}
