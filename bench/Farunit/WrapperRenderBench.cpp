// WrapperRenderBench: one block rendered through the proxy unit by a unit in a real host process and brought
// back, beside the same unit rendering the same block in this process.
//
// The block is 512 stereo frames at 48 kHz; the unit is the built-in gain.
// vs_in_process is the in-process render's time over the proxy's: the share
// of a proxied render call that is the unit's own work.
#include "FarunitClient.h"
#include "FarunitWrapperUnit.h"
#include "VLAUDescriptor.h"
#include "VLAUInstance.h"
#include "VLAUInstanceConfig.h"
#include "VLAUServiceConstants.h"
#include "testing/BuiltInUnitsForTests.h"

#include "bench/BenchmarkRatios.h"
#include "frmks/Farunit/tests/Wrapper/process/HostProcess.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Two channels of 512 floats make 4096 bytes a block. At 48 kHz the 512 frames last about 10.7 ms,
// the time a real render callback would have for the whole trip.
constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000;

// Runs the main run loop in slices of at most about 5 ms until done() holds, so completions
// delivered through that loop can arrive while main waits. The condition is tested before the
// clock, so one that already holds returns true without pumping. After 20 seconds the answer is
// false.
bool pumpUntil(const std::function<bool()>& done)
{
    using platform::dispatch::clock_control::realNow;
    const auto limit = realNow() + std::chrono::seconds(20);
    while (!done()) {
        if (realNow() > limit)
            return false;
        platform::dispatch::RunLoop::main().runInMode(platform::dispatch::RunLoop::kDefaultMode,
            platform::dispatch::MonotonicClock::now() + std::chrono::milliseconds(5), true);
    }
    return true;
}

// A client application bundle with its launcher, in a scratch folder, as the client looks for them.
std::string clientBundle(const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path app = fs::path(folder) / "Tonara.app";
    fs::create_directories(app / "Contents");
    auto plist = platform::foundation::PropertyList::write(platform::foundation::Value(platform::foundation::Dictionary {
        {"CFBundleIdentifier", platform::foundation::Value("com.velmora.tonara")},
        {"CFBundleName", platform::foundation::Value("Tonara")}}), platform::foundation::PropertyListFormat::XML);
    // A failed write only leaves Info.plist out; the folders and the launcher are still made and
    // the path is returned either way.
    if (plist.ok())
        std::ofstream(app / "Contents" / "Info.plist", std::ios::binary) << std::string(plist.value().begin(), plist.value().end());
    const fs::path launcher = app / "Contents/Frameworks/Farunit.framework/XPCServices/FarunitHostLauncher.x86.xpc"
        / "Contents" / "MacOS" / "FarunitHostLauncher";
    fs::create_directories(launcher.parent_path());
    // The launcher is a placeholder with an interpreter line and no commands. The host that main
    // uses is the HostProcess it starts itself.
    std::ofstream(launcher) << "#!/bin/sh\n";
    return app.string();
}

// One block of planar samples with two views onto the same storage: an array of channel pointers
// for the in-process render and an AudioBufferList for the proxy. m_pointers holds addresses
// inside m_samples, so the inner vectors must not be resized, and a copied Block would still point
// at the samples of its source.
class Block {
public:
    // AudioBufferList declares room for a single buffer, so the bytes for its header and both
    // entries are reserved by hand.
    Block() : m_samples(kChannels, std::vector<float>(kFrames, 0.25f)),
              m_listBytes(kAudioBufferListHeaderSize + kChannels * sizeof(AudioBuffer))
    {
        for (uint32_t c = 0; c < kChannels; ++c)
            m_pointers.push_back(m_samples[c].data());
    }
    float* const* channels() { return m_pointers.data(); }
    AudioBufferList* list()
    {
        // The list is filled anew on each call, so sizes or data pointers changed by one render
        // don't carry over into the next. Each entry is one channel of 512 * 4 = 2048 bytes.
        auto* list = reinterpret_cast<AudioBufferList*>(m_listBytes.data());
        list->mNumberBuffers = kChannels;
        for (uint32_t c = 0; c < kChannels; ++c)
            list->mBuffers[c] = {1, kFrames * uint32_t(sizeof(float)), m_samples[c].data()};
        return list;
    }
    // Kept at a level that stays a normal float however often the gain is applied.
    void refresh()
    {
        for (auto& channel : m_samples)
            channel[0] = 0.25f;
    }

private:
    std::vector<std::vector<float>> m_samples;
    std::vector<float*> m_pointers;
    std::vector<uint8_t> m_listBytes;
};

void inProcess(benchmark::State& state, const std::shared_ptr<VLAUInstance>& instance)
{
    if (!instance || !instance->valid()) {
        state.SkipWithError("no unit in process");
        return;
    }
    Block block;
    for (auto _ : state) {
        block.refresh();
        benchmark::DoNotOptimize(instance->renderSamples(block.channels(), kChannels, int32_t(kFrames), kRate));
    }
}

void throughHost(benchmark::State& state, const std::shared_ptr<FarunitWrapperUnit>& unit)
{
    // A proxy that was never made, or that did not become valid before main stopped waiting, ends
    // here as a skipped benchmark.
    if (!unit || !unit->isValid()) {
        state.SkipWithError("no unit in a host");
        return;
    }
    auto render = unit->internalRenderBlock();
    // The input block supplies nothing: it reports success and leaves the buffer list as it was
    // given.
    platform::audiotoolbox::AURenderPullInputBlock pull = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                                             platform::audiotoolbox::AUAudioFrameCount, int64_t,
                                                             AudioBufferList*) -> OSStatus { return noErr; };
    Block block;
    AudioTimeStamp stamp;
    for (auto _ : state) {
        block.refresh();
        // Render takes the flags by pointer and may write to them, so every call starts from zero.
        AudioUnitRenderActionFlags flags = 0;
        // SkipWithError only marks the run as failed and does not leave the loop, hence the break.
        if (render(&flags, &stamp, kFrames, 0, block.list(), nullptr, pull) != noErr) {
            state.SkipWithError("render failed");
            break;
        }
    }
}

} // namespace

// Sets up both units before any benchmark is registered, so the timed loops hold rendering and no
// instantiation. Without FARUNIT_HOST_PROGRAM there is no host to start, and the program exits
// with 0 having measured nothing.
int main(int argc, char** argv)
{
#ifdef FARUNIT_HOST_PROGRAM
    RemoteTestSupport::Directory bootstrap;
    platform::defaults::testing::ScratchDirectory settings;
    char pattern[] = "/tmp/tnwb-XXXXXX";
    const std::string folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    VLAUUseBuiltInUnitsForTests();
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");

    WrapperTestSupport::HostProcess host(FARUNIT_HOST_PROGRAM);

    auto client = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(clientBundle(folder)));
    // The client becomes the default manager before the proxy is instantiated, since the
    // instantiate call below is not handed a client.
    FarunitWrapperUnit::setDefaultManager(client);
    // The completion captures this flag by reference. That holds even for a late answer, because
    // main's frame lasts until _exit; being atomic, the flag may be set from another thread.
    std::atomic<bool> answered {false};
    auto proxied = FarunitWrapperUnit::instantiateWithDescriptor(gain, std::nullopt, std::nullopt, kRate, kChannels,
        std::nullopt, false, false, [&](AudioComponentInstance, int32_t) { answered = true; });
    pumpUntil([&] { return answered.load(); });
    if (proxied)
        (void)proxied->allocateRenderResources();

    auto local = VLAUInstance::initWithConfig(VLAUInstanceConfig::initWithDescriptor(gain, std::nullopt, true));
    std::atomic<bool> loaded {false};
    local->instantiateAudioUnitWithSettings(std::nullopt, kRate, kChannels, false, [&](AudioUnit, int32_t) { loaded = true; });
    pumpUntil([&] { return loaded.load(); });

    // The reference first: a ratio needs the reference timed before it.
    benchmark::RegisterBenchmark("inProcess/512", [local](benchmark::State& state) { inProcess(state, local); })->UseRealTime();
    // The lambda holds its own reference to the unit, so the registered benchmark can use it
    // whenever the runner calls it.
    benchmark::RegisterBenchmark("throughHost/512", [proxied](benchmark::State& state) { throughHost(state, proxied); })
        ->UseRealTime();
    const int status = tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        if (run.starts_with("inProcess"))
            return {};
        // UseRealTime appends "/real_time" to the registered name, so the reference must be
        // spelled with that suffix to match the finished run. If inProcess takes 10 us and
        // throughHost 40 us, the ratio is 0.25.
        return {"inProcess/512/real_time", "in_process"};
    }, tonara::bench::RatioClock::Real);

    // The proxy is invalidated while its host is still running, and the host is killed after that.
    // These steps are explicit because _exit runs no destructors, those of main's locals included.
    if (proxied)
        proxied->invalidate();
    local->destroyAudioUnit();
    host.kill();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // The host connection's threads may still hold the client: end without running destructors of statics.
    ::_exit(status);
#else
    (void)argc;
    (void)argv;
    return 0;
#endif
}
