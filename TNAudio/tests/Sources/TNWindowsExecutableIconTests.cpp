// TNWindowsExecutableIconTests: icon groups chosen from executables built in memory, their ICO bytes, and refused input.
#include "TNWindowsExecutableIcon.h"

#include <gtest/gtest.h>

#include "PEFixture.h"

using namespace pefixture;

namespace {

// Describes small PE files as Options, builds them in memory, hands them to
// TNWindowsExecutableIcon::icoData and decodes the returned ICO bytes with le16, le32 and
// icoImages. Images within one input differ in kind, size or second argument, so the bytes found
// in the result tell which group was chosen. twoGroups is the shared input for the tests of string
// names, damaged headers and truncation. The last test needs no executable and feeds raw group
// bytes straight to groupEntries.
uint32_t le16(const std::vector<uint8_t>& b, size_t at)
{
    // The shift binds tighter than the |, so the bytes 34 12 give 0x1234. at() throws on an index
    // past the end, which fails the test instead of reading stray memory.
    return b.at(at) | b.at(at + 1) << 8;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // le16 returns an unsigned 32-bit value, so a high half of 0x8000 or more can be shifted by 16
    // without overflowing a signed int.
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The image bytes an ICO file lists, in its directory's order.
std::vector<std::vector<uint8_t>> icoImages(const std::vector<uint8_t>& ico)
{
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t i = 0; i < le16(ico, 4); ++i) {
        // An ICO starts with 6 bytes, the image count at byte 4, then has 16-byte entries with the
        // image's size at +8 and its offset from the start of the file at +12. For the second
        // entry these are bytes 30 and 34.
        uint32_t size = le32(ico, 6 + 16 * i + 8), offset = le32(ico, 6 + 16 * i + 12);
        images.emplace_back(ico.begin() + offset, ico.begin() + offset + size);
    }
    return images;
}

// Group 1 holds two bitmaps of 16 and 32 pixels, group 2 a single PNG whose side is stored as 0,
// meaning 256. Group 2 wins, so an icon made from this input begins with image 20.
Options twoGroups(bool pe32Plus)
{
    Options options;
    options.pe32Plus = pe32Plus;
    options.groups = {{1, {{16, 16, 10}, {32, 32, 11}}}, {2, {{0, 0, 20}}}};
    options.images = {{10, bitmapImage(40, 1)}, {11, bitmapImage(60, 2)}, {20, pngImage(80)}};
    return options;
}

} // namespace

TEST(TNWindowsExecutableIcon, WritesTheChosenGroupAsAnICOFile)
{
    // The 64-bit optional header is longer, which moves the data directories and with them the
    // resource table's entry; the icon must come out the same from both.
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "64-bit optional header" : "32-bit optional header");
        Options options;
        options.pe32Plus = pe32Plus;
        options.groups = {{7, {{16, 16, 1, 4}, {48, 48, 2}}}};
        options.images = {{1, bitmapImage(40, 0xA1)}, {2, bitmapImage(72, 0xB2)}};
        auto ico = TNWindowsExecutableIcon::icoData(build(options));
        ASSERT_TRUE(ico);
        // Comes before the plain [] reads below, which don't check bounds: 6 header bytes plus two
        // entries of 16.
        ASSERT_GE(ico->size(), 6u + 32);
        EXPECT_EQ(le16(*ico, 0), 0u);
        EXPECT_EQ(le16(*ico, 2), 1u);
        ASSERT_EQ(le16(*ico, 4), 2u);
        // Width, height, colours, reserved, planes, bits, size and offset of each image.
        EXPECT_EQ((*ico)[6], 16);
        EXPECT_EQ((*ico)[7], 16);
        EXPECT_EQ((*ico)[8], 4);
        EXPECT_EQ((*ico)[9], 0);
        EXPECT_EQ(le16(*ico, 10), 1u);
        EXPECT_EQ(le16(*ico, 12), 32u);
        EXPECT_EQ(le32(*ico, 14), 40u);
        // Image data follows the directory without gaps: the first image at 38, the second at 38 +
        // 40 = 78, and the file ends at 78 + 72 = 150.
        EXPECT_EQ(le32(*ico, 18), 6u + 32);
        EXPECT_EQ(le32(*ico, 22 + 8), 72u);
        EXPECT_EQ(le32(*ico, 22 + 12), 6u + 32 + 40);
        EXPECT_EQ(ico->size(), 6u + 32 + 40 + 72);
        EXPECT_EQ(icoImages(*ico), (std::vector<std::vector<uint8_t>> {bitmapImage(40, 0xA1), bitmapImage(72, 0xB2)}));
    }
}

TEST(TNWindowsExecutableIcon, ChoosesTheGroupByPNGThenSizeThenImagesThenLowestIdentifier)
{
    struct Row {
        const char* name;
        std::vector<Group> groups;
        std::vector<Image> images;
        std::vector<uint8_t> firstImage;   // Of the chosen group.
    };
    // Each row lets one rule decide while a later rule would pick the other group. In the first,
    // both groups reach 256 and group 1 has three images, yet the PNG wins. In the second, one
    // image of 48 beats two of at most 32. In the fourth, image 99 doesn't exist, so group 1
    // counts one image against two. The last lists its groups out of order, 9, 3, 5, so that
    // position can't pass for the lowest identifier.
    const Row rows[] = {
        {"an embedded PNG beats more and larger images",
            {{1, {{0, 0, 10}, {128, 128, 11}, {64, 64, 12}}}, {2, {{0, 0, 20}}}},
            {{10, bitmapImage(40, 1)}, {11, bitmapImage(40, 2)}, {12, bitmapImage(40, 3)}, {20, pngImage()}}, pngImage()},
        {"the larger side wins without PNGs",
            {{1, {{16, 16, 10}, {32, 32, 11}}}, {2, {{48, 48, 20}}}},
            {{10, bitmapImage(40, 1)}, {11, bitmapImage(40, 2)}, {20, bitmapImage(40, 3)}}, bitmapImage(40, 3)},
        {"a side stored as 0 counts as 256",
            {{1, {{255, 255, 10}}}, {2, {{0, 0, 20}}}},
            {{10, bitmapImage(40, 1)}, {20, bitmapImage(40, 2)}}, bitmapImage(40, 2)},
        {"more present images win at equal size",
            {{1, {{32, 32, 10}, {32, 32, 99}}}, {2, {{32, 32, 20}, {16, 16, 21}}}},
            {{10, bitmapImage(40, 1)}, {20, bitmapImage(40, 2)}, {21, bitmapImage(40, 3)}}, bitmapImage(40, 2)},
        {"a tie goes to the lowest identifier",
            {{9, {{32, 32, 20}}}, {3, {{32, 32, 10}}}, {5, {{32, 32, 30}}}},
            {{10, bitmapImage(40, 1)}, {20, bitmapImage(40, 2)}, {30, bitmapImage(40, 3)}}, bitmapImage(40, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Options options;
        options.groups = row.groups;
        options.images = row.images;
        auto ico = TNWindowsExecutableIcon::icoData(build(options));
        ASSERT_TRUE(ico);
        auto images = icoImages(*ico);
        // front() on an empty vector is undefined, so an icon without images has to stop the test
        // here.
        ASSERT_FALSE(images.empty());
        EXPECT_EQ(images.front(), row.firstImage);
    }
}

TEST(TNWindowsExecutableIcon, WritesSidesOf256AsZeroAndLeavesMissingImagesOut)
{
    Options options;
    // Image 77 has no data in the file. Its entry must go and the count must drop to 1, or the
    // directory would list an image that isn't there.
    options.groups = {{1, {{0, 0, 10}, {32, 32, 77}}}};
    options.images = {{10, pngImage()}};
    auto ico = TNWindowsExecutableIcon::icoData(build(options));
    ASSERT_TRUE(ico);
    ASSERT_EQ(le16(*ico, 4), 1u);
    // A side of 256 doesn't fit the one-byte field, so it is written back as 0, the form it had in
    // the group.
    EXPECT_EQ((*ico)[6], 0);
    EXPECT_EQ((*ico)[7], 0);
}

// The choice isn't reopened when the winner turns out to be empty: group 2 has its image 10, but
// isn't used as a fallback.
TEST(TNWindowsExecutableIcon, AChosenGroupWithoutImagesGivesNothing)
{
    Options options;
    options.groups = {{1, {{0, 0, 50}}}, {2, {{16, 16, 10}}}};
    options.images = {{10, bitmapImage()}};
    // Group 1 wins on size although none of its images exists.
    EXPECT_FALSE(TNWindowsExecutableIcon::icoData(build(options)));
}

TEST(TNWindowsExecutableIcon, SkipsTypesNamedByStringsAndTakesLow16BitsOfNames)
{
    Options options = twoGroups(false);
    options.namedTypeEntry = true;
    options.stringGroupNames = true;
    auto ico = TNWindowsExecutableIcon::icoData(build(options));
    ASSERT_TRUE(ico);
    EXPECT_EQ(icoImages(*ico).front(), pngImage(80));
}

TEST(TNWindowsExecutableIcon, RefusesWhatIsNoUsableExecutable)
{
    std::vector<uint8_t> good = build(twoGroups(false));
    // Shows that the unchanged bytes give an icon, so each refusal below comes from that row's own
    // change.
    ASSERT_TRUE(TNWindowsExecutableIcon::icoData(good));
    // Copies the good file before applying the change, so rows don't pile up on each other.
    auto changed = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Byte 60 holds the offset of the PE header, here 0x80; the section count is at +6 and the
    // optional header at +24. In a 32-bit file the data directories start 96 bytes into that
    // header and the resource table is the third, at 96 + 2 * 8 = 112. An offset of 0xFFFFFFF0
    // plus 24 would wrap to 8 in 32-bit arithmetic and look valid. The magic 0x020B marks a 64-bit
    // header, whose resource entry is read 16 bytes further on.
    const Row rows[] = {
        {"empty", {}},
        {"64 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 64)},
        {"no MZ", changed([](auto& b) { b[0] = 'Z'; })},
        {"header offset past the end", changed([](auto& b) { b[60] = 0xFF, b[61] = 0xFF, b[62] = 0xFF, b[63] = 0xFF; })},
        {"header offset near 4 GiB", changed([](auto& b) { b[60] = 0xF0, b[61] = 0xFF, b[62] = 0xFF, b[63] = 0xFF; })},
        {"no PE signature", changed([](auto& b) { b[0x80] = 'X'; })},
        {"no resource table", changed([](auto& b) { for (int i = 0; i < 8; ++i) b[0x80 + 24 + 112 + i] = 0; })},
        {"a resource address no section holds", changed([](auto& b) { b[0x80 + 24 + 112 + 2] = 0x70; })},
        {"sections past the end", changed([](auto& b) { b[0x80 + 6] = 0xFF, b[0x80 + 7] = 0xFF; })},
        {"a 32-bit file read as 64-bit", changed([](auto& b) { b[0x80 + 24] = 0x0B, b[0x80 + 25] = 0x02; })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(TNWindowsExecutableIcon::icoData(row.bytes));
    }
}

TEST(TNWindowsExecutableIcon, TruncatedFilesNeverReadPastTheirEnd)
{
    for (bool pe32Plus : {false, true}) {
        std::vector<uint8_t> whole = build(twoGroups(pe32Plus));
        auto full = TNWindowsExecutableIcon::icoData(whole);
        ASSERT_TRUE(full);
        // Cuts the file at every length from 0 to one byte short of whole, so each header, table
        // and image gets its turn at being incomplete.
        for (size_t length = 0; length < whole.size(); ++length) {
            // A copy of just the prefix, so the sanitizers see any read past it.
            std::vector<uint8_t> prefix(whole.begin(), whole.begin() + length);
            auto ico = TNWindowsExecutableIcon::icoData(prefix);
            // A cut file may give nothing or a lesser icon; what it may not give is the full
            // result.
            if (ico) {
                EXPECT_NE(*ico, *full) << "a cut file gave the whole icon at " << length;
            }
        }
    }
}

TEST(TNWindowsExecutableIcon, ReadsGroupEntriesUpToTheFirstThatDoesNotFit)
{
    // The group header: reserved 0, type 1 for icons, and a count of 3, one more than the entries
    // that will fit.
    std::vector<uint8_t> group = {0, 0, 1, 0, 3, 0};
    auto entry = [&](uint8_t side, uint16_t id) {
        // A group entry is 14 bytes, two fewer than in an ICO file, because it ends in a 2-byte
        // image identifier where the ICO has a 4-byte offset. Planes are at 4, bits at 6, the
        // identifier at 12.
        std::vector<uint8_t> bytes(14, 0);
        bytes[0] = bytes[1] = side;
        bytes[4] = 1;
        bytes[6] = 32;
        bytes[12] = uint8_t(id);
        group.insert(group.end(), bytes.begin(), bytes.end());
    };
    entry(16, 1);
    entry(0, 2);
    // The bytes now end at 6 + 2 * 14 + 10 = 44, while the third entry would need 48. The count of
    // 3 must not be believed over the length.
    group.insert(group.end(), 10, 0);   // The third entry is cut short.
    auto entries = TNWindowsExecutableIcon::groupEntries(group);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (TNWindowsExecutableIcon::GroupEntry {16, 16, 0, 1, 32, 1}));
    // The stored 0 is already turned into 256 here, so sizes can be compared as plain numbers.
    EXPECT_EQ(entries[1].width, 256u);
    EXPECT_EQ(entries[1].imageID, 2);
    // Five bytes can't hold even the 6-byte header.
    EXPECT_TRUE(TNWindowsExecutableIcon::groupEntries(std::vector<uint8_t>(5, 0)).empty());
}
