/*
 * Gives graph nodes their shared behaviour: creation by class name, configuration in and out,
 * keyed access, signatures and the entry into rendering. Derived classes supply field keys with
 * hooks to check, apply and read them. A field change is checked, applied, remembered and
 * announced in that order, whether it comes alone or in a dictionary. The value as given is kept
 * beside the value as stored, so that config() and signature() can use the given form. prepare()
 * sets the sample rate and resets the derived node; process() then calls its render().
 */
#include "WLNode.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "HDXSignatureCoder.h"
#include "platform/Foundation/UUID.h"

#include "WL10BandEqualizerNode.h"
#include "WLAudioUnitNode.h"
#include "WLDerazUzodeNode.h"
#include "WLFilterNodes.h"
#include "WLHeadphoneEQNode.h"
#include "WLIONodes.h"
#include "WLParametricEqualizerNode.h"
#include "WLSimpleCompressorNode.h"
#include "WLSpeechDenoiseNode.h"
#include "WLStereoNodes.h"
#include "WLSyncNode.h"
#include "WLVolumeNode.h"

using platform::Error;
using platform::foundation::Dictionary;

namespace {

Error nodeError(WLNodeError code, std::string message)
{
    return Error{WLNodeErrorDomain, static_cast<int64_t>(code), std::move(message)};
}

// A class absent from this table cannot be made from a configuration. The table is allocated once
// and never freed, so lookups still work while other static objects are being destroyed.
const std::map<std::string, WLNode::Maker>& classTable()
{
    static const auto& table = *new const std::map<std::string, WLNode::Maker>{
        {"WLVolumeNode", [] { return std::make_shared<WLVolumeNode>(); }},
        {"WLLowPassFilterNode", [] { return std::make_shared<WLLowPassFilterNode>(); }},
        {"WLHiPassFilterNode", [] { return std::make_shared<WLHiPassFilterNode>(); }},
        {"WLSimpleCompressorNode", [] { return std::make_shared<WLSimpleCompressorNode>(); }},
        {"WLParametricEqualizerNode", [] { return std::make_shared<WLParametricEqualizerNode>(); }},
        {"WL10BandEqualizerNode", [] { return std::make_shared<WL10BandEqualizerNode>(); }},
        {"WLBalanceNode", [] { return std::make_shared<WLBalanceNode>(); }},
        {"WLPanNode", [] { return std::make_shared<WLPanNode>(); }},
        {"WLSyncNode", [] { return std::make_shared<WLSyncNode>(); }},
        {"WLDerazUzodeNode", [] { return std::make_shared<WLDerazUzodeNode>(); }},
        {"WLSpeechDenoiseNode", [] { return std::make_shared<WLSpeechDenoiseNode>(); }},
        {"WLHeadphoneEQNode", [] { return std::make_shared<WLHeadphoneEQNode>(); }},
        {"WLAudioUnitNode", [] { return std::make_shared<WLAudioUnitNode>(); }},
        {"WLSourceNode", [] { return std::make_shared<WLSourceNode>(); }},
        {"WLPlayerNode", [] { return std::make_shared<WLPlayerNode>(); }},
        {"WLReceiverNode", [] { return std::make_shared<WLReceiverNode>(); }},
        {"WLSenderNode", [] { return std::make_shared<WLSenderNode>(); }},
        {"WLLevelMeterNode", [] { return std::make_shared<WLLevelMeterNode>(); }},
    };
    return table;
}

} // namespace

WLNode::WLNode() : m_uid(platform::foundation::UUID::random().uuidString()) { }

void WLNode::setBypass(bool bypass)
{
    // exchange() yields the old flag, so setting the same value again announces nothing.
    if (m_bypass.exchange(bypass, std::memory_order_relaxed) != bypass)
        announce(WLNodeBypassKey);
}

void WLNode::prepare(double sampleRate)
{
    // The negated test also catches NaN, for which every comparison is false; zero, negative and
    // infinite rates take the same fallback.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        sampleRate = 48000;
    // Stored before reset(), so that a derived class reading sampleRate() there gets the new rate.
    m_sampleRate.store(sampleRate, std::memory_order_relaxed);
    reset(sampleRate);
    m_processing.store(true, std::memory_order_relaxed);
}

void WLNode::process(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (bypass() || channels == nullptr)
        return;
    // Clamped because derived nodes index arrays of kMaxChannels entries, such as the filter
    // states and the meter levels, without a check of their own. Channels beyond that stay as they
    // came.
    render(channels, std::min(channelCount, kMaxChannels), frames);
}

WLNode::Value WLNode::config() const
{
    Dictionary dictionary{{WLNodeClassKey, className()}, {WLNodeUIDKey, m_uid}, {WLNodeBypassKey, bypass()}};
    for (const auto& key : fieldKeys()) {
        Value value = fieldValue(key);
        // The pair holds the value as given and what the field read back right after it was set.
        // While the field still reads the same, the given form is written: a cutoff given as the
        // double 440.1 is stored as a slightly different float, yet the configuration shows 440.1
        // again.
        if (auto given = m_given.find(key); given != m_given.end() && given->second.second == value)
            value = given->second.first;
        dictionary.set(key, std::move(value));
    }
    if (channelCount() != 0)
        dictionary.set(WLNodeChannelCountKey, m_givenChannelCount);
    if (m_parameters.size() != 0)
        dictionary.set(WLNodeParametersKey, m_parameters);
    dictionary.set(WLNodeSignatureKey, signature());
    return dictionary;
}

namespace {

// A mark per kind and number class (integer, single, double), so that values equal across those sign apart.
void encodeTyped(HDXSignatureCoder& coder, const platform::foundation::Value& value)
{
    coder.encodeUInt32(static_cast<uint32_t>(value.kind()));
    if (const auto* number = value.number()) {
        // Integers sign as one kind whatever their width, which archives
        // between processes do not keep; single and double precision stay apart.
        if (!number->isFloatingPoint()) {
            coder.encodeUInt32(static_cast<uint32_t>(platform::foundation::NumberType::SInt64));
            coder.encodeInteger(number->int64Value());
            return;
        }
        coder.encodeUInt32(static_cast<uint32_t>(number->type() == platform::foundation::NumberType::Float32
                    || number->type() == platform::foundation::NumberType::Float
                ? platform::foundation::NumberType::Float32
                : platform::foundation::NumberType::Float64));
    }
    if (const auto* array = value.array()) {
        // The count goes in before the elements, so that [[1], 2] and [[1, 2]] encode differently.
        coder.encodeUInteger(array->size());
        for (const auto& element : *array)
            encodeTyped(coder, element);
        return;
    }
    if (const auto* dictionary = value.dictionary()) {
        coder.encodeUInteger(dictionary->size());
        for (const auto& entry : *dictionary) {
            encodeTyped(coder, entry.key);
            encodeTyped(coder, entry.value);
        }
        return;
    }
    // Floating-point numbers, text and the other remaining kinds end here, after the marks written
    // above.
    coder.encodeObject(value);
}

} // namespace

// The uid is left out, so two nodes of one class with equal settings sign alike. Given forms are
// chosen as in config(), so the signature covers the field values that a configuration carries.
std::string WLNode::signature() const
{
    HDXSignatureCoder coder;
    coder.encodeString(className());
    coder.encodeBOOL(bypass());
    for (const auto& key : fieldKeys()) {
        Value value = fieldValue(key);
        if (auto given = m_given.find(key); given != m_given.end() && given->second.second == value)
            value = given->second.first;
        coder.encodeString(key);
        encodeTyped(coder, value);
    }
    coder.encodeUInt32(channelCount());
    if (channelCount() != 0)
        encodeTyped(coder, m_givenChannelCount);
    encodeTyped(coder, m_parameters);
    return coder.finalize();
}

bool WLNode::setUID(const std::string& uid)
{
    // An empty or overlong uid is refused and the old one stays; the length is counted in bytes.
    if (uid.empty() || uid.size() > kMaxUIDLength)
        return false;
    m_uid = uid;
    return true;
}

void WLNode::setChannelCount(uint32_t count)
{
    (void)updateFromConfig(Dictionary{{WLNodeChannelCountKey, Value(count)}});
}

namespace {

// Booleans, integers, finite floating-point numbers and text up to the length limit pass; arrays,
// dictionaries, NaN and infinities do not.
bool isAcceptableParameter(const platform::foundation::Value& value)
{
    if (value.isBoolean())
        return true;
    if (const auto* number = value.number())
        return !number->isFloatingPoint() || std::isfinite(number->doubleValue());
    return value.string() && value.string()->size() <= WLNode::kMaxParameterTextLength;
}

// A floating-point number is refused even when whole, so 2.0 is no channel count. 0 is accepted
// and makes config() leave the key out.
bool isChannelCount(const platform::foundation::Value& value)
{
    const auto* number = value.number();
    return number && !number->isFloatingPoint() && !number->isUnsigned() && number->int64Value() >= 0
        && number->int64Value() <= WLNode::kMaxChannels;
}

} // namespace

bool WLNode::setParameter(const std::string& name, const Value& value)
{
    // Declared fields and the bypass are looked up first, so a free parameter set here cannot
    // shadow one of them.
    const auto keys = fieldKeys();
    if (std::find(keys.begin(), keys.end(), name) != keys.end() || name == WLNodeBypassKey)
        return setValueForKey(name, value);
    if (name == WLNodeChannelCountKey)
        return updateFromConfig(Dictionary{{WLNodeChannelCountKey, value}}).ok();
    // A full table still takes a new value for a name it holds; only an additional name is turned
    // away.
    if (name.empty() || name.size() > kMaxParameterTextLength || !isAcceptableParameter(value)
        || (m_parameters.find(std::string_view(name)) == nullptr && m_parameters.size() >= kMaxParameters))
        return false;
    m_parameters.set(name, value);
    return true;
}

// Must run after applyField(): it reads the field back to learn the stored form that config() and
// signature() later compare with.
void WLNode::remember(const std::string& key, const Value& given)
{
    m_given.insert_or_assign(key, std::pair{given, fieldValue(key)});
}

// Works in two passes: the first checks the recognised entries and returns at the first refusal,
// the second applies them. A bad value thus leaves the node as it was, even when good entries came
// before it. Keys left out keep their values, and unrecognised ones are ignored.
platform::Result<void> WLNode::updateFromConfig(const Value& config)
{
    const Dictionary* dictionary = config.dictionary();
    if (dictionary == nullptr)
        return nodeError(WLNodeError::NotADictionary, "A node configuration must be a dictionary");
    // The class name is optional here, so a partial dictionary can update a node; when present it
    // must match.
    if (const Value* name = dictionary->find(WLNodeClassKey); name && !(name->string() && *name->string() == className()))
        return nodeError(WLNodeError::ClassMismatch, "The configuration is not one of a " + className());
    const auto keys = fieldKeys();
    for (const auto& entry : *dictionary) {
        const std::string* key = entry.key.string();
        if (key == nullptr)
            continue;
        if (*key == WLNodeBypassKey && !entry.value.boolValue())
            return nodeError(WLNodeError::BadValue, "The node's bypass is not a flag");
        // A derived class may declare a field under this same key, in which case checkField()
        // decides instead.
        if (*key == WLNodeChannelCountKey && std::find(keys.begin(), keys.end(), *key) == keys.end() && !isChannelCount(entry.value))
            return nodeError(WLNodeError::BadValue, "The node's channel count is not one of 0 to 8");
        if (*key == WLNodeParametersKey) {
            const Dictionary* parameters = entry.value.dictionary();
            if (parameters == nullptr || parameters->size() > kMaxParameters)
                return nodeError(WLNodeError::BadValue, "The node's parameters are not a dictionary of at most 32 values");
            for (const auto& parameter : *parameters)
                if (!parameter.key.string() || parameter.key.string()->empty() || parameter.key.string()->size() > kMaxParameterTextLength
                    || !isAcceptableParameter(parameter.value))
                    return nodeError(WLNodeError::BadValue, "One of the node's parameters is refused");
        }
        if (std::find(keys.begin(), keys.end(), *key) != keys.end() && !checkField(*key, entry.value))
            return nodeError(WLNodeError::BadValue, "The node's value for \"" + *key + "\" is refused");
    }
    // The dereferences in this pass rely on the first one having tested the same entries.
    for (const auto& entry : *dictionary) {
        const std::string* key = entry.key.string();
        if (key == nullptr)
            continue;
        if (*key == WLNodeBypassKey)
            setBypass(*entry.value.boolValue());
        else if (*key == WLNodeChannelCountKey && std::find(keys.begin(), keys.end(), *key) == keys.end()) {
            m_givenChannelCount = entry.value;
            m_channelCount.store(static_cast<uint32_t>(entry.value.number()->int64Value()), std::memory_order_relaxed);
        } else if (*key == WLNodeParametersKey) {
            // Parameters are merged into those already held. The limit is tested again because the
            // first pass counted only the incoming ones: with a limit of 32, 30 held and 5 new
            // names, 2 are added and 3 passed over.
            for (const auto& parameter : *entry.value.dictionary())
                if (m_parameters.find(parameter.key) != nullptr || m_parameters.size() < kMaxParameters)
                    m_parameters.set(parameter.key, parameter.value);
        } else if (std::find(keys.begin(), keys.end(), *key) != keys.end()) {
            const bool changed = fieldValue(*key) != entry.value;
            if (changed)
                applyField(*key, entry.value);
            // Recorded even when the value compares equal, since the given form may differ in
            // number type. It precedes announce(), so a change handler that calls config() finds
            // the new form.
            remember(*key, entry.value);
            if (changed)
                announce(*key);
        }
    }
    return {};
}

// Unlike config(), this writes the fields as stored and leaves out the class, uid, bypass, channel
// count and parameters.
WLNode::Value WLNode::presetArchive() const
{
    Dictionary dictionary;
    for (const auto& key : fieldKeys())
        dictionary.set(key, fieldValue(key));
    return dictionary;
}

platform::Result<std::shared_ptr<WLNode>> WLNode::createFromConfig(const Value& config)
{
    const Value* name = config.find(WLNodeClassKey);
    if (config.dictionary() == nullptr)
        return nodeError(WLNodeError::NotADictionary, "A node configuration must be a dictionary");
    if (name == nullptr || name->string() == nullptr)
        return nodeError(WLNodeError::UnknownClass, "The node configuration names no class");
    auto node = createWithClassName(*name->string());
    if (!node)
        return nodeError(WLNodeError::UnknownClass, "No graph node class is named \"" + *name->string() + "\"");
    // The random uid from the constructor stays when the configuration has none. It is set here
    // because updateFromConfig() does not apply it.
    if (const Value* uid = config.find(WLNodeUIDKey)) {
        if (uid->string() == nullptr || uid->string()->empty() || uid->string()->size() > 256)
            return nodeError(WLNodeError::BadValue, "The node configuration's uid is not a text");
        node->m_uid = *uid->string();
    }
    // A refusal drops the new node, so the caller gets either a configured node or the error.
    if (auto applied = node->updateFromConfig(config); !applied)
        return applied.error();
    return node;
}

std::shared_ptr<WLNode> WLNode::createWithClassName(const std::string& className)
{
    const auto& table = classTable();
    auto found = table.find(className);
    return found == table.end() ? nullptr : found->second();
}

bool WLNode::isKnownClassName(const std::string& className)
{
    return classTable().contains(className);
}

std::vector<std::string> WLNode::observableKeys() const
{
    auto keys = fieldKeys();
    keys.insert(keys.begin(), WLNodeBypassKey);
    for (auto& key : stateKeys())
        keys.push_back(std::move(key));
    return keys;
}

void WLNode::applyReportedState(const platform::foundation::Dictionary& state)
{
    const Value* error = state.find("error");
    // A report without an error text clears the earlier one, so the stored error reflects the
    // latest report.
    m_reportedError = error && error->string() ? std::optional(*error->string()) : std::nullopt;
    const Value* latency = state.find("latency");
    const std::optional<double> seconds = latency && !latency->isString() ? latency->doubleValue() : std::nullopt;
    // Text, negative and non-finite latencies count as not reported, and an absent entry likewise
    // clears the earlier value.
    m_reportedLatency = seconds && std::isfinite(*seconds) && *seconds >= 0 ? seconds : std::nullopt;
    takeReportedState(state);
}

std::optional<WLNode::Value> WLNode::valueForKey(const std::string& key) const
{
    if (key == WLNodeBypassKey)
        return Value(bypass());
    if (key == WLNodeUIDKey)
        return Value(m_uid);
    const auto keys = fieldKeys();
    // Keys that are no field are offered to the node's state. Such values can be read but not set,
    // as setValueForKey() refuses them.
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        return stateValue(key);
    return fieldValue(key);
}

bool WLNode::setValueForKey(const std::string& key, const Value& value)
{
    if (key == WLNodeBypassKey) {
        auto flag = value.boolValue();
        if (!flag)
            return false;
        setBypass(*flag);
        return true;
    }
    const auto keys = fieldKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end() || !checkField(key, value))
        return false;
    // Compared before applying, so that an equal value neither disturbs derived state, such as the
    // cutoff filter's generation, nor announces a change.
    const bool changed = fieldValue(key) != value;
    if (changed)
        applyField(key, value);
    remember(key, value);
    if (changed)
        announce(key);
    return true;
}

// The handler runs on the calling thread, before the setter returns.
void WLNode::announce(const std::string& key)
{
    if (m_changeHandler)
        m_changeHandler(key);
}

bool WLNode::isNumberIn(const Value& value, double low, double high)
{
    // Text is refused even if it spells a number, while booleans go on to the range test. Both
    // bounds are included, and NaN and infinities fail.
    if (!value.isNumber() && !value.isBoolean())
        return false;
    auto number = value.doubleValue();
    return number && std::isfinite(*number) && *number >= low && *number <= high;
}
