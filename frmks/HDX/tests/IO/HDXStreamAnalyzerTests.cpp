// HDXStreamAnalyzerTests: transition symbols per channel, the analyzer's lines and when tracing stops and resumes.
#include "HDXChannelAnalysis.h"
#include "HDXStreamAnalyzer.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"
#include "IOTestOwner.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using io_test::makeOwner;

namespace {

// The part one channel appends after analysing `runs` one after another.
std::string symbolsOf(const std::vector<std::vector<float>>& runs)
{
    HDXChannelAnalysis analysis(1);
    float unread = 1.0f;   // Where an empty run points: samples are there, none is read.
    for (const auto& run : runs) {
        // data() of an empty vector may be null, so an empty run points at `unread` instead. That
        // keeps the row a case of zero frames and not one of missing samples.
        HDXIOVec iovec{run.empty() ? &unread : const_cast<float*>(run.data()), 1, 0};
        // One analysis object sees all runs, so the transition state carries over from one buffer
        // to the next. A run of sound split over two buffers therefore gives the same symbols as
        // an unbroken one.
        analysis.analyze(uint32_t(run.size()), &iovec);
    }
    std::string line;
    analysis.append(line);
    return line;
}

// A buffer of `channels` channels whose every sample is `value`.
std::shared_ptr<HDXBuffer> filled(uint32_t channels, uint32_t frames, double rate, float value)
{
    auto buffer = HDXBuffer::create(channels, frames, rate, true);
    std::fill_n(buffer->samples(), buffer->sampleCount(), value);
    return buffer;
}

} // namespace

TEST(HDXChannelAnalysis, RecordsASymbolAtEveryChangeOfTransition)
{
    // NaN compares unequal to zero, so a test for silence by equality leaves it on the side of
    // sound, while -0.0f equals zero and is silent.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<std::vector<float>> runs;
        const char* part;
    };
    const Row rows[] = {
        {"sound, silence, sound after silence", {{1, 1, 0, 0, 1, 1}}, "[1:/~\\./~]"},
        {"the same across buffers", {{1, 1}, {0, 0}, {1, 1}}, "[1:/~\\./~]"},
        {"silence", {{0, 0, 0}, {0}}, "[1:.]"},
        {"minus zero is silence", {{-0.0f, -0.0f}}, "[1:.]"},
        {"not-a-number is sound", {{nan, nan}}, "[1:/~]"},
        {"every sample changes", {{1, 0, 1, 0}}, "[1:/\\/\\]"},
        {"no frames change nothing", {{}}, "[1:]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(symbolsOf(row.runs), row.part);
    }
}

TEST(HDXChannelAnalysis, BuffersWithoutSamplesAreSilenceAndTheNextRunStartsAfresh)
{
    HDXChannelAnalysis analysis(2);
    const float tone[] = {0.5f, 0.5f};
    HDXIOVec iovec{const_cast<float*>(tone), 1, 0};
    analysis.analyze(2, &iovec);
    // The return value is the length the part would have if written now: 2 for the label "2:", 3
    // symbols and 2 brackets, so 7. Without samples the four frames count as a single step, which
    // is why only '\' was added and not '\' and '.' together.
    EXPECT_EQ(analysis.analyze(4, nullptr), std::string("2:").size() + 3 + 2);   // "/~\"
    analysis.analyze(4, nullptr);
    std::string line;
    // append() adds to the end of the string and also empties the collected symbols, so the next
    // part holds only what is analysed after it.
    analysis.append(line);
    EXPECT_EQ(line, "[2:/~\\.]");

    // After a flush the same steady state records its symbol again.
    analysis.analyze(4, nullptr);
    // Needed because append() does not replace what the string already holds.
    line.clear();
    analysis.append(line);
    EXPECT_EQ(line, "[2:.]");
}

TEST(HDXStreamAnalyzer, ASilentStreamLogsOneLineEveryFifteenSeconds)
{
    // Time moves only through advance(), which lets the test stop one nanosecond short of the
    // interval.
    platform::testing::World world;
    auto owner = makeOwner();
    HDXStreamAnalyzer analyzer(owner, std::string("RD"));
    auto zeros = filled(2, 512, 48000, 0);
    ZLLogCapture capture;
    analyzer.analyzeBuffer(*zeros);
    // The first buffer only announces the stream. Its symbols are held back until a flush.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Analyzing RD2ch@48kHz [owner]\n"}));

    // One nanosecond short of fifteen seconds, so still no line. The single nanosecond added
    // afterwards reaches the limit exactly, and that is enough to flush.
    world.advance(15s - 1ns);
    analyzer.analyzeBuffer(*zeros);
    EXPECT_EQ(capture.texts().size(), 1u);
    world.advance(1ns);
    analyzer.analyzeBuffer(*zeros);
    world.advance(15s);
    analyzer.analyzeBuffer(*zeros);
    // The second line shows '.' again although nothing changed in between, since each flush makes
    // the steady state record its symbol anew. The next fifteen seconds count from the flush
    // before.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Analyzing RD2ch@48kHz [owner]\n",
                                   "RD[1:.][2:.] [owner]\n", "RD[1:.][2:.] [owner]\n"}));
}

TEST(HDXStreamAnalyzer, OptimisedSilenceStopsTracingUntilSamplesComeBack)
{
    platform::testing::World world;
    auto owner = makeOwner();
    HDXStreamAnalyzer analyzer(owner, std::string("WR"));
    auto silence = HDXAudioBuffer::create(2, 512, 44100, true, true);
    // Marks the buffer as silent by flag; this is what lets the analyzer give up tracing after one
    // line of silence.
    silence->setOptimizedSilence(true);
    ZLLogCapture capture;
    analyzer.analyzeAudioBuffer(*silence);
    world.advance(15s);
    analyzer.analyzeAudioBuffer(*silence);
    // Another minute of flagged silence, four full intervals. Plain zero samples would give a line
    // for each, but here the count stays at two.
    for (int i = 0; i < 4; ++i) {
        world.advance(15s);
        analyzer.analyzeAudioBuffer(*silence);
    }
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Analyzing WR2ch@44.1kHz [owner]\n", "WR[1:.][2:.] [owner]\n"}));

    // Samples again: tracing resumes without an "Analyzing" line.
    auto tone = filled(2, 512, 44100, 0.25f);
    analyzer.analyzeBuffer(*tone);
    world.advance(15s);
    analyzer.analyzeBuffer(*tone);
    // The trace resumes from silence, so each channel starts with '/' before '~'. The total of
    // three lines confirms that no second announcement was written.
    EXPECT_EQ(capture.texts().back(), "WR[1:/~][2:/~] [owner]\n");
    EXPECT_EQ(capture.texts().size(), 3u);
}

TEST(HDXStreamAnalyzer, AChangeOfFormatFlushesAndStartsANewTrace)
{
    platform::testing::World world;
    auto owner = makeOwner();
    HDXStreamAnalyzer analyzer(owner);
    ZLLogCapture capture;
    // Every sample is sound, so each channel collects "/~", which stays pending until the next
    // format arrives.
    analyzer.analyzeBuffer(*filled(2, 256, 48000, 1));
    // The new rate flushes the old trace before the new one is announced. The zeros then read as
    // '.' and not '\', so the sound heard at 48 kHz is not carried over into the new trace.
    analyzer.analyzeBuffer(*filled(2, 256, 96000, 0));
    analyzer.analyzeBuffer(*filled(1, 256, 96000, 0));
    // The change from two channels to one flushes in the same way at an unchanged rate. The
    // symbols of the last buffer are still pending, so no line for them appears.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Analyzing 2ch@48kHz [owner]\n", "[1:/~][2:/~] [owner]\n",
                                   "Analyzing 2ch@96kHz [owner]\n", "[1:.][2:.] [owner]\n",
                                   "Analyzing 1ch@96kHz [owner]\n"}));
}

TEST(HDXStreamAnalyzer, ALongTraceIsFlushedAtItsChannelCountsLimit)
{
    platform::testing::World world;
    auto owner = makeOwner();
    // 95 alternating frames give 95 symbols per channel: a part of 99 characters
    // (100 with a two-digit label). Two channels pass 192; ten stay within 1024.
    std::vector<float> alternating;
    // Even frames are sound, so frame 0 and frame 94 both are. Within the buffer each frame is a
    // transition; where a second buffer follows, sound meets sound and gives '~', which is still a
    // new symbol. Each buffer thus adds 95 symbols per channel.
    for (int frame = 0; frame < 95; ++frame)
        alternating.push_back(frame % 2 ? 0.0f : 1.0f);
    auto bufferOf = [&](uint32_t channels) {
        auto buffer = HDXBuffer::create(channels, 95, 48000, true);
        // Samples are interleaved by channel, so one frame is `channels` neighbouring values and
        // every channel gets the same signal.
        for (uint32_t frame = 0; frame < 95; ++frame)
            std::fill_n(buffer->samples() + frame * channels, channels, alternating[frame]);
        return buffer;
    };
    struct Row {
        const char* name;
        uint32_t channels;
        // The counts include the "Analyzing" line.
        size_t linesAfterOne;
        size_t linesAfterTwo;
    };
    // Two channels make 2 * 99 = 198 characters, over 192, so each buffer is flushed at once: 2
    // lines, then 3. Ten make 9 * 99 + 100 = 991, within 1024, so the first buffer leaves only the
    // announcement. The second brings the parts to 1941 characters and forces one flush.
    const Row rows[] = {
        {"2 channels, limit 192", 2, 2, 3},
        {"10 channels, limit 1024", 10, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXStreamAnalyzer analyzer(owner);
        auto buffer = bufferOf(row.channels);
        ZLLogCapture capture;
        analyzer.analyzeBuffer(*buffer);
        EXPECT_EQ(capture.texts().size(), row.linesAfterOne);
        analyzer.analyzeBuffer(*buffer);
        EXPECT_EQ(capture.texts().size(), row.linesAfterTwo);
    }
}

TEST(HDXStreamAnalyzer, WhileDebugLinesAreHiddenAFlushBuildsNoLineAndTheTraceStartsAfresh)
{
    platform::testing::World world;
    auto owner = makeOwner();
    // 95 alternating frames: two channels pass the 192-character limit at once.
    auto buffer = HDXBuffer::create(2, 95, 48000, true);
    for (uint32_t frame = 0; frame < 95; ++frame)
        std::fill_n(buffer->samples() + frame * 2, 2, frame % 2 ? 0.0f : 1.0f);
    HDXStreamAnalyzer analyzer(owner);
    ZLLogCapture capture;
    analyzer.analyzeBuffer(*buffer);   // Starts the trace: its line and the buffers it needs.
    // From here on debug lines are hidden, yet the trace still reaches its limit in each cycle.
    // The flush has to discard the symbols without building the text, since that would allocate.
    ZLSetLog(ZLLogLevelInfo);
    {
        // The guard counts heap calls while the region marks this thread's work as real time. Both
        // end with the block, so the log calls and string copies further down are not counted.
        platform::system::testing::RealTimeGuard guard;
        platform::system::RealTimeRegion region;
        for (int cycle = 0; cycle < 100; ++cycle)
            analyzer.analyzeBuffer(*buffer);
        // The guard cannot count in every build. Where it is unavailable the cycles still run and
        // only this check is left out.
        if (platform::system::testing::RealTimeGuard::isAvailable()) {
            EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
        }
    }
    ZLSetLog(ZLLogLevelDebug);
    // Taken after the hidden cycles, so the check below counts only what the one visible buffer
    // adds.
    const size_t before = capture.texts().size();
    analyzer.analyzeBuffer(*buffer);
    const auto texts = capture.texts();
    ASSERT_EQ(texts.size(), before + 1);
    // What was discarded is gone: the line holds one buffer's symbols per channel, starting with sound.
    EXPECT_EQ(texts.back().substr(0, 4), "[1:~") << texts.back();
    // The label "[1:" takes 3 characters and one buffer gives 95 symbols, so the second part
    // starts at 98. Symbols left from the hidden cycles would push it further back. The first
    // symbol is '~' because the previous buffer ended in sound: a flush drops the symbols but
    // keeps the last state.
    EXPECT_EQ(texts.back().find("][2:"), 3u + 95u) << texts.back();
}

TEST(HDXStreamAnalyzer, StoppingFlushesAndTheNextStreamIsAnnouncedAgain)
{
    platform::testing::World world;
    auto owner = makeOwner();
    HDXStreamAnalyzer analyzer(owner, std::string("RD"));
    ZLLogCapture capture;
    analyzer.analyzeBuffer(*filled(1, 64, 48000, 1));
    analyzer.streamStopped();
    // A second stop finds no trace to flush and writes nothing.
    analyzer.streamStopped();
    // The format is the same as before the stop, yet it is announced again, because stopping ended
    // the trace and did not merely flush it.
    analyzer.analyzeBuffer(*filled(1, 64, 48000, 1));
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Analyzing RD1ch@48kHz [owner]\n", "RD[1:/~] [owner]\n",
                                   "Analyzing RD1ch@48kHz [owner]\n"}));
}

TEST(HDXStreamAnalyzer, NothingHappensOnceTheOwnerIsGone)
{
    platform::testing::World world;
    auto owner = makeOwner();
    HDXStreamAnalyzer analyzer(owner);
    // This was the test's only reference. The analyzer must not keep the owner alive, or the
    // buffers below would still be announced and logged.
    owner.reset();
    ZLLogCapture capture;
    analyzer.analyzeBuffer(*filled(2, 64, 48000, 1));
    world.advance(15s);
    analyzer.analyzeBuffer(*filled(2, 64, 48000, 1));
    EXPECT_TRUE(capture.texts().empty());
}

TEST(HDXStreamAnalyzer, ReleaseWritesWhatWasCollected)
{
    platform::testing::World world;
    auto owner = makeOwner();
    ZLLogCapture capture;
    {
        // Declared inside the capture's scope, so the line written while the analyzer is destroyed
        // is still captured.
        HDXStreamAnalyzer analyzer(owner);
        analyzer.analyzeBuffer(*filled(1, 64, 48000, 0));
    }
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Analyzing 1ch@48kHz [owner]\n", "[1:.] [owner]\n"}));
}
