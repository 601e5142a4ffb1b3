// HDXMeterTests: the metering curve, the checked reading of the daemon's area, connection, and an area another process writes.
#include "HDXMeter.h"
#include "HDXMeterSharedState.h"
#include "HDXMeteredLevel.h"

#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Record {
    float clip;
    float peak;
    float rms;
};

// An area as the daemon lays it out: `count` in the header, then the records.
void writeArea(std::byte* area, uint32_t count, const std::vector<Record>& records)
{
    std::memcpy(area + HDXMeterSharedState::kChannelCountOffset, &count, sizeof count);
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(area + HDXMeterSharedState::kRecordsOffset + HDXMeterSharedState::kRecordSize * i, &records[i], sizeof(Record));
}

std::vector<std::byte> areaOf(uint32_t count, const std::vector<Record>& records, size_t extra = 0)
{
    std::vector<std::byte> area(HDXMeterSharedState::sizeForChannelCount(uint32_t(records.size())) + extra);
    writeArea(area.data(), count, records);
    return area;
}

// A page the meter may unmap when it disconnects, as it does the daemon's area.
struct MappedArea {
    explicit MappedArea(size_t size)
        : size(size)
        , bytes(static_cast<std::byte*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)))
    {
    }
    size_t size;
    std::byte* bytes;
};

platform::mach::PortName receiveRight()
{
    platform::mach::PortName name = platform::mach::MACH_PORT_NULL;
    EXPECT_EQ(platform::mach::allocate(platform::mach::Right::Receive, &name), platform::mach::KERN_SUCCESS);
    return name;
}

HDXMeterConfig configWithChannels(uint32_t channels)
{
    HDXMeterConfig config;
    config.setChannelCount(channels);
    return config;
}

} // namespace

TEST(HDXMeteredLevel, PointsOfTheCurve)
{
    struct Row {
        float decibels;
        float level;
        float tolerance;
    };
    const Row rows[] = {
        {0, 0.993f, 0.001f},
        {-20, 0.397f, 0.001f},
        {-60, 0.054f, 0.001f},
        {6, 1.30f, 0.01f},          // Not capped at 1.
        {-94.5f, 0.00006f, 0.00006f},
        {-94.6f, 0, 0},             // Below about -94.59 dB the curve is 0.
        {-100, 0, 0},
        {-std::numeric_limits<float>::infinity(), 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.decibels);
        const float level = HDXMeteredLevel(row.decibels);
        EXPECT_NEAR(level, row.level, row.tolerance);
        EXPECT_GE(level, 0.0f);
    }
    EXPECT_GT(HDXMeteredLevel(-94.5f), 0.0f);
    EXPECT_EQ(HDXMeteredLevel(-20), float(std::exp(-20 * 0.04477564857835981) * 1.007570579766528 - 0.014587645157888678));
}

TEST(HDXMeterSharedState, ReadsOnlyAnAreaThatHoldsTheExpectedRecords)
{
    const std::vector<Record> two{{1, -6, -12}, {0, -20, -30}};
    struct Row {
        const char* name;
        std::vector<std::byte> area;
        size_t channels;
        bool reads;
    };
    std::vector<std::byte> short1 = areaOf(2, two);
    short1.pop_back();
    const Row rows[] = {
        {"exactly large enough", areaOf(2, two), 2, true},
        {"larger than needed", areaOf(2, two, 4096), 2, true},
        {"one byte short", short1, 2, false},
        {"a count of more channels", areaOf(4, two), 2, false},
        {"a count of fewer channels", areaOf(1, two), 2, false},
        {"a count far past the area", areaOf(0xFFFFFFFF, two), 2, false},
        {"no channels, a count of none", areaOf(0, {}), 0, true},
        {"only a header", std::vector<std::byte>(8), 0, false},
        {"nothing", {}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> peaks(row.channels, 7.0f);
        EXPECT_EQ(HDXMeterSharedState::read(row.area, HDXMeterSharedState::Field::PeakDecibels, peaks), row.reads);
        if (row.reads && row.channels == 2) {
            EXPECT_EQ(peaks, (std::vector<float>{-6, -20}));
        } else if (!row.reads) {
            EXPECT_EQ(peaks, std::vector<float>(row.channels, 7.0f));   // Untouched.
        }
    }
}

TEST(HDXMeter, ReadsTheAreaItIsConnectedTo)
{
    HDXMeterConfig config = configWithChannels(2);
    auto meter = HDXMeter::initWithConfig(config);
    EXPECT_EQ(meter->uid(), config.uid());
    EXPECT_EQ(meter->peakMetered(), (std::vector<float>{0, 0}));
    EXPECT_FALSE(meter->isConnected());

    MappedArea area(4096);
    writeArea(area.bytes, 2, {{1, 0, -20}, {0.5f, -100, -60}});
    meter->connect(receiveRight(), area.bytes, area.size);
    EXPECT_TRUE(meter->isConnected());
    EXPECT_EQ(meter->clip(), (std::vector<float>{1, 0.5f}));
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{0, -100}));
    EXPECT_EQ(meter->rmsDecibels(), (std::vector<float>{-20, -60}));
    EXPECT_EQ(meter->peakMetered(), (std::vector<float>{HDXMeteredLevel(0), 0}));
    EXPECT_NEAR(meter->rmsMetered()[0], 0.397f, 0.001f);
    EXPECT_NE(meter->description().find("2ch, " + config.uid() + ">"), std::string::npos);
}

TEST(HDXMeter, AnAreaThatDisagreesWithTheChannelCountReadsAsZeros)
{
    auto meter = HDXMeter::initWithConfig(configWithChannels(2));
    MappedArea area(4096);
    writeArea(area.bytes, 4, {{1, -3, -6}, {1, -3, -6}, {1, -3, -6}, {1, -3, -6}});
    meter->connect(receiveRight(), area.bytes, area.size);
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{0, 0}));
    EXPECT_EQ(meter->clip(), (std::vector<float>{0, 0}));

    // A new channel count reads as zeros until the daemon rewrites the area for it.
    HDXMeterConfig four = meter->config();
    four.setChannelCount(4);
    meter->updateWithConfig(four);
    EXPECT_EQ(meter->channelCount(), 4u);
    EXPECT_EQ(meter->config().channelCount(), 4u);
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{-3, -3, -3, -3}));
}

TEST(HDXMeter, DisconnectingReleasesTheRightAndTheAreaOnce)
{
    auto meter = HDXMeter::initWithConfig(configWithChannels(1));
    const platform::mach::PortName port = receiveRight();
    MappedArea area(4096);
    writeArea(area.bytes, 1, {{0, -1, -1}});
    meter->connect(port, area.bytes, area.size);
    meter->disconnect();
    EXPECT_FALSE(meter->isConnected());
    uint32_t type = 0;
    EXPECT_NE(platform::mach::typeOf(port, &type), platform::mach::KERN_SUCCESS);
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{0}));
    meter->disconnect();
    EXPECT_FALSE(meter->isConnected());
}

TEST(HDXMeter, AConnectionWithoutAPortIsNotConnected)
{
    auto meter = HDXMeter::initWithConfig(configWithChannels(1));
    MappedArea area(4096);
    meter->connect(platform::mach::MACH_PORT_DEAD, area.bytes, area.size);
    EXPECT_FALSE(meter->isConnected());
    meter->connect(platform::mach::MACH_PORT_NULL, area.bytes, area.size);   // Unmaps the first area.
    EXPECT_FALSE(meter->isConnected());
}

TEST(HDXMeterDeathTest, AnUpdateForAnotherUIDIsAProgrammingFault)
{
    auto meter = HDXMeter::initWithConfig(HDXMeterConfig());
    EXPECT_DEATH(meter->updateWithConfig(HDXMeterConfig()), "configuration of its own uid");
}

// The daemon's side: a second process writes the area while this one reads it.
TEST(HDXMeter, ReadsLevelsAnotherProcessWritesIntoSharedMemory)
{
    const size_t size = 4096;
    const int memory = memfd_create("meter-state", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(ftruncate(memory, off_t(size)), 0);
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        auto* area = static_cast<std::byte*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
        if (area == MAP_FAILED)
            _exit(2);
        writeArea(area, 2, {{0, -6, -20}, {1, 0, -60}});
        char go = 1;
        if (write(toParent[1], &go, 1) != 1 || read(toChild[0], &go, 1) != 1)
            _exit(3);
        // The stream now has three channels, of which the meter knows nothing yet.
        writeArea(area, 3, {{0, -10, -10}, {0, -10, -10}, {0, -10, -10}});
        if (write(toParent[1], &go, 1) != 1)
            _exit(4);
        _exit(0);
    }

    auto* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, memory, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto meter = HDXMeter::initWithConfig(configWithChannels(2));
    meter->connect(receiveRight(), mapped, size);

    char signal = 0;
    ASSERT_EQ(read(toParent[0], &signal, 1), 1);
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{-6, 0}));
    EXPECT_EQ(meter->clip(), (std::vector<float>{0, 1}));
    EXPECT_NEAR(meter->rmsMetered()[0], 0.397f, 0.001f);

    ASSERT_EQ(write(toChild[1], &signal, 1), 1);
    ASSERT_EQ(read(toParent[0], &signal, 1), 1);
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{0, 0}));   // The area disagrees with 2 channels.
    HDXMeterConfig three = meter->config();
    three.setChannelCount(3);
    meter->updateWithConfig(three);
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float>{-10, -10, -10}));

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    meter->disconnect();
    for (int fd : {memory, toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}
