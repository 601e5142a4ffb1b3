// RLYUserDefaults: registered defaults in front of the suite, and the setters that write only changes.
#include "RLYUserDefaults.h"

#include <cmath>

#include "RLYDebugLog.h"
#include "ZLDebug.h"
#include "platform/Defaults/UserDefaults.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Reads settings from a stored suite with built-in values behind it. Getters for latencies and
// switches go through objectForKey, which asks the suite first and the registered pairs second;
// their setters compare with the getter and hand changes to write. The render chunk size stands
// apart, as its getter does not read the suite. The object caches no values, so a change made
// elsewhere in the suite shows at the next read that goes to it.
const char* kRenderLatency = "_renderLatency";
const char* kRenderChunkSize = "_renderChunkSize";
const char* kLegacyGroupedAirPlay = "legacyGroupedAirPlay";
const char* kLegacyAirPlay = "legacyAirPlay";
const char* kGraphLatency = "graphLatency";
constexpr int64_t kChunkSize = 8192;

bool isSuiteName(const std::string& name)
{
    // Just the whole names "." and ".." are refused; a dot inside a name, as in "a.b", passes.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

const Dictionary& RLYUserDefaults::registrationDictionary()
{
    static const Dictionary& registered = *new const Dictionary{
        {Value(kRenderLatency), Value(2.0)},
        {Value(kRenderChunkSize), Value(kChunkSize)},
        {Value("prioritizeSync"), Value(false)},
        {Value(kLegacyGroupedAirPlay), Value(false)},
        {Value(kLegacyAirPlay), Value(false)},
        {Value(kGraphLatency), Value(0.0)},
    };
    return registered;
}

RLYUserDefaults& RLYUserDefaults::shared()
{
    static RLYUserDefaults& defaults = *new RLYUserDefaults(platform::defaults::UserDefaults::suite(RLYUserDefaultsSuiteName));
    return defaults;
}

std::unique_ptr<RLYUserDefaults> RLYUserDefaults::initWithSuiteName(const std::optional<std::string>& suiteName)
{
    if (!suiteName || !isSuiteName(*suiteName))
        return nullptr;
    return std::make_unique<RLYUserDefaults>(platform::defaults::UserDefaults::suite(*suiteName));
}

// The suite must not be null, as reads and writes dereference it unchecked. The registered pairs
// are built here, ahead of the first read, and shared by all instances.
RLYUserDefaults::RLYUserDefaults(std::shared_ptr<platform::defaults::UserDefaults> suite) : m_suite(std::move(suite))
{
    (void)registrationDictionary();
}

std::optional<Value> RLYUserDefaults::objectForKey(const std::string& key)
{
    if (auto stored = m_suite->objectForKey(key))
        return stored;
    if (const Value* registered = registrationDictionary().find(std::string_view(key)))
        return *registered;
    return std::nullopt;
}

double RLYUserDefaults::doubleForKey(const std::string& key)
{
    const auto value = objectForKey(key);
    // The registered default covers a missing key, not a stored value of the wrong kind: a render
    // latency that has no double form reads as 0.0, not 2.0.
    return value ? value->doubleValue().value_or(0.0) : 0.0;
}

bool RLYUserDefaults::boolForKey(const std::string& key)
{
    const auto value = objectForKey(key);
    return value && value->boolValue().value_or(false);
}

void RLYUserDefaults::write(const std::string& key, Value value)
{
    // A failed write is only logged. The setter returns as usual, and the next read answers
    // whatever the suite still holds.
    if (auto written = m_suite->setObject(key, std::move(value)); !written)
        RLYDebugLog(ZLLogLevelError, "Could not store the route setting " + key + ": " + written.error().message);
}

double RLYUserDefaults::renderLatency() { return doubleForKey(kRenderLatency); }
double RLYUserDefaults::graphLatency() { return doubleForKey(kGraphLatency); }
bool RLYUserDefaults::legacyGroupedAirPlay() { return boolForKey(kLegacyGroupedAirPlay); }
bool RLYUserDefaults::legacyAirPlay() { return boolForKey(kLegacyAirPlay); }

void RLYUserDefaults::setRenderLatency(double seconds)
{
    // NaN never equals the stored value, so it is written every time.
    if (!(seconds == renderLatency()))
        write(kRenderLatency, Value(seconds));
}

void RLYUserDefaults::setGraphLatency(double seconds)
{
    // Setting 0.0 while the key is absent writes nothing, because the registered default already
    // answers 0.0; the key stays absent. -0.0 compares equal to 0.0 and is skipped too.
    if (!(seconds == graphLatency()))
        write(kGraphLatency, Value(seconds));
}

void RLYUserDefaults::setLegacyGroupedAirPlay(bool on)
{
    // A stored value without a Boolean form reads as false, so setting false leaves it in place
    // and setting true replaces it.
    if (on != legacyGroupedAirPlay())
        write(kLegacyGroupedAirPlay, Value(on));
}

void RLYUserDefaults::setLegacyAirPlay(bool on)
{
    if (on != legacyAirPlay())
        write(kLegacyAirPlay, Value(on));
}

uint32_t RLYUserDefaults::renderChunkSize()
{
    return static_cast<uint32_t>(kChunkSize);
}

void RLYUserDefaults::setRenderChunkSize(uint32_t)
{
    // Asks the suite itself, not objectForKey, whose registered default would hide a missing key.
    // A missing or non-integer value gives nullopt, which differs from 8192, so 8192 is written
    // then as well.
    const auto stored = m_suite->objectForKey(kRenderChunkSize);
    const auto value = stored ? stored->integerValue() : std::nullopt;
    if (value != kChunkSize)
        write(kRenderChunkSize, Value(kChunkSize));
}

void RLYUserDefaults::restoreDefaults()
{
    // Writes without comparing first, so defaults that were merely implied become stored values. A
    // failure on one key does not stop the rest. The key's string can be dereferenced because the
    // registered keys are built from strings.
    for (const auto& [key, value] : registrationDictionary())
        write(*key.string(), value);
}
