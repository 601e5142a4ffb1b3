// TNAudioWindowsIconCacheTests: executables read safely and once, absences remembered, images resized.
#include "TNAudioWindowsIconCache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PEFixture.h"
#include "TNWindowsExecutableIcon.h"
#include "TemporaryTree.h"

using namespace sourcestesting;

namespace {

// Checks how an icon is read out of a Windows executable, remembered by path and given another
// size. The executables are built in memory, written to a temporary tree and read back, first by
// the plain loader and then through the cache. Different fill values make different icons, which
// lets a test replace a file's contents and see whether the cache reads it again.
std::vector<uint8_t> executableWithIcon(uint8_t fill)
{
    pefixture::Options options;
    options.groups = {{1, {{48, 48, 1}}}};
    options.images = {{1, pefixture::bitmapImage(40, fill)}};
    return pefixture::build(options);
}

} // namespace

TEST(TNAudioWindowsIconCache, LoadsTheExecutablesIconAsICOBytes)
{
    TemporaryTree tree;
    std::vector<uint8_t> pe = executableWithIcon(7);
    auto image = TNAudioWindowsIconCache::loadWindowsExecutableImage(tree.file("game.exe", pe));
    ASSERT_TRUE(image && image->data);
    EXPECT_EQ(*image->data, *TNWindowsExecutableIcon::icoData(pe));
    EXPECT_EQ(image->size, 48);
    // The image lives in its bytes alone, so it names no file that would have to stay in place.
    EXPECT_TRUE(image->path.empty());
}

TEST(TNAudioWindowsIconCache, ReadsOnlyRegularFilesOfBoundedSize)
{
    TemporaryTree tree;
    std::string fifo = tree.path("fifo.exe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string large = tree.file("large.exe", executableWithIcon(1));
    // One byte past the cap. The file still begins as a valid executable with an icon, so its size
    // is the only reason left to refuse it.
    ASSERT_EQ(::truncate(large.c_str(), off_t(TNAudioWindowsIconCache::kMaxExecutableSize + 1)), 0);   // Sparse.
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {
        {"a FIFO, which would block a reader without a writer", fifo},
        {"a device", "/dev/zero"},
        {"a folder", tree.folder("folder.exe")},
        {"a file past the size cap", large},
        {"an empty file", tree.file("empty.exe")},
        {"no file", tree.path("missing.exe")},
        {"a file without icons", tree.file("plain.exe", std::vector<uint8_t>(4096, 'M'))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(TNAudioWindowsIconCache::loadWindowsExecutableImage(row.path));
    }
}

TEST(TNAudioWindowsIconCache, ReadsEachFileOnceAndRemembersAbsence)
{
    TemporaryTree tree;
    std::string game = tree.file("game.exe", executableWithIcon(1));
    std::string broken = tree.file("broken.exe", {'M', 'Z'});

    auto first = TNAudioWindowsIconCache::cachedWindowsExecutableIcon(game, 32);
    ASSERT_TRUE(first);
    EXPECT_FALSE(TNAudioWindowsIconCache::cachedWindowsExecutableIcon(broken, 32));

    // New contents at both paths: the answers stay those of the first reads.
    tree.file("game.exe", executableWithIcon(2));
    // This file now has a readable icon, yet the lookup below must still give none: a failed read
    // is remembered like a successful one.
    tree.file("broken.exe", executableWithIcon(3));
    auto again = TNAudioWindowsIconCache::cachedWindowsExecutableIcon(game, 16);
    ASSERT_TRUE(again);
    // Compares the shared pointers, not the bytes: the 16 and 32 answers use one buffer and differ
    // in their size field.
    EXPECT_EQ(again->data, first->data);
    EXPECT_EQ(again->size, 16);
    EXPECT_FALSE(TNAudioWindowsIconCache::cachedWindowsExecutableIcon(broken, 32));
    // Even with the file gone the answer comes from memory.
    std::filesystem::remove(game);
    EXPECT_TRUE(TNAudioWindowsIconCache::cachedWindowsExecutableIcon(game, 32));
}

TEST(TNAudioWindowsIconCache, ResizesToPositiveSizesOnly)
{
    // Two bytes that are no real icon are enough, because resizing changes the size field and
    // shares the data without decoding it.
    MWImage image {"", 48, std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t> {1, 2})};
    EXPECT_EQ(vl_imageWithSize(image, 24)->size, 24);
    EXPECT_EQ(vl_imageWithSize(image, 24)->data, image.data);
    EXPECT_FALSE(vl_imageWithSize(image, 0));
    EXPECT_FALSE(vl_imageWithSize(std::nullopt, 24));
}
