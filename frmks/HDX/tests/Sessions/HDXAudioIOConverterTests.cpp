// HDXAudioIOConverterTests: capacities, samplers, FIFO fill and sync offsets across frame counts and rates, and the session cycles a device cycle runs.
#include "HDXAudioIOConverter.h"

#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

using namespace session_test;
using Direction = HDXAudioIOConverter::Direction;

namespace {

// A session whose nodes are started on given device channels and whose IO blocks record what they see.
class ConverterSession {
public:
    // A started node of two channels on the device channels `channels` (none: a node that uses no channel).
    HDXDeviceNodePtr node(bool input, std::vector<uint32_t> channels, uint32_t frames = 128)
    {
        HDXDeviceNodeIOBlock block;
        if (input) {
            block = [this](uint64_t time, HDXBuffer& buffer) {
                heardTimes.push_back(time);
                heard.emplace_back(buffer.samples(), buffer.samples() + buffer.sampleCount());
            };
        } else {
            block = [this](uint64_t time, HDXBuffer& buffer) {
                playedTimes.push_back(time);
                std::fill_n(buffer.samples(), buffer.sampleCount(), 0.5f);
            };
        }
        auto made = std::make_shared<RecordingNode>(log, input ? "in" : "out", deviceWith(input ? "Mic" : "Speakers", input, 2),
            2, block, false, true);
        made->setSessionRunner(runner);
        made->preflightIO();
        std::vector<HDXChannelMappingPtr> mappings;
        for (uint32_t index = 0; index < channels.size(); ++index) {
            mappings.push_back(input ? HDXChannelMapping::create(HDXChannel(channels[index]), HDXChannel(index + 1))
                                     : HDXChannelMapping::create(HDXChannel(index + 1), HDXChannel(channels[index])));
        }
        made->startIOWithFrameCount(frames, 48000, HDXChannelGraph::initWithMappings(mappings, input));
        return made;
    }

    std::unique_ptr<HDXAudioIOConverter> converter(std::vector<HDXDeviceNodePtr> inputs, std::vector<HDXDeviceNodePtr> outputs,
        uint32_t contextFrames, uint32_t convertedFrames, double contextRate, double convertedRate)
    {
        return HDXAudioIOConverter::create(runner, {std::move(inputs), std::move(outputs)}, {}, {2, 2}, contextFrames,
            convertedFrames, contextRate, convertedRate);
    }

    // One device cycle of `frames` frames on two input and two output channels.
    void cycle(HDXAudioIOConverter& converter, uint32_t frames, float inputValue = 0.25f)
    {
        input.assign(size_t(frames) * 2, inputValue);
        output.assign(size_t(frames) * 2, -1.0f);
        const HDXIOVec in[] = {{input.data(), 2, 0}, {input.data() + 1, 2, 0}};
        const HDXIOVec out[] = {{output.data(), 2, 0}, {output.data() + 1, 2, 0}};
        converter.performIOWithAbsoluteTime(hostTime, sampleTime, {std::span<const HDXIOVec>(in), std::span<const HDXIOVec>(out)});
        hostTime += uint64_t(frames) * 20833;
        sampleTime += frames;
    }

    EventLog log;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>(log);
    std::vector<std::vector<float>> heard;
    std::vector<uint64_t> heardTimes;
    std::vector<uint64_t> playedTimes;
    std::vector<float> input;
    std::vector<float> output;
    uint64_t hostTime = 1'000'000'000;
    int64_t sampleTime = 0;
};

} // namespace

TEST(HDXAudioIOConverter, CapacitySamplersAndSyncOffsetFollowTheFormats)
{
    struct Row {
        const char* name;
        uint32_t contextFrames;
        uint32_t convertedFrames;
        double contextRate;
        double convertedRate;
        uint32_t capacity;
        bool samplers;
        int64_t syncOffset;
        const char* description;
    };
    const Row rows[] = {
        {"equal rates, 512 to 128", 512, 128, 48000, 48000, 656, false, 640, ", frameCount: 512 -> 128>"},
        {"44.1 kHz to 48 kHz", 512, 512, 44100, 48000, 1086, true, 1069, ", sampleRate: 44.1kHz -> 48kHz>"},
        {"48 kHz to 44.1 kHz", 480, 256, 48000, 44100, 713, true, 697, ", frameCount: 480 -> 256, sampleRate: 48kHz -> 44.1kHz>"},
        {"480 to 256 at 48 kHz", 480, 256, 48000, 48000, 752, false, 736, ", frameCount: 480 -> 256>"},
        {"same format", 256, 256, 48000, 48000, 528, false, 512, "input [1, 2], output [1, 2]>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConverterSession session;
        auto converter = session.converter({session.node(true, {1, 2})}, {session.node(false, {1, 2})}, row.contextFrames,
            row.convertedFrames, row.contextRate, row.convertedRate);
        EXPECT_EQ(converter->bufferFrameCountMax(), row.capacity);
        EXPECT_EQ(converter->hasSampler(Direction::kInput), row.samplers);
        EXPECT_EQ(converter->hasSampler(Direction::kOutput), row.samplers);
        EXPECT_EQ(converter->sampleSyncOffset(), row.syncOffset);
        EXPECT_EQ(converter->usageMap(Direction::kInput), (std::vector<uint32_t>{1, 2}));
        // Duplex FIFOs start with half a session cycle of silence.
        EXPECT_EQ(converter->bufferFrameCount(Direction::kInput), row.convertedFrames / 2);
        EXPECT_EQ(converter->bufferFrameCount(Direction::kOutput), row.convertedFrames / 2);
        const std::string description = converter->description();
        EXPECT_TRUE(description.ends_with(row.description)) << description;
    }
}

TEST(HDXAudioIOConverter, EachDeviceCycleRunsFourDuplexSessionCyclesAndKeepsHalfACycleBuffered)
{
    ConverterSession session;
    auto converter = session.converter({session.node(true, {1, 2})}, {session.node(false, {1, 2})}, 512, 128, 48000, 48000);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        session.cycle(*converter, 512);
        EXPECT_EQ(session.heard.size(), size_t(4 * cycle));
        EXPECT_EQ(session.playedTimes.size(), size_t(4 * cycle));
        EXPECT_EQ(converter->bufferFrameCount(Direction::kInput), 64u);
        EXPECT_EQ(converter->bufferFrameCount(Direction::kOutput), 64u);
        // The runner's work runs once per session time, between input and output.
        EXPECT_EQ(session.runner->cycles().size(), size_t(4 * cycle));
    }
    EXPECT_EQ(session.heardTimes, session.playedTimes);
    for (size_t i = 1; i < session.heardTimes.size(); ++i)
        EXPECT_EQ(session.heardTimes[i] - session.heardTimes[i - 1], 128u);
    // After the first half cycle of silence the session hears the device's input, and the device hears the session's output.
    EXPECT_EQ(session.heard.back(), std::vector<float>(256, 0.25f));
    EXPECT_EQ(session.output, std::vector<float>(1024, 0.5f));
}

TEST(HDXAudioIOConverter, InputOnlySessionsRunWhileAWholeCycleIsBuffered)
{
    ConverterSession session;
    auto converter = session.converter({session.node(true, {1, 2})}, {}, 100, 128, 48000, 48000);
    EXPECT_EQ(converter->bufferFrameCount(Direction::kInput), 0u);
    struct Step {
        size_t cycles;
        uint32_t left;
    };
    for (const Step& step : {Step{0, 100}, Step{1, 72}, Step{2, 44}, Step{3, 16}, Step{3, 116}, Step{4, 88}}) {
        session.cycle(*converter, 100);
        EXPECT_EQ(session.heard.size(), step.cycles);
        EXPECT_EQ(converter->bufferFrameCount(Direction::kInput), step.left);
    }
    EXPECT_EQ(session.runner->cycles().size(), 4u);
}

TEST(HDXAudioIOConverter, OutputOnlySessionsFillWhatTheDeviceTakes)
{
    ConverterSession session;
    auto converter = session.converter({}, {session.node(false, {2})}, 512, 128, 48000, 48000);
    session.cycle(*converter, 512);
    EXPECT_EQ(session.playedTimes.size(), 4u);
    EXPECT_EQ(converter->bufferFrameCount(Direction::kOutput), 0u);
    for (uint32_t frame = 0; frame < 512; ++frame) {
        ASSERT_EQ(session.output[2 * frame], -1.0f);      // Channel 1 is no node's.
        ASSERT_EQ(session.output[2 * frame + 1], 0.5f);
    }
}

TEST(HDXAudioIOConverter, ResampledDuplexSessionsKeepTheirFIFOsWithinCapacity)
{
    ConverterSession session;
    auto converter = session.converter({session.node(true, {1, 2})}, {session.node(false, {1, 2})}, 512, 512, 44100, 48000);
    for (int cycle = 0; cycle < 50; ++cycle) {
        session.cycle(*converter, 512);
        ASSERT_LE(converter->bufferFrameCount(Direction::kInput), converter->bufferFrameCountMax());
        ASSERT_LE(converter->bufferFrameCount(Direction::kOutput), converter->bufferFrameCountMax());
    }
    // 50 device cycles of 512 frames at 44.1 kHz are about 54 session cycles of 512 at 48 kHz.
    EXPECT_NEAR(double(session.heard.size()), 50 * 512 * 48000.0 / 44100 / 512, 2);
    EXPECT_EQ(session.heard.size(), session.playedTimes.size());
}

TEST(HDXAudioIOConverter, ADirectionWhoseNodesUseNoChannelDoesNoWork)
{
    ConverterSession session;
    // The output node maps nothing onto the device: no FIFO, no session cycles
    // for it, and the input direction runs as if alone.
    auto converter = session.converter({session.node(true, {1})}, {session.node(false, {})}, 128, 128, 48000, 48000);
    EXPECT_TRUE(converter->usageMap(Direction::kOutput).empty());
    EXPECT_EQ(converter->bufferFrameCount(Direction::kOutput), 0u);
    for (int cycle = 0; cycle < 3; ++cycle)
        session.cycle(*converter, 128);
    EXPECT_EQ(session.heard.size(), 3u);
    EXPECT_TRUE(session.playedTimes.empty());
    EXPECT_EQ(session.output, std::vector<float>(256, -1.0f));
}

TEST(HDXAudioIOConverter, ChannelsTheDeviceCycleDoesNotCarryReadAsSilence)
{
    ConverterSession session;
    // Device channel 5 is used by the node but the device has two.
    auto converter = session.converter({session.node(true, {5, 2})}, {}, 128, 128, 48000, 48000);
    session.cycle(*converter, 128);
    ASSERT_EQ(session.heard.size(), 1u);
    for (uint32_t frame = 0; frame < 128; ++frame) {
        ASSERT_EQ(session.heard[0][2 * frame], 0.0f);
        ASSERT_EQ(session.heard[0][2 * frame + 1], 0.25f);
    }
}

TEST(HDXAudioIOConverter, AnEmptyInputFIFOIsPaddedWithSilenceNotWithAudioAlreadyHeard)
{
    // One-frame cycles at a quarter of the device's rate: many device cycles
    // produce no session frame, and the duplex session then finds its input
    // FIFO empty when its output needs a frame.
    ConverterSession session;
    auto converter = session.converter({session.node(true, {1, 2}, 1)}, {session.node(false, {1, 2}, 1)}, 1, 1, 48000, 12000);
    // Every device frame is new and louder than the one before, so audio heard twice stands out.
    for (int cycle = 0; cycle < 400; ++cycle)
        session.cycle(*converter, 1, 1.0f + 0.01f * float(cycle));
    size_t padded = 0;
    for (size_t index = 1; index < session.heard.size(); ++index) {
        SCOPED_TRACE(index);
        const float now = session.heard[index][0];
        if (now == 0.0f)
            ++padded;
        else
            ASSERT_NE(now, session.heard[index - 1][0]) << "a frame the session already heard came again";
    }
    EXPECT_GT(session.heard.size(), 80u);
    EXPECT_GT(padded, 0u) << "the FIFO ran dry and was padded";
}

TEST(HDXAudioIOConverter, LogsItsLifeAtNotice)
{
    ConverterSession session;
    ZLLogCapture capture;
    auto converter = session.converter({session.node(true, {1})}, {}, 512, 128, 48000, 48000);
    const std::string description = converter->description();
    converter.reset();
    std::vector<std::string> own;
    for (const auto& record : capture.records()) {
        if (record.text.find("[<HDXAudioIOConverter") == std::string::npos)
            continue;   // The clock converter logs its own life.
        own.push_back(record.text);
        EXPECT_EQ(record.level, 2);
    }
    EXPECT_EQ(own, (std::vector<std::string>{"Created [" + description + "]\n", "Dealloc [" + description + "]\n"}));
}
