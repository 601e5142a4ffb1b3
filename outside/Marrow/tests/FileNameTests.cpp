// FileNameTests: names made from a user's text are one safe path component, or nothing.
#include "MWFileName.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

// Runs user text through MWSanitizeFileName and compares the result with the expected name, or
// with nullopt where no usable name is left. One test covers replaced and dropped characters, the
// other the length limit.
TEST(SanitizeFileName, MakesOneSafePathComponentOrNothing)
{
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    // For the path row the two leading dots go first and each slash then becomes a dash, giving
    // "-..-.ssh-authorized_keys". In "\t..x" the tab must go before the dots are judged to be
    // leading. Each stray byte of a truncated sequence becomes its own U+FFFD.
    const Row rows[] = {
        {"plain text stays", "Warm Vocals", "Warm Vocals"},
        {"a slash cannot reach another folder", "../../.ssh/authorized_keys", "-..-.ssh-authorized_keys"},
        {"slashes inside", "Rock/Pop", "Rock-Pop"},
        {"a NUL is dropped", "ab\0cd"s, "abcd"},
        {"control characters are dropped", "a\tb\nc\x7f" "d\u0085e", "abcde"},
        {"leading dots would hide the file", "...config", "config"},
        {"dots after the start stay", "v1.2.", "v1.2."},
        {"a single dot", ".", std::nullopt},
        {"two dots", "..", std::nullopt},
        {"empty", "", std::nullopt},
        {"only what is dropped", "\x01\x02\n", std::nullopt},
        {"dots behind control characters", "\t..x", "x"},
        {"bytes that are not UTF-8", "a\xff" "b", "a\uFFFD" "b"},
        {"a truncated sequence", "a\xE2\x82", "a\uFFFD\uFFFD"},
        {"other scripts stay", "Hörspiel – Ü", "Hörspiel – Ü"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MWSanitizeFileName(row.text), row.expected);
    }
}

TEST(SanitizeFileName, CutsLongNamesOnACharacterBoundary)
{
    // The text is 1 + 200 * 2 = 401 bytes. The single "a" puts the character boundaries at odd
    // offsets, so 255 bytes hold "a" and 127 whole letters.
    std::string text = "a";
    for (int i = 0; i < 200; ++i)
        text += "é";  // Two bytes each.
    std::optional<std::string> name = MWSanitizeFileName(text);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 255u);
    EXPECT_EQ(*name, text.substr(0, 255));
}
