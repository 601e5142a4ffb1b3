// KSAudiodServiceConfig: a helper service the daemon starts for the application: label, program, arguments,
// environment, and its start and restart settings.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view KSAudiodServiceEnvironmentVariablesKey = "environment-variables";
inline constexpr std::string_view KSAudiodServiceKeepAliveKey = "keep-alive";
inline constexpr std::string_view KSAudiodServiceLabelKey = "label";
inline constexpr std::string_view KSAudiodServiceProgramKey = "program";
inline constexpr std::string_view KSAudiodServiceProgramArgumentsKey = "program-arguments";
inline constexpr std::string_view KSAudiodServiceRunAtLoadKey = "run-at-load";
inline constexpr std::string_view KSAudiodServiceStartIntervalKey = "start-interval";
inline constexpr std::string_view KSAudiodServiceWirefoldVersionKey = "wirefold-version";

// Every setting is kept as the object it was given, and an unset one is left
// out of the archive; getters answer the setting's default when it is unset.
// Setters refuse an invalid value: the old one stays and an ERROR line says
// which setting was refused. A value; copies are independent.
class KSAudiodServiceConfig {
public:
    using Value = platform::foundation::Value;

    // The rules every setter and the archive reader apply. nil (a null
    // pointer) passes where the setting may be unset.
    static bool areEnvironmentVariablesValid(const Value* value);
    static bool isLabelValid(const Value* value);
    static bool isProgramValid(const Value* value);
    static bool isProgramArgumentValid(const Value* value);
    static bool areProgramArgumentsValid(const Value* value);
    static bool isStartIntervalValid(const Value* value);

    KSAudiodServiceConfig() = default;
    // Reads the settings in a fixed order and stops at the first invalid one:
    // environment variables, keep alive, label, Wirefold version, program,
    // program arguments, run at load, start interval. Keys it does not know
    // are ignored. The error's text names the setting: "label not valid".
    [[nodiscard]] static platform::Result<KSAudiodServiceConfig> initWithArchive(const Value* archive);

    platform::foundation::Dictionary archive() const;
    // One line per setting of the archive, keys in order: equal settings, equal signatures.
    std::string signature() const;
    // A copy read back from the archive: nothing when label or program is unset.
    [[nodiscard]] platform::Result<KSAudiodServiceConfig> copy() const;

    std::map<std::string, std::string> environmentVariables() const;
    void setEnvironmentVariables(const Value* environment);
    bool keepAlive() const;
    void setKeepAlive(bool keepAlive);
    std::string label() const;
    void setLabel(const Value* label);
    std::string program() const;
    void setProgram(const Value* program);
    std::vector<std::string> programArguments() const;
    void setProgramArguments(const Value* arguments);
    bool runAtLoad() const;
    void setRunAtLoad(bool runAtLoad);
    double startInterval() const;
    void setStartInterval(const Value* interval);
    std::optional<Value> wirefoldVersion() const;
    void setWirefoldVersion(const Value* version);

    // Plain-typed forms of the setters, for callers that build a config.
    void setLabel(std::string_view label) { setLabel(ptr(Value(label))); }
    void setProgram(std::string_view program) { setProgram(ptr(Value(program))); }
    void setProgramArguments(const std::vector<std::string>& arguments);
    void setEnvironmentVariables(const std::map<std::string, std::string>& environment);
    void setStartInterval(double seconds) { setStartInterval(ptr(Value(seconds))); }

private:
    static const Value* ptr(const Value& value) { return &value; }
    const Value* setting(std::string_view key) const;
    // Stores `value` (or unsets on nil) when `valid`; logs "<refusal>\n" otherwise.
    void store(std::string_view key, const Value* value, bool valid, std::string_view refusal);

    platform::foundation::Dictionary m_settings;
};
