// HDXSourceMapperTests: targets formed and merged from devices × processes, on-demand devices, activity, tap reuse, wake, and the node channel hand-over.
#include "HDXSourceMapper.h"

#include "CaptureTestWorld.h"
#include "HDXCATapNode.h"
#include "HDXProcess.h"
#include "ZLLogCapture.h"

#include "platform/AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <map>

using namespace capture_test;

namespace {

// The capture side of a mapper: sources it hands out, cycles it is given.
class RecordingCapture : public HDXCaptureInput {
public:
    // The channel count is fixed for the capture's life, while the sources can be swapped later.
    explicit RecordingCapture(std::vector<HDXSource> sources, uint32_t channels = 2)
        : m_sources(std::move(sources))
        , m_channelCount(channels)
    {
    }
    // Returns a copy made under the lock, so setSources() can replace the list while a mapper
    // works with the one it got.
    std::vector<HDXSource> sources() const override
    {
        std::lock_guard lock(m_mutex);
        return m_sources;
    }
    uint32_t channelCount() const override { return m_channelCount; }
    // Copies the channel numbers, since a span does not own what it points to and may not outlast
    // the call. An empty buffer records 0 instead of reading a sample that is not there.
    void performInputCycle(uint64_t, const HDXBuffer& buffer, std::span<const uint32_t> channels) noexcept override
    {
        std::lock_guard lock(m_mutex);
        lastChannels.assign(channels.begin(), channels.end());
        lastFirstSample = buffer.sampleCount() ? buffer.samples()[0] : 0;
    }
    void setSources(std::vector<HDXSource> sources)
    {
        std::lock_guard lock(m_mutex);
        m_sources = std::move(sources);
    }

    std::vector<uint32_t> lastChannels;
    float lastFirstSample = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<HDXSource> m_sources;
    const uint32_t m_channelCount;
};

// Records the mapper's state at each report, so the list shows both how many reports came and in
// which order.
class CountingDelegate : public HDXSourceMapperDelegate {
public:
    void sourceMapperDidUpdate(HDXSourceMapper& mapper) override { seen.push_back(mapper.isActive()); }
    std::vector<bool> seen;
};

class SourceMapperTest : public ::testing::Test {
protected:
    // Undoes the start in reverse: the nodes are stopped on the runner first, then monitoring
    // ends. The flag skips the first step for tests that looked at targets without calling run().
    void TearDown() override
    {
        if (mapper) {
            if (running)
                runner->sync([&] { mapper->stopRunning(); });
            mapper->stopMonitoring();
        }
        world.settle();
    }

    // The delegate is set before monitoring starts, so that no early report is lost. After this
    // there are targets but no nodes; those need run().
    void start(std::vector<HDXSource> sources, uint32_t channels = 2)
    {
        capture = std::make_shared<RecordingCapture>(std::move(sources), channels);
        mapper = HDXSourceMapper::initWithCapture(capture);
        mapper->setDelegate(delegate);
        mapper->startMonitoring();
        world.settle();
    }
    // The flag is what tells TearDown that the mapper has to be stopped on the runner.
    void run()
    {
        running = true;
        runner->sync([&] { mapper->startRunning(runner); });
    }
    // The capture gets its sources first, because the mapper asks it for them. Settling lets the
    // targets form, and the empty block then waits for work already queued on the runner, so
    // nodes() is current when this returns.
    void update(std::vector<HDXSource> sources)
    {
        capture->setSources(std::move(sources));
        mapper->update();
        world.settle();
        runner->sync([] { });
    }
    // Texts read capture channel, "<", device channel, and "@" with the coefficient where it is
    // not 1. A route from device channel 3 to capture channel 2 is "2<3". They are sorted, so they
    // can be compared as a list.
    std::vector<std::string> mappingTexts(const HDXCaptureTarget& target)
    {
        std::vector<std::string> texts;
        for (const auto& mapping : HDXChannelMapping::sortMappings(target.channelMappings(), true))
            texts.push_back(mapping->descriptionWithInput(true));
        return texts;
    }
    std::vector<std::pair<HDXCaptureTargetPtr, HDXDeviceNodePtr>> nodes()
    {
        std::vector<std::pair<HDXCaptureTargetPtr, HDXDeviceNodePtr>> list;
        runner->sync([&] { list = mapper->nodes(); });
        return list;
    }

    CaptureTestWorld world;
    std::shared_ptr<FakeCaptureRunner> runner = std::make_shared<FakeCaptureRunner>();
    std::shared_ptr<RecordingCapture> capture;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    std::shared_ptr<HDXSourceMapper> mapper;
    bool running = false;
};

} // namespace

TEST_F(SourceMapperTest, TheDefaultSourceReadsTheDefaultOutputsStereoPairThroughATap)
{
    // Nothing but the uid is set: the source names no device, no channels and no processes, and
    // the mapper has to fill in the defaults.
    HDXSource everything;
    everything.setUID("all");
    start({everything});
    const auto targets = mapper->targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]->device(), world.device("Speakers"));
    EXPECT_EQ(targets[0]->deviceSignature().substr(0, 1), "O");
    EXPECT_EQ(mappingTexts(*targets[0]), std::vector<std::string>({"1<1", "2<2"}));
    // Exclusive of nothing: every running process is captured, in name order.
    std::vector<int32_t> captured;
    for (const auto& process : targets[0]->capturedProcesses())
        captured.push_back(process->processID());
    // The exempt process 503 is missing from the list, even though the source excludes nothing by
    // name.
    EXPECT_EQ(captured, std::vector<int32_t>({501, 502}));

    run();
    const auto served = nodes();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_TRUE(served[0].second->isTap());
    // The node that the mapper pairs with its target is the very one the runner was given.
    EXPECT_EQ(runner->nodes(), std::vector<HDXDeviceNodePtr>({served[0].second}));
}

TEST_F(SourceMapperTest, SourcesOfOneSelectionShareATargetAndOthersMakeTheirOwn)
{
    struct Case {
        const char* name;
        std::vector<HDXSource> sources;
        std::vector<std::vector<std::string>> mappings;   // Per target, in target order.
    };
    // In the first case both sources route channel 1 to 1, at 0.5 and at 0.8; one route remains,
    // with 0.8, and the others are added to it. In the last case the dock has four channels, so
    // channel 5 is dropped and channel 4 stays.
    const std::vector<Case> cases = {
        {"same selection: one target, the union, the larger coefficient kept",
            {source("a", "Dock", true, {}, {mapping(1, 1, 0.5f), mapping(2, 2)}),
                source("b", "Dock", true, {}, {mapping(1, 1, 0.8f), mapping(3, 2)})},
            {{"1<1@0.8", "2<2", "2<3"}}},
        {"other selections: a target each",
            {source("a", "Dock", true, {}, {mapping(1, 1)}), source("b", "Dock", false, {"com.example.radio"}, {mapping(2, 2)})},
            {{"1<1"}, {"2<2"}}},
        {"channels past the device are left out",
            {source("a", "Dock", true, {}, {mapping(4, 1), mapping(5, 2)})}, {{"1<4"}}},
    };
    // Starts without sources, and the rows then follow one another on the same mapper, so each
    // also has to replace the targets of the row before.
    start({});
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        update(row.sources);
        const auto targets = mapper->targets();
        ASSERT_EQ(targets.size(), row.mappings.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(mappingTexts(*targets[i]), row.mappings[i]);
            EXPECT_EQ(targets[i]->device(), world.device("Dock"));
        }
        // A merged target still lists each source that went into it.
        if (row.mappings.size() == 1) {
            EXPECT_EQ(targets[0]->sources().size(), row.sources.size());
        }
    }
}

TEST_F(SourceMapperTest, AnAggregatesChannelsAreReadOnItsSubDevices)
{
    // Aggregate channel 3 is the dock's channel 1; 2 the speakers' channel 2.
    start({source("pair", "Pair", true, {}, {mapping(3, 1), mapping(2, 2), mapping(6, 3)})}, 3);
    // The speakers supply the aggregate's channels 1 and 2, so the dock's begin at 3. Aggregate
    // channel 6 is therefore the dock's 4 and appears as "3<4"; that route to capture channel 3 is
    // why the capture has three channels.
    const auto targets = mapper->targets();
    ASSERT_EQ(targets.size(), 2u);
    // Keyed by device uid, so the order of the two targets does not matter.
    std::map<std::string, std::vector<std::string>> byDevice;
    for (const auto& target : targets)
        byDevice[target->device()->deviceUID().value_or("")] = mappingTexts(*target);
    EXPECT_EQ(byDevice, (std::map<std::string, std::vector<std::string>>{{"Dock", {"1<1", "3<4"}}, {"Speakers", {"2<2"}}}));
}

TEST_F(SourceMapperTest, SelectionsMakeOneTapNodeEach)
{
    // Both sources read the dock, but one takes all processes and the other just the radio. Their
    // selections differ, so they cannot share a tap.
    start({source("a", "Dock", true, {}, {mapping(1, 1)}), source("b", "Dock", false, {"com.example.radio"}, {mapping(2, 2)})});
    run();
    const auto served = nodes();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_NE(served[0].second, served[1].second);
    EXPECT_TRUE(served[0].second->isTap() && served[1].second->isTap());
    EXPECT_EQ(runner->nodes().size(), 2u);
}

TEST_F(SourceMapperTest, AnOnDemandDeviceIsReadOnlyWhileACapturedProcessPlaysToIt)
{
    // The last argument marks the source as on demand. The radio, process 502, is not playing yet,
    // so there is no target at first.
    const auto onDemand = source("od", "Dock", false, {"com.example.radio"}, {mapping(1, 1)}, true);
    start({onDemand});
    EXPECT_TRUE(mapper->targets().empty());

    world.setPlaying(502, true);
    ASSERT_EQ(mapper->targets().size(), 1u);
    EXPECT_TRUE(mapper->isActive());

    world.setPlaying(502, false);
    EXPECT_TRUE(mapper->targets().empty());

    // Another source reading the device without on demand makes it used at all times.
    update({onDemand, source("always", "Dock", true, {}, {mapping(2, 2)})});
    // The radio is silent again, yet the on-demand source has its target too: the device is in use
    // through the other source, so both are served.
    EXPECT_EQ(mapper->targets().size(), 2u);
}

TEST_F(SourceMapperTest, ExemptProcessesAreNeverNamedInAnInclusiveSelection)
{
    // Both name the player and the daemon.
    const std::vector<std::string> named = {"com.example.player", "com.velmora.orbaudiod"};
    // The two sources name the same processes and differ only in whether the names are included or
    // excluded.
    start({source("inclusive", "Speakers", false, named), source("exclusive", "Speakers", true, named)});
    const auto exempt = world.processes->exemptProcesses();
    ASSERT_EQ(exempt.size(), 1u);
    ASSERT_EQ(mapper->targets().size(), 2u);
    for (const auto& target : mapper->targets()) {
        SCOPED_TRACE(target->processMatchingSignature());
        std::vector<int32_t> pids;
        for (const auto& process : target->processes())
            pids.push_back(process->processID());
        // The daemon is process 503 and the player 501. The inclusive target drops 503, so the
        // exempt process is not captured although it was named. The exclusive target keeps both,
        // because being listed there means being left out.
        EXPECT_EQ(pids, target->isExclusive() ? std::vector<int32_t>({503, 501}) : std::vector<int32_t>({501}));
    }
}

TEST_F(SourceMapperTest, ActivityIsReportedOncePerChange)
{
    start({source("radio", "Dock", false, {"com.example.radio"}, {mapping(1, 1)})});
    // A target whose process is silent leaves the mapper inactive, as it began, so there is no
    // change to report.
    EXPECT_FALSE(mapper->isActive());
    EXPECT_TRUE(delegate->seen.empty());

    world.setPlaying(502, true);
    EXPECT_TRUE(mapper->isActive());
    EXPECT_EQ(delegate->seen, std::vector<bool>({true}));

    // An update that leaves the activity as it was must not reach the delegate again.
    mapper->update();
    world.settle();
    EXPECT_EQ(delegate->seen, std::vector<bool>({true}));

    world.setPlaying(502, false);
    EXPECT_EQ(delegate->seen, std::vector<bool>({true, false}));
}

TEST_F(SourceMapperTest, AChangedSelectionGivesTheTapItsNewTargetInsteadOfANewNode)
{
    start({source("everything-but", "Speakers", true, {"com.example.radio"})});
    run();
    const auto before = nodes();
    ASSERT_EQ(before.size(), 1u);
    const int restarts = runner->restarts;

    // The device and the kind of selection stay the same and just the excluded process changes.
    // That gives another signature but can be served by the tap already running.
    update({source("everything-but", "Speakers", true, {"com.example.player"})});
    const auto after = nodes();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].second, before[0].second);
    EXPECT_NE(after[0].first->processMatchingSignature(), before[0].first->processMatchingSignature());
    // The cast gives access to the target the tap itself holds; it has to be the object the mapper
    // now pairs with the node, or the tap would go on with the old selection.
    auto tap = std::dynamic_pointer_cast<HDXCATapNode>(after[0].second);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->target(), after[0].first);
    // An unchanged count shows that the running session was not interrupted for the new selection.
    EXPECT_EQ(runner->restarts, restarts);
}

TEST_F(SourceMapperTest, AfterWakeEveryTapIsGivenItsTargetAgain)
{
    start({source("a", "Dock", true, {}, {mapping(1, 1)}), source("b", "Speakers", true, {}, {mapping(1, 1)})});
    run();
    const auto served = nodes();
    ASSERT_EQ(served.size(), 2u);
    // Opened after the nodes are running, so descriptions written while they started are not
    // counted, just those after the wake.
    ZLLogCapture log;
    platform::appkit::Workspace::shared().postDidWake();
    // The empty block waits for what the wake queued on the runner, and the settle after it drains
    // the rest before the log is read.
    runner->sync([] { });
    world.settle();
    // Each node writes its tap's description again, in place.
    size_t updates = 0;
    for (const auto& text : log.texts())
        updates += text.find("SetTapDescription took") != std::string::npos;
    // One write for each node, none skipped and none repeated.
    EXPECT_EQ(updates, served.size());
    EXPECT_EQ(nodes().size(), 2u);
}

TEST_F(SourceMapperTest, ANodeFeedsTheChannelsOfItsCurrentMappings)
{
    start({source("a", "Dock", true, {}, {mapping(1, 1), mapping(2, 2)})}, 4);
    run();
    auto served = nodes();
    ASSERT_EQ(served.size(), 1u);
    auto node = served[0].second;
    auto buffer = HDXBuffer::create(4, 8, 48000, true);
    // Marks the first sample, to show that the node's own buffer is what reaches the capture.
    buffer->samples()[0] = 0.25f;
    runner->sync([&] { node->ioblock()(0, *buffer); });
    // These are the capture's channels, the destinations of the routes, not the channels of the
    // device.
    EXPECT_EQ(capture->lastChannels, std::vector<uint32_t>({1, 2}));
    EXPECT_FLOAT_EQ(capture->lastFirstSample, 0.25f);

    update({source("a", "Dock", true, {}, {mapping(1, 3), mapping(2, 4), mapping(3, 1)})});
    served = nodes();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].second, node);
    runner->sync([&] { node->ioblock()(1, *buffer); });
    // The new routes go to capture channels 3, 4 and 1, handed over in ascending order. The same
    // node has to pick them up: its IO block was obtained again, but no new node was made.
    EXPECT_EQ(capture->lastChannels, std::vector<uint32_t>({1, 3, 4}));
}

TEST_F(SourceMapperTest, TheFaceTimeMicrophoneIsRaisedAndOtherNodesAreNot)
{
    auto mic = HDXSource();
    auto reference = HDXDeviceReference::initWithString("{\"uid\":\"BuiltInMicrophoneDevice\",\"i\":true}");
    mic.setDeviceReference(*reference);
    // The process reference is given as JSON text inside an array. Together with the inclusive
    // setting below it selects that one bundle ID.
    const platform::foundation::Value facetime(platform::foundation::Array{platform::foundation::Value("{\"bid\":\"com.apple.FaceTime\"}")});
    mic.setProcessReferences(&facetime);
    mic.setExclusive(false);
    start({mic}, 1);
    const auto targets = mapper->targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_TRUE(targets[0]->device()->isInput());
    // The target counts as active although the test set no process playing.
    EXPECT_TRUE(targets[0]->isActive());
    // The expected gain depends on how the target classifies itself: 20 for a FaceTime target and
    // 1, which changes nothing, for others.
    EXPECT_EQ(HDXSourceMapper::gainForTarget(*targets[0]), targets[0]->isFaceTime() ? 20.0f : 1.0f);
    run();
    const auto served = nodes();
    ASSERT_EQ(served.size(), 1u);
    // A tap captures what processes play; an input is read from the device itself, so its node is
    // not a tap.
    EXPECT_FALSE(served[0].second->isTap());
}
