// HdxtoolMeter: renders what the simulated audio system plays, block by block in real time, into a console meter.
#include "HdxtoolMeter.h"

#include "HDXBuffer.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessReference.h"
#include "HDXTTYMeter.h"
#include "HDXWorldApplications.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/ProcessSignal.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace coreaudio = platform::coreaudio;

namespace {

constexpr double kSampleRate = 48000;
constexpr uint32_t kBlockFrames = 480; // 10 ms

volatile std::sig_atomic_t g_interrupted = 0;

void interrupted(int)
{
    g_interrupted = 1;
}

// One block of what the source plays now.
using Render = std::function<void(HDXBuffer& block, uint64_t firstFrame)>;

std::optional<std::pair<uint32_t, Render>> deviceSource(const std::string& uid, std::string& failure)
{
    auto hal = coreaudio::HAL::current();
    AudioObjectID device = hal->deviceForUID(uid);
    std::vector<UInt32> streams = device ? hal->streamChannels(device, false) : std::vector<UInt32> {};
    uint32_t channels = 0;
    for (UInt32 count : streams)
        channels += count;
    if (!device || channels == 0) {
        failure = "no output device \"" + uid + "\"";
        return std::nullopt;
    }
    // A process plays on every channel of every stream, so one stream of them all shows the same.
    Render render = [hal, device, channels](HDXBuffer& block, uint64_t firstFrame) {
        std::vector<std::vector<Float32>> mixed {std::vector<Float32>(block.sampleCount(), 0.0f)};
        hal->playback().addDeviceOutput(device, {channels}, mixed, block.frameCount(), firstFrame, kSampleRate);
        block.copyFromInterleavedFloats(mixed[0].data());
    };
    return std::make_pair(channels, render);
}

std::optional<std::pair<uint32_t, Render>> applicationSource(const std::string& bundleID, std::string& failure)
{
    auto reference = HDXProcessReference::initWithBundleID(std::string_view(bundleID));
    auto process = reference ? HDXProcessManager::sharedProcessManager()->processWithReference(&*reference) : nullptr;
    if (!process || !process->processObjectID()) {
        failure = "no application \"" + bundleID + "\"";
        return std::nullopt;
    }
    auto hal = coreaudio::HAL::current();
    const AudioObjectID object = process->processObjectID();
    Render render = [hal, object](HDXBuffer& block, uint64_t firstFrame) {
        block.mute();
        hal->playback().signal(object).addTo(block.samples(), block.channelCount(), block.frameCount(), firstFrame, kSampleRate);
    };
    return std::make_pair(uint32_t(2), render);
}

} // namespace

int hdxtoolMeter(const HdxtoolCommand& command)
{
    const std::optional<std::string>& device = command.device;
    const std::optional<std::string>& application = command.application;
    const std::optional<double>& seconds = command.seconds;
    if (auto hal = coreaudio::HAL::loadCurrent(); !hal) {
        std::cerr << "hdxtool: " << hal.error().message << "\n";
        return 1;
    }
    HDXInstallWorldApplications();
    std::string failure;
    auto source = device ? deviceSource(*device, failure) : applicationSource(*application, failure);
    if (!source) {
        std::cerr << "hdxtool: " << failure << "\n";
        return 1;
    }

    std::signal(SIGINT, interrupted);
    std::signal(SIGTERM, interrupted);
    auto [channels, render] = *source;
    auto meter = HDXTTYMeter::initWithChannelCount(channels);
    auto block = HDXBuffer::create(channels, kBlockFrames, kSampleRate, true);
    const auto begin = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double>(kBlockFrames / kSampleRate);
    for (uint64_t cycle = 0; !g_interrupted; ++cycle) {
        const auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * double(cycle));
        if (seconds && std::chrono::duration<double>(due - begin).count() >= *seconds)
            break;
        std::this_thread::sleep_until(due);
        const uint64_t firstFrame = cycle * kBlockFrames;
        render(*block, firstFrame);
        meter->processIO(int64_t(firstFrame), *block);
    }
    meter->stop();
    std::fputs("\n", stdout);
    HDXDeviceManager::resetSharedDeviceManager();
    return 0;
}
