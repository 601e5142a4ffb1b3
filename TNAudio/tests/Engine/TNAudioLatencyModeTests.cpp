// TNAudioLatencyModeTests: the stored texts, the order of modes and their frame counts under maxFrames.
#include "TNAudioLatencyMode.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

// Two texts are aliases: "zero" reads as low and "buffered" as high. Matching is case-sensitive,
// so "Low" falls back to medium, as do the empty text and unknown words.
TEST(TNAudioLatencyMode, TextsReadAsTheirModeAndEverythingElseAsMedium)
{
    struct Row {
        const char* text;
        TNAudioLatencyMode mode;
    };
    const Row rows[] = {
        {"low", TNAudioLatencyMode::low},
        {"zero", TNAudioLatencyMode::low},
        {"medium", TNAudioLatencyMode::medium},
        {"high", TNAudioLatencyMode::high},
        {"buffered", TNAudioLatencyMode::high},
        {"Low", TNAudioLatencyMode::medium},
        {"", TNAudioLatencyMode::medium},
        {"ultra", TNAudioLatencyMode::medium},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TNAudioLatencyModeFromRawValue(row.text), row.mode);
    }
    // Each mode's own text must read back as that mode. The aliases are accepted for reading only:
    // low is written as "low", not "zero".
    for (TNAudioLatencyMode mode : TNAudioLatencyModeAllCases)
        EXPECT_EQ(TNAudioLatencyModeFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(TNAudioLatencyMode::low), "low");
}

TEST(TNAudioLatencyMode, ModesAreOrderedAndHashLikeTheirTexts)
{
    EXPECT_LT(TNAudioLatencyMode::low, TNAudioLatencyMode::medium);
    EXPECT_LT(TNAudioLatencyMode::medium, TNAudioLatencyMode::high);
    EXPECT_EQ(TNAudioLatencyModeAllCases.size(), 3u);
    EXPECT_EQ(TNAudioLatencyModeAllCases.front(), TNAudioLatencyMode::low);
    EXPECT_EQ(TNAudioLatencyModeAllCases.back(), TNAudioLatencyMode::high);
    // The hash of a mode is that of its text, so the two must change together.
    EXPECT_EQ(std::hash<TNAudioLatencyMode>()(TNAudioLatencyMode::high), std::hash<std::string_view>()("high"));
}

TEST(TNAudioLatencyMode, HighIsCappedByMaxFramesAndTheTapMaximum)
{
    struct Row {
        uint32_t maxFrames;
        uint32_t low;
        uint32_t medium;
        uint32_t high;
    };
    const Row rows[] = {
        {2048, 128, 512, 2048},
        {8192, 128, 512, 4096},
        {256, 128, 512, 256},
    };
    // Only high depends on the limit, as the smaller of maxFrames and 4096: 8192 gives 4096, and
    // 2048 stays 2048. Low and medium are fixed, so with a limit of 256 high drops below medium's
    // 512.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.maxFrames);
        TNAudioLatencyModeSetMaxFrames(row.maxFrames);
        EXPECT_EQ(frameCountForMode(TNAudioLatencyMode::low), row.low);
        EXPECT_EQ(frameCountForMode(TNAudioLatencyMode::medium), row.medium);
        EXPECT_EQ(frameCountForMode(TNAudioLatencyMode::high), row.high);
    }
    // The limit outlives the test body, so the last row's 256 must not be left in place for
    // whatever runs next in this process.
    TNAudioLatencyModeSetMaxFrames(2048);
}
