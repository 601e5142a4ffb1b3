// QXAssetsTests: a bundle's images by name, variants by style, later bundles replacing names.
#include "QXAssets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own directory under /tmp, created before the body runs and deleted with all
// its bundles afterwards. Only files are cleaned up here; names already loaded into QXAssets are
// left as they are.
class AssetBundles : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qx-assets-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Writes one of the two folder layouts and returns the bundle's path. Every file holds the
    // single byte "x", so loading can only go by file names, not by image content.
    std::string bundle(const std::string& name, const std::vector<std::string>& files, bool resourcesFolder = true)
    {
        fs::path path = m_root / name;
        fs::path assets = resourcesFolder ? path / "Contents" / "Resources" / "Assets" : path / "Assets";
        fs::create_directories(assets);
        for (const auto& file : files)
            std::ofstream(assets / file) << "x";
        return path.string();
    }

    fs::path m_root;
};

} // namespace

TEST_F(AssetBundles, NamesAndStyleVariants)
{
    auto first = bundle("First.bundle", {"knob.png", "knob~dark.png", "notes.txt", "~odd.png"});
    auto loaded = QXAssets::loadAssetsFromBundle(first);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, 3u);  // The text file is no image.
    struct Row {
        const char* name;
        std::vector<std::string> styles;
        // Dereferenced below without a check, so every row must give a value; an empty text stands
        // for the plain image.
        std::optional<std::string> style;
    };
    const Row rows[] = {
        {"no style: the plain image", {}, ""},
        {"a style without a variant: the plain image", {"pressed"}, ""},
        {"the first style with a variant", {"pressed", "dark"}, "dark"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto asset = QXAssets::imageForName("knob", row.styles);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->style, *row.style);
    }
    EXPECT_FALSE(QXAssets::imageForName("missing"));

    // This bundle keeps Assets directly under its root, so the flat layout is covered along with
    // the replacement.
    auto second = bundle("Second.bundle", {"knob.svg"}, false);
    ASSERT_TRUE(QXAssets::loadAssetsFromBundle(second).ok());
    auto replaced = QXAssets::imageForName("knob", {"dark"});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->style, "");  // The later bundle's knob has no dark variant.
    EXPECT_NE(replaced->path.find("Second.bundle"), std::string::npos);
}

TEST_F(AssetBundles, ABundleWithoutAssetsIsAnError)
{
    // The first folder exists but has no Assets inside, the second does not exist at all; both
    // must give an error, not a count of zero.
    fs::create_directories(m_root / "Empty.bundle");
    EXPECT_FALSE(QXAssets::loadAssetsFromBundle((m_root / "Empty.bundle").string()).ok());
    EXPECT_FALSE(QXAssets::loadAssetsFromBundle((m_root / "Missing.bundle").string()).ok());
}
