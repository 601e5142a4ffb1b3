// RLYUserDefaults: the route settings in the suite the three route processes share, with their registered defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

namespace platform::defaults {
class UserDefaults;
}

inline constexpr const char* RLYUserDefaultsSuiteName = "com.velmora.Relaydock.preferences";

// Each property reads or writes its key in the suite when it is used; a key
// the suite does not hold answers its registered default, which is never
// written by reading. Setters write only a value that differs from what the
// getter answers (a NaN always differs). Any thread.
class RLYUserDefaults {
public:
    // The instance of the process on RLYUserDefaultsSuiteName, made on first use.
    static RLYUserDefaults& shared();
    // An instance on `suiteName`; none for a name a suite cannot have (none,
    // empty, ".", "..", or holding "/").
    static std::unique_ptr<RLYUserDefaults> initWithSuiteName(const std::optional<std::string>& suiteName);

    // The six registered pairs, made once.
    static const platform::foundation::Dictionary& registrationDictionary();

    double renderLatency();
    void setRenderLatency(double seconds);
    // Fixed at 8192: the setter only puts 8192 back when the suite holds another value.
    uint32_t renderChunkSize();
    void setRenderChunkSize(uint32_t frames);
    bool legacyGroupedAirPlay();
    void setLegacyGroupedAirPlay(bool on);
    bool legacyAirPlay();
    void setLegacyAirPlay(bool on);
    double graphLatency();
    void setGraphLatency(double seconds);
    // Stores every registered pair as an explicit value; other keys stay.
    void restoreDefaults();

    // The stored value, else the registered one.
    std::optional<platform::foundation::Value> objectForKey(const std::string& key);
    const std::shared_ptr<platform::defaults::UserDefaults>& suite() const { return m_suite; }

    explicit RLYUserDefaults(std::shared_ptr<platform::defaults::UserDefaults> suite);

private:
    double doubleForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    void write(const std::string& key, platform::foundation::Value value);

    std::shared_ptr<platform::defaults::UserDefaults> m_suite;
};
