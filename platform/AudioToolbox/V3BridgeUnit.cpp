// V3BridgeUnit: mapping the version-2 calls onto an AUAudioUnit subclass.
#include "platform/AudioToolbox/V3BridgeUnit.h"

#include "platform/AudioToolbox/AudioUnit.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::audiotoolbox {

namespace {

using foundation::Dictionary;
using foundation::Value;

// The version-2 list of a tree's parameters, groups as clumps numbered from 1 in the order they first appear.
std::vector<ParameterDescription> describe(const AUParameterTree* tree, std::vector<std::shared_ptr<AUParameter>>& order)
{
    std::vector<ParameterDescription> descriptions;
    // Cleared before the early return, so without a tree both lists come back empty and still
    // match each other.
    order.clear();
    if (!tree)
        return descriptions;
    std::vector<const AUParameterGroup*> groups;
    for (const auto& parameter : tree->allParameters()) {
        ParameterDescription d;
        d.identifier = UInt32(parameter->address());
        d.name = parameter->displayName();
        d.unit = parameter->unit();
        d.unitName = parameter->unitName();
        d.minimum = parameter->minValue();
        d.maximum = parameter->maxValue();
        // The default is the value the parameter holds when the list is made, so a list rebuilt
        // later can carry a different default.
        d.defaultValue = parameter->value();
        d.flags = parameter->flags() | kAudioUnitParameterFlag_HasCFNameString;
        d.valueStrings = parameter->valueStrings();
        if (const AUParameterGroup* group = tree->groupOf(parameter->address())) {
            // Groups are compared by address, so two groups with the same name stay two clumps.
            // Parameters from groups A, B, A in turn get clumps 1, 2, 1.
            auto found = std::find(groups.begin(), groups.end(), group);
            if (found == groups.end())
                found = groups.insert(groups.end(), group);
            // A group at position 0 becomes clump 1. A parameter outside any group skips this
            // block and goes without the clump flag.
            d.clumpID = UInt32(found - groups.begin()) + 1;
            d.clumpName = group->name;
            d.flags |= kAudioUnitParameterFlag_HasClump;
        }
        descriptions.push_back(std::move(d));
        // Pushed in the same pass as its description, so one index means the same parameter in
        // both lists; readValue() and writeValue() depend on that.
        order.push_back(parameter);
    }
    return descriptions;
}

// Fills in UnitInstance's hooks by calling the version-3 object. prepare() has to succeed before
// process() can run, because it fetches the render block, sizes the output list and builds the
// pull block. During a render, process() leaves the input in m_input and the unit's block asks for
// it back through m_pull. Parameter values are not kept here but read from and written to the
// tree's parameters by index.
class V3BridgeUnit final : public UnitInstance {
public:
    V3BridgeUnit(const ComponentRecord& record, std::shared_ptr<AUAudioUnit> unit)
        : UnitInstance(record), m_unit(std::move(unit)), m_tree(std::make_shared<TreeSlot>())
    {
        // A unit may make or replace its tree after it was opened (a proxy gets its tree once it reaches the unit
        // it stands for), so the tree is taken again whenever it changes. The observer only notes the new tree,
        // on the thread that set it: it may hold the unit's own locks, and the list is rebuilt under ours.
        std::weak_ptr<AUAudioUnit> weak = m_unit;
        // The closure holds the slot and a weak pointer instead of `this`, so it touches no member
        // of the bridge, and it does not keep the unit alive.
        m_treeObservation = m_unit->observe("parameterTree", 0, [weak, slot = m_tree](const auto&) {
            if (auto unit = weak.lock()) {
                // The tree is fetched before the slot's lock is taken, so no call into the unit
                // happens while that lock is held.
                auto tree = unit->parameterTree();
                std::lock_guard lock(slot->lock);
                slot->tree = std::move(tree);
                slot->changed = true;
            }
        });
        std::shared_ptr<AUParameterTree> tree = m_unit->parameterTree();
        {
            std::lock_guard lock(m_tree->lock);
            m_tree->changed = false;
            m_tree->tree = tree;
        }
        std::vector<FactoryPreset> presets;
        for (const auto& preset : m_unit->factoryPresets())
            presets.push_back({SInt32(preset.number), preset.name, ""});
        // m_parameters can be filled directly here: no other call can reach an instance under
        // construction, so nothing has to be paused as in refreshParameters().
        setDescriptions(describe(tree.get(), m_parameters), std::move(presets));
    }

    const std::shared_ptr<AUAudioUnit>& audioUnit() const { return m_unit; }

protected:
    void refreshParameters() override
    {
        std::shared_ptr<AUParameterTree> tree;
        {
            std::lock_guard lock(m_tree->lock);
            if (!m_tree->changed)
                return;
            // Cleared before the rebuild, so a tree set while the list is being built raises the
            // flag again and is taken at the next refresh.
            m_tree->changed = false;
            tree = m_tree->tree;
        }
        // Built into a local list first, so that rendering and parameter calls are held off for
        // the exchange alone and not while the tree is walked.
        std::vector<std::shared_ptr<AUParameter>> order;
        auto descriptions = describe(tree.get(), order);
        // The swap has to happen inside the callback: descriptions and m_parameters must change
        // together, or an index found in one list would pick another parameter in the other.
        replaceParameters(std::move(descriptions), [&] { m_parameters.swap(order); });
        // The old parameters go here, after no call can read them any more.
    }

    // Overrides the base class's value table, so a change made on the version-3 side shows up here
    // without any copying. The index is not checked and must be a position in parameters().
    float readValue(size_t index) const noexcept override { return m_parameters[index]->value(); }
    void writeValue(size_t index, float value) noexcept override { m_parameters[index]->setValue(value); }

    OSStatus prepare() override
    {
        // Each input bus gets the same format, though the pull block below serves bus 0 alone. A
        // unit without input buses passes straight through.
        for (const auto& bus : m_unit->inputBusses()) {
            if (!bus->setFormat(standardFormat(sampleRate(), inputChannels())).ok())
                return kAudioUnitErr_FormatNotSupported;
        }
        for (const auto& bus : m_unit->outputBusses()) {
            if (!bus->setFormat(standardFormat(sampleRate(), outputChannels())).ok())
                return kAudioUnitErr_FormatNotSupported;
        }
        // Set before the allocation, so that the unit can size its resources for this many frames.
        m_unit->setMaximumFramesToRender(maximumFrames());
        if (!m_unit->allocateRenderResources().ok())
            return kAudioUnitErr_FailedInitialization;
        // Fetched once and kept, so that process() does not have to ask for a new block on the
        // render thread.
        m_render = m_unit->internalRenderBlock();
        // Sized here because process() must not allocate. The list takes the header plus one
        // AudioBuffer per channel, and at least one; two channels need the header plus 32 bytes on
        // a 64-bit platform.
        m_outputList.assign(kAudioBufferListHeaderSize + sizeof(AudioBuffer) * std::max<UInt32>(outputChannels(), 1), 0);
        m_pull = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t bus,
                     AudioBufferList* inputData) -> OSStatus {
            // m_input is null outside process() and for a unit without input. Fewer buffers than
            // input channels are accepted, but more are refused, since m_input has just
            // inputChannels() pointers to read.
            if (bus != 0 || !m_input || !inputData || inputData->mNumberBuffers > inputChannels())
                return kAudioUnitErr_NoConnection;
            for (UInt32 c = 0; c < inputData->mNumberBuffers; ++c) {
                AudioBuffer& buffer = inputData->mBuffers[c];
                // A null buffer is pointed at the input itself, without a copy; a buffer of the
                // unit's own is filled if it is large enough. For 512 frames it needs at least
                // 2048 bytes.
                if (!buffer.mData)
                    buffer.mData = const_cast<float*>(m_input[c]);
                else if (buffer.mDataByteSize >= frames * sizeof(float))
                    std::memcpy(buffer.mData, m_input[c], frames * sizeof(float));
                else
                    return kAudio_ParamError;
                buffer.mDataByteSize = frames * sizeof(float);
            }
            return noErr;
        };
        return noErr;
    }

    void unprepare() override { m_unit->deallocateRenderResources(); }

    OSStatus process(const float* const* input, float* const* output, UInt32 frames,
        const AudioTimeStamp& timeStamp) noexcept override
    {
        auto* list = reinterpret_cast<AudioBufferList*>(m_outputList.data());
        // Filled in afresh for each render, because the unit may have changed the pointers or
        // sizes during the last one.
        list->mNumberBuffers = outputChannels();
        for (UInt32 c = 0; c < outputChannels(); ++c)
            list->mBuffers[c] = {1, UInt32(frames * sizeof(float)), output[c]};
        m_input = input;
        AudioUnitRenderActionFlags flags = 0;
        OSStatus status = m_render(&flags, &timeStamp, frames, 0, list, nullptr, m_pull);
        // Cleared whatever the status, so a pull made after the render gets
        // kAudioUnitErr_NoConnection instead of reading the caller's old buffers.
        m_input = nullptr;
        // A unit may answer with buffers of its own; the caller's must hold the samples.
        for (UInt32 c = 0; c < outputChannels() && status == noErr; ++c) {
            if (list->mBuffers[c].mData != output[c] && list->mBuffers[c].mData)
                std::memcpy(output[c], list->mBuffers[c].mData, frames * sizeof(float));
        }
        return status;
    }

    void resetState() override { m_unit->reset(); }
    double latencySeconds() const override { return m_unit->latency(); }

    Dictionary saveState() const override
    {
        Value state = m_unit->fullState();
        // A state that is not a dictionary is saved as an empty one.
        return state.dictionary() ? *state.dictionary() : Dictionary();
    }

    bool restoreState(const Dictionary& info) override { return m_unit->setFullState(Value(info)); }

    bool selectPreset(SInt32 number) override
    {
        // The presets are asked for again and matched by number, not by position, so numbers need
        // not be consecutive.
        for (const auto& preset : m_unit->factoryPresets()) {
            if (preset.number == number) {
                m_unit->setCurrentPreset(preset);
                return true;
            }
        }
        return false;
    }

private:
    // The unit's tree as its last change left it.
    struct TreeSlot {
        std::mutex lock;
        std::shared_ptr<AUParameterTree> tree;  // Guarded by lock, as changed.
        bool changed = false;
    };

    std::shared_ptr<AUAudioUnit> m_unit;
    // Shared with the observer's closure, so the slot lasts as long as either of them needs it.
    std::shared_ptr<TreeSlot> m_tree;
    std::shared_ptr<observation::Observable::Observation> m_treeObservation;
    std::vector<std::shared_ptr<AUParameter>> m_parameters;  // In the order of parameters().
    AUInternalRenderBlock m_render;
    AURenderPullInputBlock m_pull;
    std::vector<uint8_t> m_outputList;
    const float* const* m_input = nullptr;  // Render thread only, during a render.
};

} // namespace

std::function<std::unique_ptr<UnitInstance>(const ComponentRecord&)> makeV3BridgeFactory(AUAudioUnit::Factory factory)
{
    return [factory = std::move(factory)](const ComponentRecord& record) -> std::unique_ptr<UnitInstance> {
        auto unit = factory(record.description);
        if (!unit)
            return nullptr;
        return std::make_unique<V3BridgeUnit>(record, std::move(unit));
    };
}

std::shared_ptr<AUAudioUnit> bridgedAudioUnit(AudioUnit unit)
{
    // Checked first because dynamic_cast reads the object, which is possible only while the handle
    // is an open instance.
    if (!isOpenInstance(unit))
        return nullptr;
    auto* bridge = dynamic_cast<V3BridgeUnit*>(unit);
    return bridge ? bridge->audioUnit() : nullptr;
}

} // namespace platform::audiotoolbox
