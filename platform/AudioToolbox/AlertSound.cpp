// AlertSound: one IO procedure per play on the sound-effects device, rendering the chime from its own frame count.
#include "platform/AudioToolbox/AlertSound.h"

#include "platform/AudioToolbox/AudioServices.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace platform::audiotoolbox {

namespace {

// Plays a short decaying sine through an IO procedure made for each play. play() reads the device,
// its rate and the alert volume into a shared Playing, which the IO block and a polling dispatch
// task both hold. The block mixes samples in and advances framesPlayed; the task watches that
// count and stops, then destroys, the procedure. Everything else in Playing is set before the task
// is queued.
constexpr double kAttackSeconds = 0.005;
// Time constant of the exponential fall. At the 250 ms cut-off the envelope is exp(-250/60), about
// 0.016, so little is left to cut.
constexpr double kDecaySeconds = 0.06;
constexpr std::chrono::milliseconds kFinishPoll {20};

// What one play's procedure and its finishing share.
struct Playing {
    AudioObjectID device = 0;
    AudioDeviceIOProcID procID = nullptr;
    double sampleRate = 48000;
    float gain = 1;
    // Advanced by the IO thread and read by the finishing task, so it is the one field that needs
    // to be atomic.
    std::atomic<uint64_t> framesPlayed {0};

    // The fraction is dropped: 48000 Hz for 250 ms gives 12000 frames.
    uint64_t length() const { return uint64_t(sampleRate * std::chrono::duration<double>(AlertSound::kLength).count()); }
};

AudioObjectID soundEffectsDevice()
{
    const AudioObjectPropertyAddress address {kFourCC("sOut"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    AudioObjectID device = 0;
    UInt32 size = sizeof device;
    // A failed read gives 0, the same value play() takes to mean that there is no device.
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &device) != kAudioHardwareNoError)
        return 0;
    return device;
}

double nominalRate(AudioObjectID device)
{
    const AudioObjectPropertyAddress address {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    // Written as !(rate > 0) so that NaN also falls back to 48000; sampleAt() divides by this
    // rate.
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &rate) != kAudioHardwareNoError || !(rate > 0))
        return 48000;
    return rate;
}

float alertVolume()
{
    Float32 volume = 1;
    UInt32 size = sizeof volume;
    // If the volume can't be read, the chime plays at full gain.
    if (AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &volume) != kAudioServicesNoError)
        return 1;
    return volume;
}

// IO thread: no lock, heap call or log line.
void render(Playing& playing, AudioBufferList* output)
{
    if (!output || output->mNumberBuffers == 0)
        return;
    const AudioBuffer& first = output->mBuffers[0];
    const UInt32 channels = std::max<UInt32>(first.mNumberChannels, 1);
    // The first buffer sets the cycle's frame count: 4096 bytes of two-channel floats are 4096 / 8
    // = 512 frames. The channel count is raised to at least 1 to avoid dividing by zero.
    const uint64_t frames = first.mDataByteSize / (sizeof(Float32) * channels);
    const uint64_t start = playing.framesPlayed.load(std::memory_order_relaxed);
    for (UInt32 index = 0; index < output->mNumberBuffers; ++index) {
        AudioBuffer& buffer = output->mBuffers[index];
        auto* samples = static_cast<Float32*>(buffer.mData);
        const UInt32 bufferChannels = buffer.mNumberChannels;
        if (!samples || bufferChannels == 0)
            continue;
        // Bounded by this buffer's own size, so one smaller than the first is not overrun.
        const uint64_t bufferFrames = std::min<uint64_t>(frames, buffer.mDataByteSize / (sizeof(Float32) * bufferChannels));
        for (uint64_t frame = 0; frame < bufferFrames; ++frame) {
            // Past the chime's end this is 0, and adding it leaves the buffer as it was until the
            // procedure is stopped.
            const float sample = playing.gain * AlertSound::sampleAt(start + frame, playing.sampleRate);
            for (UInt32 channel = 0; channel < bufferChannels; ++channel)
                samples[frame * bufferChannels + channel] += sample;
        }
    }
    // Counts the cycle even if its buffers were skipped, so the play still reaches its end. The
    // release store pairs with the acquire load in finishWhenPlayed().
    playing.framesPlayed.store(start + frames, std::memory_order_release);
}

// Stops the procedure once the chime has played (or the device never ran it for kPatience).
void finishWhenPlayed(const std::shared_ptr<Playing>& playing, std::chrono::milliseconds waited)
{
    // `waited` adds up the nominal poll steps, not measured time, and starts after play()'s first
    // delay of kLength. At 20 ms a step, 2000 ms allows 100 more polls, and the limit also ends a
    // play whose device runs too slowly.
    if (playing->framesPlayed.load(std::memory_order_acquire) < playing->length() && waited < AlertSound::kPatience) {
        dispatch::Queue::global()->after(kFinishPoll, [playing, waited] { finishWhenPlayed(playing, waited + kFinishPoll); });
        return;
    }
    (void)AudioDeviceStop(playing->device, playing->procID);
    (void)AudioDeviceDestroyIOProcID(playing->device, playing->procID);
}

} // namespace

float AlertSound::sampleAt(uint64_t frame, double sampleRate)
{
    const double seconds = double(frame) / sampleRate;
    if (seconds >= std::chrono::duration<double>(kLength).count())
        return 0;
    // Rises from 0 to 1 over the first 5 ms, so the chime doesn't start with a click. At 48000 Hz,
    // frame 120 is 2.5 ms in and gives 0.5.
    const double attack = std::min(seconds / kAttackSeconds, 1.0);
    const double envelope = attack * std::exp(-seconds / kDecaySeconds);
    // Decibels to amplitude: -6 / 20 is -0.3, and 10 to that power is about 0.501.
    const double peak = std::pow(10.0, kPeakDecibels / 20);
    return float(peak * envelope * std::sin(2 * std::numbers::pi * kFrequency * seconds));
}

OSStatus AlertSound::play()
{
    auto playing = std::make_shared<Playing>();
    playing->device = soundEffectsDevice();
    if (playing->device == 0)
        return kAudioHardwareBadDeviceError;
    playing->sampleRate = nominalRate(playing->device);
    playing->gain = alertVolume();
    // The block holds the play's state: a cycle in flight keeps it after the procedure is destroyed.
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>([playing](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                                                       AudioBufferList* output, const AudioTimeStamp*) { render(*playing, output); });
    // Fills in procID, which the start, stop and destroy calls need, so it has to come before
    // them.
    if (OSStatus status = AudioDeviceCreateIOProcIDWithBlock(&playing->procID, playing->device, nullptr, block); status != kAudioHardwareNoError)
        return status;
    // The finishing task isn't queued yet, so a failed start must destroy the procedure here.
    if (OSStatus status = AudioDeviceStart(playing->device, playing->procID); status != kAudioHardwareNoError) {
        (void)AudioDeviceDestroyIOProcID(playing->device, playing->procID);
        return status;
    }
    // The first check waits for the chime's own length. The task's copy of the pointer keeps the
    // state alive after play() returns.
    dispatch::Queue::global()->after(kLength, [playing] { finishWhenPlayed(playing, std::chrono::milliseconds(0)); });
    return kAudioHardwareNoError;
}

} // namespace platform::audiotoolbox
