// HdxtoolMeter: renders what the simulated audio system plays (in this process or the shared server), block by block in real time, into a console meter.
#include "HdxtoolMeter.h"

#include "HDXBuffer.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessReference.h"
#include "HDXPropertyAddress.h"
#include "HDXTTYMeter.h"
#include "HDXWorldApplications.h"

#include "platform/CoreAudio/HALBackend.h"

#include <unistd.h>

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
// Below this a channel's peak figure reads -inf, as its bar is empty there.
constexpr float kSilentBelow = -95.0f;

volatile std::sig_atomic_t g_interrupted = 0;

void interrupted(int)
{
    g_interrupted = 1;
}

// One block of what the source plays now.
using Render = std::function<void(HDXBuffer& block, uint64_t firstFrame)>;

// Every process the system lists: what a device's meter hears is whichever of them plays there.
std::vector<AudioObjectID> everyProcess()
{
    std::vector<AudioObjectID> processes;
    for (UInt32 process : HDXPropertyAddress::hardwareProcessObjectList().uint32ArrayForObjectID(kAudioObjectSystemObject))
        processes.push_back(process);
    return processes;
}

// Rendered by the audio system, which may be the shared server: the meter shows what is played there.
void renderInto(HDXBuffer& block, AudioObjectID device, const std::vector<AudioObjectID>& processes, bool leavingOutMuted,
    uint64_t firstFrame)
{
    block.mute();
    const std::vector<Float32> played = coreaudio::HALBackend::current()->renderPlayback(device, processes, leavingOutMuted,
        block.frameCount(), firstFrame, kSampleRate);
    if (played.size() != block.frameCount())
        return;
    // A process plays the same on every channel.
    Float32* samples = block.samples();
    for (uint32_t frame = 0; frame < block.frameCount(); ++frame) {
        for (uint32_t channel = 0; channel < block.channelCount(); ++channel)
            samples[size_t(frame) * block.channelCount() + channel] = played[frame];
    }
}

std::optional<std::pair<uint32_t, Render>> deviceSource(const std::string& uid, std::string& failure)
{
    auto found = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    const uint32_t channels = found ? found->channelCount() : 0;
    if (!found || !found->deviceID() || channels == 0) {
        failure = "no output device \"" + uid + "\"";
        return std::nullopt;
    }
    // What the device's output carries: every process playing there but those a muting tap captures.
    Render render = [device = found->deviceID()](HDXBuffer& block, uint64_t firstFrame) {
        renderInto(block, device, everyProcess(), true, firstFrame);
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
    Render render = [object = process->processObjectID()](HDXBuffer& block, uint64_t firstFrame) {
        renderInto(block, kAudioObjectUnknown, {object}, false, firstFrame);
    };
    return std::make_pair(uint32_t(2), render);
}

// The meter's line of bars, then each channel's peak in dB: "[bars] [bars]  -12.0 -12.0 dB peak".
std::string withFigures(HDXTTYMeter& meter, uint32_t channels)
{
    std::string line = meter.line();
    const size_t end = line.find("\x1b[K");
    line = line.substr(0, end);
    line += " ";
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const float peak = meter.publishedLevels(channel).peak;
        char figure[16];
        if (peak <= kSilentBelow)
            std::snprintf(figure, sizeof figure, " %5s", "-inf");
        else
            std::snprintf(figure, sizeof figure, " %5.1f", double(peak));
        line += figure;
    }
    return line + " dB peak\x1b[K\r";
}

} // namespace

int hdxtoolMeter(const HdxtoolCommand& command)
{
    const std::optional<std::string>& device = command.device;
    const std::optional<std::string>& application = command.application;
    const std::optional<double>& seconds = command.seconds;
    if (auto system = coreaudio::HALBackend::start(); !system) {
        std::cerr << "hdxtool: " << system.error().message << "\n";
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
    // The tool draws the meter's bars itself, each channel's peak in dB beside them: bars alone give no figure.
    meter->setOutput(stdout, false);
    const bool drawing = ::isatty(STDOUT_FILENO);
    constexpr uint64_t kCyclesADrawing = 3; // 30 ms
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
        if (drawing && cycle % kCyclesADrawing == 0)
            std::fputs(withFigures(*meter, channels).c_str(), stdout), std::fflush(stdout);
    }
    meter->stop();
    std::fputs("\n", stdout);
    HDXDeviceManager::resetSharedDeviceManager();
    return 0;
}
