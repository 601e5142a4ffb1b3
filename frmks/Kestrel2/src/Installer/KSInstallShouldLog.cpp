// KSInstallShouldLog: the last value of each key, in one dictionary behind a lock.
#include "KSInstallShouldLog.h"

#include "ZLDebug.h"

#include <mutex>
#include <unordered_map>

bool KSInstallShouldLogKey(const platform::foundation::Value& value, const std::string& key)
{
    static std::mutex lock;
    static std::unordered_map<std::string, platform::foundation::Value> lastValues;   // Guarded by lock.
    std::lock_guard guard(lock);
    auto [entry, inserted] = lastValues.try_emplace(key, value);
    if (inserted)
        return true;
    const bool changed = !(entry->second == value);
    entry->second = value;
    return changed;
}

void KSInstallLogIfChanged(int32_t level, const std::string& key, const std::string& line)
{
    if (KSInstallShouldLogKey(line, key))
        ZLLog(level, line.c_str());
}
