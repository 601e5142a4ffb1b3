// BundleTests: a staged bundle's identifier and resources, damaged information lists and resource names that leave the tree.
#include "platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include "platform/Foundation/testing/ScratchFolder.h"

#include <fstream>

using namespace platform::foundation;
using platform::foundation::testing::ScratchFolder;

namespace {

// Missing parent folders are made first, because an ofstream does not create them. Opening
// truncates, so a second call for the same path replaces the file. The temporary stream is closed
// at the end of its statement, which puts the text in the file before a test reads it.
void write(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

constexpr std::string_view kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.app</string>
<key>NSPrincipalClass</key><string>ExampleApplication</string>
</dict></plist>)";

} // namespace

// Stages a fresh bundle tree in a scratch folder for each test, so a test may damage or remove its
// files without affecting the next.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_folder.path() / "Example.app";
        write(m_root / "Contents" / "Info.plist", kInfo);
        write(m_root / "Contents" / "Resources" / "Tour" / "config.json", "{}");
        // A resource without an extension, and an empty one: it counts as found although it holds
        // no bytes.
        write(m_root / "Contents" / "Resources" / "icon", "");
        // Lies beside the bundle, three levels above Resources. The climbing lookups aim at this
        // existing file, so they can't come back empty merely because nothing is there.
        write(m_folder.path() / "secret.json", "{}");
    }
    // The main bundle path is static state that outlives the fixture. Left set, it would point
    // later tests at a scratch tree that belonged to this one.
    void TearDown() override { Bundle::setMainBundlePath(std::nullopt); }

    ScratchFolder m_folder {"bundle"};
    std::filesystem::path m_root;
};

TEST_F(BundleTest, TheMainBundleAnswersFromTheStagedTree)
{
    Bundle::setMainBundlePath(m_root);
    auto bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.app");
    // Asserted rather than expected, as the next line dereferences the pointer.
    ASSERT_NE(bundle->objectForInfoDictionaryKey("NSPrincipalClass"), nullptr);
    EXPECT_EQ(*bundle->objectForInfoDictionaryKey("NSPrincipalClass")->string(), "ExampleApplication");
    EXPECT_EQ(bundle->bundleURL(), URL::fileURL(m_root.string()));
}

TEST_F(BundleTest, ResourcesAreFoundInsideTheResourcesFolderOnly)
{
    auto bundle = Bundle::atPath(m_root).value();
    struct Row {
        const char* name;
        std::string_view resource;
        std::string_view extension;
        std::string_view subdirectory;
        std::optional<std::filesystem::path> expected;
    };
    const std::filesystem::path resources = m_root / "Contents" / "Resources";
    // Joined as plain paths, the three rows for "secret" would each reach the staged secret.json:
    // three steps up from Resources leave the bundle, and an absolute right-hand side replaces the
    // left one in std::filesystem. The row with the empty name asks in Tour, where a .json file
    // does exist, and still expects nothing.
    const Row rows[] = {
        {"in a subdirectory", "config", "json", "Tour", resources / "Tour" / "config.json"},
        {"without an extension", "icon", "", "", resources / "icon"},
        {"missing", "config", "json", "", std::nullopt},
        {"a folder, not a file", "Tour", "", "", std::nullopt},
        {"a name climbing out", "../../../secret", "json", "", std::nullopt},
        {"a subdirectory climbing out", "secret", "json", "../../..", std::nullopt},
        {"an absolute subdirectory", "secret", "json", m_folder.path().c_str(), std::nullopt},
        {"an empty name", "", "json", "Tour", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bundle->pathForResource(row.resource, row.extension, row.subdirectory), row.expected);
    }
}

TEST_F(BundleTest, DamagedInformationListsAreErrorsAndTheMainBundleKeepsItsTree)
{
    struct Row {
        const char* name;
        std::string_view contents;
    };
    // The first text breaks off inside a key. The second is a well-formed property list whose root
    // is an array, so it has no keys to look up.
    const Row rows[] = {
        {"not a property list", "<plist><dict><key>x"},
        {"a list holding an array", R"(<plist version="1.0"><array/></plist>)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces just the information list; the resources from SetUp stay in place for the
        // lookup at the end of the loop.
        write(m_root / "Contents" / "Info.plist", row.contents);
        // The same damage has two outcomes: atPath reports it as an error, while the main bundle
        // still exists with its path and resources but without an identifier.
        EXPECT_FALSE(Bundle::atPath(m_root));
        Bundle::setMainBundlePath(m_root);
        auto bundle = Bundle::mainBundle();
        EXPECT_EQ(bundle->bundlePath(), m_root);
        EXPECT_EQ(bundle->bundleIdentifier(), std::nullopt);
        EXPECT_TRUE(bundle->pathForResource("config", "json", "Tour"));
    }
}

TEST_F(BundleTest, ATreeWithoutAnInformationListHasNoIdentifier)
{
    // An absent list is no error, unlike a damaged one: atPath succeeds and the information
    // dictionary is empty.
    std::filesystem::remove(m_root / "Contents" / "Info.plist");
    auto bundle = Bundle::atPath(m_root);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle.value()->bundleIdentifier(), std::nullopt);
    EXPECT_TRUE(bundle.value()->infoDictionary().empty());
}
