// LV2Unit: an LV2 plug-in instance behind the version-2 unit interface.
#include "platform/AudioToolbox/LV2World.h"

#include "platform/AudioToolbox/LV2StateText.h"
#include "platform/AudioToolbox/UnitInstance.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace platform::audiotoolbox {

namespace {

using foundation::Dictionary;
using foundation::Value;

// A stored state larger than this is refused rather than parsed.
constexpr size_t kMaximumStateBytes = 16u << 20;
// Size of the buffer behind each atom port, header included.
constexpr size_t kAtomBufferBytes = 4096;

// What process() and instantiate() need to know of a port. Other covers side chains and types not
// handled here; those ports are connected to the scratch buffer.
enum class PortKind : uint8_t { AudioIn, AudioOut, ControlIn, ControlOut, AtomIn, AtomOut, Other };

// Drops the plug-in's message and reports no characters printed. The log feature is still offered,
// so a plug-in that wants one can load.
int logPrintf(LV2_Log_Handle, LV2_URID, const char*, ...)
{
    return 0;
}

int logVPrintf(LV2_Log_Handle, LV2_URID, const char*, va_list)
{
    return 0;
}

// Holds one lilv instance and the memory it points into. instantiate() sorts the ports and
// connects those with fixed buffers, prepare() activates the instance, and process() connects the
// audio ports and runs it. Values pass between the unit's parameters and the plug-in through
// m_controls, where a parameter's identifier is its port index. Creation, activation, saving and
// restoring take the world's lock; process() does not.
class LV2Unit final : public UnitInstance {
public:
    LV2Unit(const ComponentRecord& record, std::shared_ptr<LV2World> world) : UnitInstance(record), m_world(std::move(world))
    {
        // The callbacks get this as their handle, so the unit has to stay at one address for as
        // long as the instance lives.
        m_map = {this, [](LV2_URID_Map_Handle handle, const char* uri) {
                     return static_cast<LV2Unit*>(handle)->m_world->map(uri);
                 }};
        m_unmap = {this, [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
                       return static_cast<LV2Unit*>(handle)->m_world->unmap(urid);
                   }};
        m_log = {this, logPrintf, logVPrintf};
    }

    ~LV2Unit() override
    {
        // Uninitialised by whoever disposes us, so no render is running.
        auto lock = m_world->lock();
        // Freed in the destructor's body, while the buffers, options and features the instance was
        // given are still there; members are destroyed only afterwards.
        if (m_instance)
            lilv_instance_free(m_instance);
    }

    // With the world locked: makes the plug-in instance at the current rate and maximum.
    bool instantiate()
    {
        m_plugin = m_world->plugin(record().lv2URI);
        if (!m_plugin)
            return false;
        uint32_t ports = lilv_plugin_get_num_ports(m_plugin);
        m_kinds.assign(ports, PortKind::Other);
        m_controls.assign(ports, 0.0f);
        std::vector<float> defaults(ports, 0.0f);
        // lilv writes NaN for a port that states no default; the loop below turns that into 0, so
        // no NaN reaches a control port.
        lilv_plugin_get_port_ranges_float(m_plugin, nullptr, nullptr, defaults.data());
        LilvWorld* world = m_world->world();
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* sideChain = lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain");
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(m_plugin, i);
            bool in = lilv_port_is_a(m_plugin, port, input);
            // A side chain becomes Other whether it is an input or an output. It therefore does
            // not count as a channel in process(), and the main channels keep their numbering.
            if (lilv_port_is_a(m_plugin, port, audio))
                m_kinds[i] = lilv_port_has_property(m_plugin, port, sideChain) ? PortKind::Other
                    : in                                                       ? PortKind::AudioIn
                                                                               : PortKind::AudioOut;
            else if (lilv_port_is_a(m_plugin, port, control))
                m_kinds[i] = in ? PortKind::ControlIn : PortKind::ControlOut;
            else if (lilv_port_is_a(m_plugin, port, atom))
                m_kinds[i] = in ? PortKind::AtomIn : PortKind::AtomOut;
            m_controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        }
        m_latencyPort = lilv_plugin_has_latency(m_plugin) ? std::optional<uint32_t>(lilv_plugin_get_latency_port_index(m_plugin))
                                                          : std::nullopt;
        for (LilvNode* node : {audio, control, atom, input, sideChain})
            lilv_node_free(node);

        // The options below point at these members, not at copies, so the members must be set
        // before the plug-in is instantiated and must outlive the instance.
        m_minimumBlock = 1;
        m_maximumBlock = int32_t(maximumFrames());
        m_nominalBlock = int32_t(maximumFrames());
        m_rate = float(sampleRate());
        LV2_URID intType = m_world->map(LV2_ATOM__Int);
        LV2_URID floatType = m_world->map(LV2_ATOM__Float);
        m_options[0] = {LV2_OPTIONS_INSTANCE, 0, m_world->map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &m_minimumBlock};
        m_options[1] = {LV2_OPTIONS_INSTANCE, 0, m_world->map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &m_maximumBlock};
        m_options[2] = {LV2_OPTIONS_INSTANCE, 0, m_world->map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &m_nominalBlock};
        m_options[3] = {LV2_OPTIONS_INSTANCE, 0, m_world->map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &m_rate};
        // An entry with key 0 and no value ends the option list, which carries no count.
        m_options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        m_featureMap = {LV2_URID__map, &m_map};
        m_featureUnmap = {LV2_URID__unmap, &m_unmap};
        m_featureOptions = {LV2_OPTIONS__options, m_options};
        m_featureBounded = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        m_featureLog = {LV2_LOG__log, &m_log};
        // The null at the end is the list's terminator. The same list is passed again when a state
        // is saved or restored, so it is kept as a member.
        m_features = {&m_featureMap, &m_featureUnmap, &m_featureOptions, &m_featureBounded, &m_featureLog, nullptr};

        m_instance = lilv_plugin_instantiate(m_plugin, sampleRate(), m_features.data());
        if (!m_instance)
            return false;
        // What the instance was built for; prepare() compares these with the unit's current values
        // to decide whether it can be kept.
        m_instanceRate = sampleRate();
        m_instanceMaximum = maximumFrames();
        m_atoms.assign(ports, {});
        // One slice of the largest size, shared by the ports that have no channel of their own.
        m_scratch.assign(maximumFrames(), 0.0f);
        for (uint32_t i = 0; i < ports; ++i) {
            switch (m_kinds[i]) {
            case PortKind::ControlIn:
            case PortKind::ControlOut:
                // The plug-in keeps this address, so m_controls must not be reallocated while the
                // instance lives.
                lilv_instance_connect_port(m_instance, i, &m_controls[i]);
                break;
            case PortKind::AtomIn:
            case PortKind::AtomOut:
                m_atoms[i].assign(kAtomBufferBytes, 0);
                lilv_instance_connect_port(m_instance, i, m_atoms[i].data());
                break;
            case PortKind::Other:
                lilv_instance_connect_port(m_instance, i, m_scratch.data());
                break;
            // Audio ports stay unconnected here, as process() connects them to the current slice's
            // buffers before each run.
            default:
                break;
            }
        }
        return true;
    }

protected:
    // Reuses the instance the factory made if rate and maximum still match, else builds another,
    // then activates it. On failure m_instance stays null, so a later call tries again.
    OSStatus prepare() override
    {
        auto lock = m_world->lock();
        // Both values were handed to the plug-in when it was instantiated, as its rate and block
        // length options, so a change cannot be passed to a running instance.
        if (!m_instance || m_instanceRate != sampleRate() || m_instanceMaximum != maximumFrames()) {
            // A new rate or maximum needs a new instance; the controls carry over.
            std::vector<float> kept = m_controls;
            if (m_instance)
                lilv_instance_free(m_instance);
            m_instance = nullptr;
            if (!instantiate())
                return kAudioUnitErr_FailedInitialization;
            // instantiate() has just filled m_controls with defaults and connected the ports to
            // it. With equal sizes the old values are copied into that same storage and the
            // connections hold; if the number of ports has changed, the defaults stay.
            if (kept.size() == m_controls.size())
                m_controls = kept;
        }
        lilv_instance_activate(m_instance);
        m_active = true;
        return noErr;
    }

    // Keeps the instance for the next prepare(). Clearing m_active makes a second call do nothing,
    // so that each deactivation answers one activation.
    void unprepare() override
    {
        auto lock = m_world->lock();
        if (m_instance && m_active)
            lilv_instance_deactivate(m_instance);
        m_active = false;
    }

    // One cycle: parameters into control ports, buffers and atom headers set up, the plug-in run,
    // then control outputs and latency read back.
    OSStatus process(const float* const* input, float* const* output, UInt32 frames, const AudioTimeStamp&) noexcept override
    {
        const auto& parameters = record().parameters;
        for (size_t i = 0; i < parameters.size(); ++i) {
            // The parameter's place in the list and its port index are different numbers:
            // parameter 0 with identifier 3 is written to m_controls[3].
            uint32_t port = parameters[i].identifier;
            if (port < m_kinds.size() && m_kinds[port] == PortKind::ControlIn)
                m_controls[port] = parameterValue(i);
        }
        LV2_URID sequence = m_sequenceType;
        uint32_t in = 0, out = 0;
        for (uint32_t port = 0; port < m_kinds.size(); ++port) {
            switch (m_kinds[port]) {
            case PortKind::AudioIn:
                // The n-th audio input port takes channel n. With two input channels, a third such
                // port gets the scratch buffer, as do all of them when there is no input. The cast
                // is needed because lilv takes a pointer to non-const for inputs too.
                lilv_instance_connect_port(m_instance, port,
                    input && in < inputChannels() ? const_cast<float*>(input[in]) : m_scratch.data());
                ++in;
                break;
            case PortKind::AudioOut:
                lilv_instance_connect_port(m_instance, port, out < outputChannels() ? output[out] : m_scratch.data());
                ++out;
                break;
            case PortKind::AtomIn: {
                // An empty event sequence every cycle: instruments get no notes.
                auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(m_atoms[port].data());
                // The size counts what follows the atom header, here just the sequence body, so
                // the plug-in finds no events.
                atom->atom.size = sizeof(LV2_Atom_Sequence_Body);
                atom->atom.type = sequence;
                atom->body.unit = 0;
                atom->body.pad = 0;
                break;
            }
            case PortKind::AtomOut: {
                auto* atom = reinterpret_cast<LV2_Atom*>(m_atoms[port].data());
                // Before the run the size tells the plug-in how much room it has: 4096 less the
                // 8-byte header, so 4088. The plug-in writes its own header over this, so it is
                // set again every cycle.
                atom->size = uint32_t(kAtomBufferBytes - sizeof(LV2_Atom));
                atom->type = 0;
                break;
            }
            default:
                break;
            }
        }
        lilv_instance_run(m_instance, frames);
        // Control outputs, such as meters, become visible as parameter values only here, after the
        // run has written them.
        for (size_t i = 0; i < parameters.size(); ++i) {
            uint32_t port = parameters[i].identifier;
            if (port < m_kinds.size() && m_kinds[port] == PortKind::ControlOut)
                setParameterValue(i, m_controls[port]);
        }
        // Passed on through an atomic, since latencySeconds() reads it without a lock. Relaxed
        // order is enough, as no other data depends on it.
        if (m_latencyPort && *m_latencyPort < m_controls.size())
            m_latencyFrames.store(m_controls[*m_latencyPort], std::memory_order_relaxed);
        return noErr;
    }

    void resetState() override
    {
        auto lock = m_world->lock();
        // LV2 has no reset call of its own; activating again is what clears a plug-in's history,
        // such as delay lines. Control values are kept on this side and do not change. An inactive
        // instance is left alone, as prepare() will activate it.
        if (m_instance && m_active) {
            lilv_instance_deactivate(m_instance);
            lilv_instance_activate(m_instance);
        }
    }

    // The plug-in reports frames: 441 at 44100 Hz are 0.01 seconds. The value is 0 until a run has
    // reported one.
    double latencySeconds() const override { return double(m_latencyFrames.load(std::memory_order_relaxed)) / sampleRate(); }

    // The URI is written even if there is no instance or lilv yields no state, so restoreState()
    // can still tell whose state it is.
    Dictionary saveState() const override
    {
        auto lock = m_world->lock();
        Dictionary state {{"lv2.uri", record().lv2URI}};
        if (!m_instance)
            return state;
        // lilv fetches the control values through portValue(); the flags ask the plug-in for plain
        // data that can move to another machine.
        LilvState* saved = lilv_state_new_from_instance(m_plugin, m_instance, const_cast<LV2_URID_Map*>(&m_map), nullptr,
            nullptr, nullptr, nullptr, portValue, const_cast<LV2Unit*>(this), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
            m_features.data());
        if (!saved)
            return state;
        // The state is written under a URI as its subject, because isStateTextOfPlugin() refuses a
        // preset without one.
        char* text = lilv_state_to_string(m_world->world(), const_cast<LV2_URID_Map*>(&m_map),
            const_cast<LV2_URID_Unmap*>(&m_unmap), saved, "urn:tonara:state", nullptr);
        if (text) {
            state.set(Value("lv2.state"), Value(std::string(text)));
            lilv_free(text);
        }
        lilv_state_free(saved);
        return state;
    }

    // The cheap checks come first: URI, size, then the text, all before the world is locked. A
    // missing URI is tolerated, and a missing state text counts as success with nothing changed.
    bool restoreState(const Dictionary& info) override
    {
        const Value* uri = info.find("lv2.uri");
        if (uri && (!uri->string() || *uri->string() != record().lv2URI))
            return false;
        const Value* text = info.find("lv2.state");
        if (!text)
            return true;
        if (!text->string() || text->string()->size() > kMaximumStateBytes)
            return false;
        if (!isStateTextOfPlugin(*text->string(), record().lv2URI))
            return false;
        auto lock = m_world->lock();
        LilvState* state = lilv_state_new_from_string(m_world->world(), &m_map, text->string()->c_str());
        if (!state)
            return false;
        // Compared again on the state as lilv read it, before any value reaches the instance.
        bool samePlugin = lilv_node_equals(lilv_state_get_plugin_uri(state), lilv_plugin_get_uri(m_plugin));
        if (samePlugin && m_instance)
            lilv_state_restore(state, m_instance, setPortValue, this, 0, m_features.data());
        lilv_state_free(state);
        return samePlugin;
    }

    bool selectPreset(SInt32 number) override
    {
        const FactoryPreset* preset = nullptr;
        for (const auto& p : record().presets) {
            // There is no break, so of several presets with the same number the last is taken.
            if (p.number == number)
                preset = &p;
        }
        if (!preset)
            return false;
        auto lock = m_world->lock();
        LilvNode* node = lilv_new_uri(m_world->world(), preset->identifier.c_str());
        // Loads the preset by its URI from the data in the world; null means there is no such
        // state there, and the unit stays as it was.
        LilvState* state = lilv_state_new_from_world(m_world->world(), &m_map, node);
        lilv_node_free(node);
        if (!state)
            return false;
        if (m_instance)
            lilv_state_restore(state, m_instance, setPortValue, this, 0, m_features.data());
        lilv_state_free(state);
        return true;
    }

private:
    // lilv's callbacks while saving and restoring, with the world locked.
    static const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type)
    {
        auto* self = static_cast<LV2Unit*>(data);
        LilvNode* node = lilv_new_string(self->m_world->world(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(self->m_plugin, node);
        lilv_node_free(node);
        // Null tells lilv there is no value to save, which is the answer for unknown symbols and
        // for ports other than control inputs.
        if (!port)
            return nullptr;
        uint32_t index = lilv_port_get_index(self->m_plugin, port);
        if (index >= self->m_kinds.size() || self->m_kinds[index] != PortKind::ControlIn)
            return nullptr;
        // A parameter changed since the last render has not reached m_controls yet, so it is
        // fetched first; otherwise the saved state would hold the older value.
        if (auto parameter = self->parameterIndex(index))
            self->m_controls[index] = self->parameterValue(*parameter);
        *size = sizeof(float);
        *type = self->m_world->map(LV2_ATOM__Float);
        // Points into the member, so the value is still there after this function returns.
        return &self->m_controls[index];
    }

    static void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
    {
        auto* self = static_cast<LV2Unit*>(data);
        // Only an atom:Float is taken; a value of another type is skipped and the port keeps what
        // it had.
        if (size != sizeof(float) || type != self->m_world->map(LV2_ATOM__Float))
            return;
        LilvNode* node = lilv_new_string(self->m_world->world(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(self->m_plugin, node);
        lilv_node_free(node);
        if (!port)
            return;
        uint32_t index = lilv_port_get_index(self->m_plugin, port);
        if (index >= self->m_kinds.size() || self->m_kinds[index] != PortKind::ControlIn)
            return;
        float number;
        // Copied rather than read through a cast, as the pointer comes without a promise of
        // alignment.
        std::memcpy(&number, value, sizeof number);
        self->m_controls[index] = number;
        // The parameter must follow: process() copies parameters over m_controls before each run
        // and would undo the restored value.
        if (auto parameter = self->parameterIndex(index))
            self->setParameterValue(*parameter, number);
    }

    // Shared, so the world outlives its units even after its other owners let go.
    std::shared_ptr<LV2World> m_world;
    const LilvPlugin* m_plugin = nullptr;
    LilvInstance* m_instance = nullptr;  // Made and freed with the world locked.
    // True between prepare() and unprepare(), for pairing activate with deactivate.
    bool m_active = false;
    double m_instanceRate = 0;
    UInt32 m_instanceMaximum = 0;
    // Indexed by port, like m_controls and m_atoms.
    std::vector<PortKind> m_kinds;
    std::vector<float> m_controls;  // One per port; the control ports point here.
    // kAtomBufferBytes for an atom port, empty for the others.
    std::vector<std::vector<uint8_t>> m_atoms;
    std::vector<float> m_scratch;   // For ports we leave unused.
    std::optional<uint32_t> m_latencyPort;
    std::atomic<float> m_latencyFrames {0};
    // Mapped once by the factory, so that process() need not call into the world's map on the
    // render thread.
    LV2_URID m_sequenceType = 0;
    LV2_URID_Map m_map {};
    LV2_URID_Unmap m_unmap {};
    LV2_Log_Log m_log {};
    int32_t m_minimumBlock = 1, m_maximumBlock = 4096, m_nominalBlock = 4096;
    float m_rate = 44100;
    LV2_Options_Option m_options[5] {};
    LV2_Feature m_featureMap {}, m_featureUnmap {}, m_featureOptions {}, m_featureBounded {}, m_featureLog {};
    std::vector<const LV2_Feature*> m_features;

public:
    void setSequenceType(LV2_URID type) { m_sequenceType = type; }
};

} // namespace

// Gives the record a factory that builds LV2Units in this world. The factory returns null if the
// world is gone or the plug-in cannot be instantiated.
void attachLV2Factory(ComponentRecord& record, const std::shared_ptr<LV2World>& world)
{
    // Held weakly, so that a record does not keep the world alive; each unit made takes a strong
    // reference.
    std::weak_ptr<LV2World> weak = world;
    record.factory = [weak](const ComponentRecord& r) -> std::unique_ptr<UnitInstance> {
        auto world = weak.lock();
        if (!world)
            return nullptr;
        auto unit = std::make_unique<LV2Unit>(r, world);
        // map() is called here without the world's lock but in instantiate() with it held, so it
        // has to work both ways.
        unit->setSequenceType(world->map(LV2_ATOM__Sequence));
        bool made;
        {
            // The inner scope ends the lock before unit can be destroyed on the failure path.
            auto lock = world->lock();
            made = unit->instantiate();
        }
        // Freed outside the lock: the destructor takes it.
        if (!made)
            return nullptr;
        return unit;
    };
}

} // namespace platform::audiotoolbox
