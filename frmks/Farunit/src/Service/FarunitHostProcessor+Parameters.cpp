// The processor's parameters: the tree and default values shared by every processor of a unit, changes of the
// unit's parameter list, the two value calls, and the signal that decides when the settings are sent.
#include "FarunitHostProcessor.h"

#include "VLAUDescriptor.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Event.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Strings.h"

#include <climits>
#include <cmath>
#include <unordered_map>

using platform::audiotoolbox::AUParameter;
using platform::audiotoolbox::AUParameterTree;
using platform::dispatch::Queue;
using platform::foundation::Value;

using namespace std::chrono_literals;

namespace {

// The name field up to its first zero, with invalid UTF-8 replaced.
std::string nameFromField(const char (&field)[52])
{
    // The field may use all 52 bytes without a closing zero, so the scan stops at its size as well
    // as at the first zero.
    size_t length = 0;
    while (length < sizeof field && field[length] != '\0')
        ++length;
    return platform::foundation::replacingInvalidUTF8(std::string_view(field, length));
}

// The pointer is borrowed from the object behind the reference, and a null reference gives null;
// callers copy the text at once and treat null as no text.
const std::string* textOf(platform::coreaudio::ObjectReference reference)
{
    return reference ? reference->string() : nullptr;
}

// Entries are never removed, so a key, with the descriptor it holds, stays for as long as the
// cache does.
template<typename V>
class TreeCache {
public:
    // Looks up and, when missing, builds under one lock, so that two processors of a unit never build twice.
    template<typename Build>
    V lookUp(const ParameterTreeHash& key, Build&& build)
    {
        // The lock is not recursive and stays held while build runs, so build must not look up in
        // the same cache or it would deadlock. The two caches below have separate locks.
        std::lock_guard lock(m_lock);
        if (auto found = m_entries.find(key); found != m_entries.end())
            return found->second;
        V built = build();
        // A null result is handed back but not stored, so the next lookup builds again.
        if (built)
            m_entries.emplace(key, built);
        return built;
    }

private:
    std::mutex m_lock;
    std::unordered_map<ParameterTreeHash, V, ParameterTreeHash::Hasher> m_entries;
};

// Shared by every processor for the life of the process.
TreeCache<std::shared_ptr<AUParameterTree>>& treeCache()
{
    // Allocated once and never deleted, so no destructor runs at process exit while another thread
    // may still be using the cache.
    static auto* cache = new TreeCache<std::shared_ptr<AUParameterTree>>();
    return *cache;
}
TreeCache<std::shared_ptr<const VLAUParameterValues>>& defaultValueCache()
{
    static auto* cache = new TreeCache<std::shared_ptr<const VLAUParameterValues>>();
    return *cache;
}

} // namespace

// Each step mixes the seed into itself, so the order of the IDs counts: {1, 2} and {2, 1} are
// different keys. The descriptor enters by address, not by content.
size_t ParameterTreeHash::Hasher::operator()(const ParameterTreeHash& hash) const
{
    size_t seed = std::hash<size_t>()(hash.ids.size());
    for (AudioUnitParameterID id : hash.ids)
        seed ^= std::hash<uint32_t>()(id) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    seed ^= std::hash<const void*>()(hash.descriptor.get()) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

// Gives one text for each whole step of the range: the unit's names first, then plain numbers.
// With names {"Off", "On"} and a range of 0 to 3, low is 0 and count is 4, so the result is "Off",
// "On", "2", "3".
std::vector<std::string> FarunitHostValueStrings(const std::vector<std::string>& names, float minimum, float maximum)
{
    // NaN would survive the clamp below, and converting it to an integer is undefined, so it has
    // to be turned away here.
    if (names.empty() || !std::isfinite(minimum) || !std::isfinite(maximum))
        return {};
    // A unit's range can be anything a float holds; within 32 bits the truncation is defined, and the count is
    // bounded so that a hostile range cannot make the host build millions of texts.
    const auto clamp = [](float value) {
        // Truncation goes towards zero: a range of -1.5 to 2.9 becomes -1 to 2, which is four
        // texts.
        return static_cast<int64_t>(std::trunc(std::clamp<double>(value, INT32_MIN, INT32_MAX)));
    };
    const int64_t low = clamp(minimum);
    const int64_t high = clamp(maximum);
    if (high < low)
        return {};
    // Needs 64 bits: the full clamped range has 4294967296 steps, one more than 32 unsigned bits
    // can hold.
    const int64_t count = std::min<int64_t>(high - low + 1, kFarunitHostMaximumValueStrings);
    std::vector<std::string> strings;
    strings.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k)
        strings.push_back(k < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(k)] : std::to_string(low + k));
    return strings;
}

std::shared_ptr<AUParameter> FarunitHostParameter(AudioUnitParameterID id, const AudioUnitParameterInfo& info,
    const std::optional<std::vector<std::string>>& valueNames)
{
    std::string name;
    // The flag alone decides the source. When it is set but there is no string, the name stays
    // empty and the fixed field is not consulted.
    if (info.flags & kAudioUnitParameterFlag_HasCFNameString) {
        const std::string* object = textOf(info.cfNameString);
        name = object ? *object : std::string();
    } else {
        name = nameFromField(info.name);
    }
    std::string unitName;
    if (info.unit == kAudioUnitParameterUnit_CustomUnit) {
        if (const std::string* text = textOf(info.unitName))
            unitName = *text;
    }
    // No names and an empty list of names come to the same thing, a parameter without value texts.
    std::vector<std::string> strings
        = valueNames ? FarunitHostValueStrings(*valueNames, info.minValue, info.maxValue) : std::vector<std::string>();
    // The identifier is the ID in decimal, so ID 7 becomes "7". The name has been copied into a
    // string of its own, so the flag asking the receiver to release the unit's string is not
    // passed on.
    auto parameter = AUParameterTree::createParameter(std::to_string(id), name, id, info.minValue, info.maxValue,
        info.unit, unitName, info.flags & ~kAudioUnitParameterFlag_CFNameRelease,
        std::move(strings), {});
    // The tree is shared between processors, so it carries the unit's default and not one unit's
    // current value; current values travel separately in the initial state.
    parameter->setValueQuietly(info.defaultValue);
    return parameter;
}

// Fills the key on first use and returns a copy, so callers can go on to the caches without
// holding m_stateLock.
ParameterTreeHash FarunitHostProcessor::currentTreeHash()
{
    std::lock_guard lock(m_stateLock);
    if (!m_parameterTreeHash)
        m_parameterTreeHash = ParameterTreeHash {m_instance->parameterIDs(), m_registration->descriptor()};
    return *m_parameterTreeHash;
}

// Units with the same IDs and the same descriptor get one and the same tree object, so nothing
// that belongs to a single processor may be put into it.
std::shared_ptr<AUParameterTree> FarunitHostProcessor::parameterTree()
{
    return treeCache().lookUp(currentTreeHash(), [this] {
        std::vector<std::shared_ptr<AUParameter>> parameters;
        m_instance->forEachParameter([&](AudioUnit, AudioUnitParameterID id, const AudioUnitParameterInfo& info) {
            parameters.push_back(FarunitHostParameter(id, info, m_instance->valueStringsForParameter(id)));
        });
        return AUParameterTree::createTree(std::move(parameters));
    });
}

VLAUParameterValues FarunitHostProcessor::defaultParameterValues()
{
    auto values = defaultValueCache().lookUp(currentTreeHash(), [this] {
        auto defaults = std::make_shared<VLAUParameterValues>();
        m_instance->forEachParameter([&](AudioUnit, AudioUnitParameterID id, const AudioUnitParameterInfo& info) {
            (*defaults)[id] = info.defaultValue;
        });
        return std::shared_ptr<const VLAUParameterValues>(std::move(defaults));
    });
    // The caller gets a copy and may change it freely; the cached map stays const because other
    // processors read it.
    return values ? *values : VLAUParameterValues();
}

VLAUParameterGroupNames FarunitHostProcessor::parameterGroupNames()
{
    VLAUParameterGroupNames names;
    for (const auto& [group, name] : m_instance->parameterGroupNames())
        names[group] = name;
    return names;
}

void FarunitHostProcessor::setValue(float value, AudioUnitParameterID id)
{
    // The name changes before the signal, so a report that follows already says "Manual".
    m_presetName = "Manual";
    m_instance->setValue(value, id);
    notify(false);
}

float FarunitHostProcessor::valueForParameter(AudioUnitParameterID id)
{
    return m_instance->valueForParameter(id);
}

void FarunitHostProcessor::parameterListChanged()
{
    std::vector<AudioUnitParameterID> ids = m_instance->parameterIDs();
    // The comparison includes order. instantiationFinished fills m_parameterIDs before it adds the
    // observer, so even the first notification has a list to compare with.
    if (ids == m_parameterIDs)
        return;
    m_parameterIDs = ids;
    {
        std::lock_guard lock(m_stateLock);
        // The new key must be in place before parameterTree() is called, which would otherwise
        // look up the tree of the old list. Other threads read the key, hence the lock.
        m_parameterTreeHash = ParameterTreeHash {std::move(ids), m_registration->descriptor()};
    }
    auto tree = parameterTree();
    platform::foundation::Dictionary groups;
    for (const auto& [group, name] : parameterGroupNames())
        groups.set(Value(group), Value(name));
    for (const auto& proxy : clientProxies())
        proxy.call("parameterTreeUpdatedWithTree:groupNames:",
            {VLAUCodedObject(VLAUKeyedArchive {VLAUParameterTreeArchive(*tree), {}}), Value(groups)});
}

void FarunitHostProcessor::buildSettingsPipeline()
{
    const auto main = Queue::main();
    // The settle time is fixed when the pipeline is built, so start() stores
    // m_rateLimitedAtCreation first. A lone signal reaches the sink no sooner than 220 ms after it
    // was sent when rate limited, and 20 ms otherwise.
    const platform::dispatch::Duration settle = m_rateLimitedAtCreation ? platform::dispatch::Duration(200ms)
                                                                         : platform::dispatch::Duration(0ms);
    // The processor owns the subscription through m_cancellable, so a strong capture would be a
    // cycle that keeps it alive.
    std::weak_ptr<FarunitHostProcessor> weak = weak_from_this();
    m_cancellable.push_back(m_notify.publisher()
            .debounce(settle, main)
            .throttle(100ms, main, true)
            .delay(20ms, main)
            .sink([weak](const bool& mouseDown) {
                if (auto self = weak.lock())
                    self->settingsSignalArrived(mouseDown);
            }));
}

void FarunitHostProcessor::settingsSignalArrived(bool mouseDown)
{
    // The limit is asked for afresh here, unlike the settle time chosen at creation. Signals that
    // come while a wait is running are dropped, because the report at its end reads the settings
    // as they are then.
    if (platform::appkit::Event::pressedMouseButtons() != 0 && rateLimitedUI()) {
        if (!m_deferralRunning) {
            m_deferralRunning = true;
            deferWhileButtonHeld();
        }
        return;
    }
    if (!mouseDown)
        notifyClientOfSettingsChange();
}

// Waits on the main queue, keeping the processor, until no button is held and 200 ms have passed since.
void FarunitHostProcessor::deferWhileButtonHeld()
{
    auto self = shared_from_this();
    if (platform::appkit::Event::pressedMouseButtons() != 0) {
        // Polls every 100 ms, so a release is noticed up to about 100 ms late and the report
        // follows some 200 to 300 ms after it.
        Queue::main()->after(100ms, [self] { self->deferWhileButtonHeld(); });
        return;
    }
    Queue::main()->after(200ms, [self] {
        if (platform::appkit::Event::pressedMouseButtons() == 0)
            self->notifyClientOfSettingsChange();
        // Lowered only when the wait is over, so at most one wait runs at a time.
        self->m_deferralRunning = false;
    });
}
