// tonara-pipewire-test-tapper: makes one process tap through the audio-system server and keeps it until it ends.
//
// usage: tonara-pipewire-test-tapper --pid PID --device UID [--muted]
// The test bed's stand-in for a process that taps an application: it joins
// the server TONARA_AUDIO_SYSTEM names, taps the process of PID on the device
// (muting it there with --muted), says "tapped" on standard output and waits
// to be ended, in whatever way the test chooses.
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ProcessTap.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

using namespace platform::coreaudio;

int main(int argc, char** argv)
{
    UInt32 pid = 0;
    std::string device;
    bool muted = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--muted")
            muted = true;
        else if (argument == "--pid" && index + 1 < argc)
            pid = UInt32(std::strtoul(argv[++index], nullptr, 10));
        else if (argument == "--device" && index + 1 < argc)
            device = argv[++index];
        else
            return std::fprintf(stderr, "usage: tonara-pipewire-test-tapper --pid PID --device UID [--muted]\n"), 2;
    }
    std::shared_ptr<HALBackend> backend = HALBackend::current();
    // The server's world fills from the graph in its own time.
    AudioObjectID process = kAudioObjectUnknown;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (process == kAudioObjectUnknown && std::chrono::steady_clock::now() < until) {
        UInt32 size = sizeof process;
        (void)backend->getPropertyData(kAudioObjectSystemObject, {kFourCC("id2p"), kAudioObjectPropertyScopeGlobal, 0}, sizeof pid, &pid, size,
            &process);
        if (process == kAudioObjectUnknown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (process == kAudioObjectUnknown)
        return std::fprintf(stderr, "tonara-pipewire-test-tapper: no process %u\n", pid), 1;
    CATapDescription description = CATapDescription::withProcesses({process}, device, 0);
    description.setMuteBehavior(muted ? CATapDescription::kMutedWhenTapped : CATapDescription::kUnmuted);
    // The device's node can reach the server's world after the player's client: an unknown device is
    // asked for again until the same deadline.
    AudioObjectID tap = kAudioObjectUnknown;
    OSStatus status = AudioHardwareCreateProcessTap(description, &tap);
    while (status == kAudioHardwareBadDeviceError && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = AudioHardwareCreateProcessTap(description, &tap);
    }
    if (status != 0)
        return std::fprintf(stderr, "tonara-pipewire-test-tapper: the tap was refused (%d)\n", int(status)), 1;
    std::printf("tapped\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
