// V3GainUnit: buses, a one-parameter tree, presets and an in-place render block.
#include "platform/AudioToolbox/V3GainUnit.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace platform::audiotoolbox {

namespace {

// Decibels indexed by preset number, so the order must follow factoryPresets(): 0 is Unity at 0
// dB, 1 Quieter at -6 dB, 2 Louder at +6 dB.
constexpr float kPresetGains[] = {0.0f, -6.0f, 6.0f};

// Multiplies its input by one gain. The value in decibels lives in a kernel shared by the tree's
// closures and the render block: a parameter change or a preset goes through the tree into the
// kernel, and the next render reads it there.
class V3GainUnit final : public AUAudioUnit {
public:
    explicit V3GainUnit(const AudioComponentDescription& description) : AUAudioUnit(description)
    {
        m_inputs = {std::make_shared<AUAudioUnitBus>(standardFormat(44100, 2))};
        m_outputs = {std::make_shared<AUAudioUnitBus>(standardFormat(44100, 2))};
        auto gain = AUParameterTree::createParameter("gain", "Gain", 0, -96, 24, kAudioUnitParameterUnit_Decibels, "",
            kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable, {}, {});
        auto tree = AUParameterTree::createTree({}, {{"main", "Main", {gain}}});
        // The kernel's value is what render reads; the tree reads and writes it.
        auto kernel = m_kernel;
        // Both closures hold the kernel and not the unit, so a tree that someone keeps longer than
        // the unit still has a value to work on.
        tree->implementorValueObserver = [kernel](AUParameter&, float value) { kernel->gainDB.store(value); };
        tree->implementorValueProvider = [kernel](const AUParameter&) { return kernel->gainDB.load(); };
        // Published last, so that whoever is told of the new tree finds its closures already in
        // place.
        setParameterTree(tree);
    }

    const AUAudioUnitBusArray& inputBusses() const override { return m_inputs; }
    const AUAudioUnitBusArray& outputBusses() const override { return m_outputs; }
    bool canProcessInPlace() const override { return true; }

    std::vector<AUAudioUnitPreset> factoryPresets() const override
    {
        return {{0, "Unity"}, {1, "Quieter"}, {2, "Louder"}};
    }

    AUInternalRenderBlock internalRenderBlock() override
    {
        auto kernel = m_kernel;
        return [kernel](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                   int64_t, AudioBufferList* output, const AURenderEvent*, const AURenderPullInputBlock& pull) -> OSStatus {
            if (!pull)
                return kAudioUnitErr_NoConnection;
            // The input is pulled straight into the output list and scaled there, so no second
            // buffer is needed. A failed pull returns its own status before any sample is touched.
            if (OSStatus status = pull(flags, timestamp, frames, 0, output); status != noErr)
                return status;
            // Read once per render, so all frames and channels get the same gain. -6 dB gives
            // 10^(-0.3), about 0.501; 0 dB gives exactly 1.
            const float gain = std::pow(10.0f, kernel->gainDB.load(std::memory_order_relaxed) / 20.0f);
            for (UInt32 c = 0; c < output->mNumberBuffers; ++c) {
                auto* samples = static_cast<float*>(output->mBuffers[c].mData);
                for (UInt32 f = 0; f < frames; ++f)
                    samples[f] *= gain;
            }
            return noErr;
        };
    }

    void requestViewController(ViewControllerCompletion completion) override
    {
        completion(std::make_shared<std::string>(kV3GainViewControllerName));
    }

protected:
    void selectFactoryPreset(int64_t number) override
    {
        // Numbers outside 0 to 2 change nothing. The value is set through the tree's parameter,
        // not in the kernel, so that the tree takes part in the change.
        if (number >= 0 && size_t(number) < std::size(kPresetGains))
            parameterTree()->parameterWithAddress(0)->setValue(kPresetGains[number]);
    }

private:
    struct Kernel {
        // Atomic because control threads store it while the render thread loads it, and neither
        // may wait for the other.
        std::atomic<float> gainDB {0};
    };
    std::shared_ptr<Kernel> m_kernel = std::make_shared<Kernel>();
    AUAudioUnitBusArray m_inputs;
    AUAudioUnitBusArray m_outputs;
};

} // namespace

std::shared_ptr<AUAudioUnit> makeV3GainUnit(const AudioComponentDescription& description)
{
    return std::make_shared<V3GainUnit>(description);
}

} // namespace platform::audiotoolbox
