// KSAudiodServiceConfig: validity rules, the archive in both directions, getters with defaults and checked setters.
#include "KSAudiodServiceConfig.h"

#include "HDXError.h"
#include "NSObject+HDX.h"
#include "NSObject+HDXKeyPath.h"
#include "ZLDebug.h"

#include "platform/Foundation/Array.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = KSAudiodServiceConfig::Value;

namespace {

bool isNonEmptyString(const Value* value)
{
    return hdx_isKindOfString(value) && !value->string()->empty();
}

// Absent, or valid by `rule`.
template<typename Rule>
bool absentOr(const Value* value, Rule rule)
{
    return value == nullptr || rule(value);
}

} // namespace

bool KSAudiodServiceConfig::areEnvironmentVariablesValid(const Value* value)
{
    if (value == nullptr)
        return true;
    if (!hdx_isKindOfDictionary(value))
        return false;
    for (const auto& [key, entry] : *value->dictionary())
        if (!key.isString() || !entry.isString())
            return false;
    return true;
}

bool KSAudiodServiceConfig::isLabelValid(const Value* value)
{
    return isNonEmptyString(value);
}

bool KSAudiodServiceConfig::isProgramValid(const Value* value)
{
    return hdx_isKindOfString(value);
}

bool KSAudiodServiceConfig::isProgramArgumentValid(const Value* value)
{
    return isNonEmptyString(value);
}

bool KSAudiodServiceConfig::areProgramArgumentsValid(const Value* value)
{
    if (value == nullptr)
        return true;
    if (!hdx_isKindOfArray(value))
        return false;
    for (const Value& argument : *value->array())
        if (!isProgramArgumentValid(&argument))
            return false;
    return true;
}

bool KSAudiodServiceConfig::isStartIntervalValid(const Value* value)
{
    if (value == nullptr)
        return true;
    return hdx_isKindOfNumber(value) && value->doubleValue().value_or(-1) >= 0;
}

platform::Result<KSAudiodServiceConfig> KSAudiodServiceConfig::initWithArchive(const Value* archive)
{
    if (!hdx_isKindOfDictionary(archive))
        return hdx_errorWithString("archive not valid");
    const Dictionary& entries = *archive->dictionary();
    struct Check {
        std::string_view key;
        bool (*valid)(const Value*);
        const char* refusal;
    };
    static constexpr auto number = [](const Value* value) { return absentOr(value, hdx_isKindOfNumber); };
    static const Check checks[] = {
        {KSAudiodServiceEnvironmentVariablesKey, areEnvironmentVariablesValid, "environment variables not valid"},
        {KSAudiodServiceKeepAliveKey, number, "keep alive not valid"},
        {KSAudiodServiceLabelKey, isLabelValid, "label not valid"},
        {KSAudiodServiceWirefoldVersionKey, number, "Wirefold version not valid"},
        {KSAudiodServiceProgramKey, isProgramValid, "program not valid"},
        {KSAudiodServiceProgramArgumentsKey, areProgramArgumentsValid, "program arguments not valid"},
        {KSAudiodServiceRunAtLoadKey, number, "run at load not valid"},
        {KSAudiodServiceStartIntervalKey, isStartIntervalValid, "start interval not valid"},
    };
    KSAudiodServiceConfig config;
    for (const Check& check : checks) {
        const Value* value = entries.find(check.key);
        if (!check.valid(value))
            return hdx_errorWithString(check.refusal);
        if (value)
            config.m_settings.set(Value(check.key), *value);
    }
    return config;
}

Dictionary KSAudiodServiceConfig::archive() const
{
    return m_settings;
}

std::string KSAudiodServiceConfig::signature() const
{
    return hdx_keyPathDescription(Value(m_settings));
}

platform::Result<KSAudiodServiceConfig> KSAudiodServiceConfig::copy() const
{
    Value archived(archive());
    return initWithArchive(&archived);
}

const Value* KSAudiodServiceConfig::setting(std::string_view key) const
{
    return m_settings.find(key);
}

void KSAudiodServiceConfig::store(std::string_view key, const Value* value, bool valid, std::string_view refusal)
{
    if (!valid) {
        ZLLogf(ZLLogLevelError, std::string(refusal) + "\n");
        return;
    }
    if (value)
        m_settings.set(Value(key), *value);
    else
        m_settings.remove(Value(key));
}

std::map<std::string, std::string> KSAudiodServiceConfig::environmentVariables() const
{
    std::map<std::string, std::string> environment;
    if (const Value* stored = setting(KSAudiodServiceEnvironmentVariablesKey))
        for (const auto& [key, value] : *stored->dictionary())
            environment[*key.string()] = *value.string();
    return environment;
}

void KSAudiodServiceConfig::setEnvironmentVariables(const Value* environment)
{
    store(KSAudiodServiceEnvironmentVariablesKey, environment, areEnvironmentVariablesValid(environment),
        "environment variables not valid");
}

void KSAudiodServiceConfig::setEnvironmentVariables(const std::map<std::string, std::string>& environment)
{
    Dictionary entries;
    for (const auto& [key, value] : environment)
        entries.set(Value(key), Value(value));
    setEnvironmentVariables(ptr(Value(std::move(entries))));
}

bool KSAudiodServiceConfig::keepAlive() const
{
    const Value* stored = setting(KSAudiodServiceKeepAliveKey);
    return stored && stored->boolValue().value_or(false);
}

void KSAudiodServiceConfig::setKeepAlive(bool keepAlive)
{
    m_settings.set(Value(KSAudiodServiceKeepAliveKey), Value(keepAlive));
}

std::string KSAudiodServiceConfig::label() const
{
    const Value* stored = setting(KSAudiodServiceLabelKey);
    return stored ? *stored->string() : std::string();
}

void KSAudiodServiceConfig::setLabel(const Value* label)
{
    store(KSAudiodServiceLabelKey, label, isLabelValid(label), "label not valid");
}

std::string KSAudiodServiceConfig::program() const
{
    const Value* stored = setting(KSAudiodServiceProgramKey);
    return stored ? *stored->string() : std::string();
}

void KSAudiodServiceConfig::setProgram(const Value* program)
{
    store(KSAudiodServiceProgramKey, program, isProgramValid(program), "program not valid");
}

std::vector<std::string> KSAudiodServiceConfig::programArguments() const
{
    std::vector<std::string> arguments;
    if (const Value* stored = setting(KSAudiodServiceProgramArgumentsKey))
        for (const Value& argument : *stored->array())
            arguments.push_back(*argument.string());
    return arguments;
}

void KSAudiodServiceConfig::setProgramArguments(const Value* arguments)
{
    store(KSAudiodServiceProgramArgumentsKey, arguments, areProgramArgumentsValid(arguments),
        "program arguments not valid");
}

void KSAudiodServiceConfig::setProgramArguments(const std::vector<std::string>& arguments)
{
    Array list;
    for (const std::string& argument : arguments)
        list.append(Value(argument));
    setProgramArguments(ptr(Value(std::move(list))));
}

bool KSAudiodServiceConfig::runAtLoad() const
{
    const Value* stored = setting(KSAudiodServiceRunAtLoadKey);
    return stored && stored->boolValue().value_or(false);
}

void KSAudiodServiceConfig::setRunAtLoad(bool runAtLoad)
{
    m_settings.set(Value(KSAudiodServiceRunAtLoadKey), Value(runAtLoad));
}

double KSAudiodServiceConfig::startInterval() const
{
    const Value* stored = setting(KSAudiodServiceStartIntervalKey);
    return stored ? stored->doubleValue().value_or(0) : 0;
}

void KSAudiodServiceConfig::setStartInterval(const Value* interval)
{
    store(KSAudiodServiceStartIntervalKey, interval, interval && isStartIntervalValid(interval),
        "start interval not valid");
}

std::optional<Value> KSAudiodServiceConfig::wirefoldVersion() const
{
    const Value* stored = setting(KSAudiodServiceWirefoldVersionKey);
    return stored ? std::optional<Value>(*stored) : std::nullopt;
}

void KSAudiodServiceConfig::setWirefoldVersion(const Value* version)
{
    store(KSAudiodServiceWirefoldVersionKey, version, absentOr(version, hdx_isKindOfNumber),
        "Wirefold version not valid");
}
