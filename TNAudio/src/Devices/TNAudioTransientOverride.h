// TNAudioTransientOverride: a value per device that lasts a fixed number of seconds after it was set.
#pragma once

// Each set() stores a value for a device and schedules its removal on the
// main queue `expiry` seconds later. A later set() for the same device
// replaces the value and starts its own expiry: the removal an earlier set()
// scheduled leaves the newer value alone. Devices are keys by identity and
// are kept alive while they have an entry or a removal is pending; pending
// removals do not keep the table alive and do nothing once it is gone.
// Nothing is stored on disk and nothing is announced. Any thread.
//
//     TNAudioTransientOverride<double> recentVolume(2.0);
//     recentVolume.set(0.5, device);
//     recentVolume.get(device);   // 0.5 for the next two seconds, then none

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "HDXDevice.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

template<typename Value>
class TNAudioTransientOverride {
public:
    explicit TNAudioTransientOverride(double expiry)
        : m_expiry(expiry)
    {
    }
    TNAudioTransientOverride(const TNAudioTransientOverride&) = delete;
    TNAudioTransientOverride& operator=(const TNAudioTransientOverride&) = delete;

    void set(Value value, const std::shared_ptr<HDXDevice>& device)
    {
        uint64_t generation;
        {
            std::lock_guard lock(m_table->lock);
            generation = ++m_table->lastGeneration;
            m_table->values.insert_or_assign(device, Entry {std::move(value), generation});
        }
        auto delay = platform::dispatch::durationFromSeconds(m_expiry);
        platform::dispatch::Queue::main()->after(delay, [table = std::weak_ptr<Table>(m_table), device, generation] {
            auto alive = table.lock();
            if (!alive)
                return;
            std::lock_guard lock(alive->lock);
            auto entry = alive->values.find(device);
            // A later set() owns the entry now; its own removal takes it.
            if (entry != alive->values.end() && entry->second.generation == generation)
                alive->values.erase(entry);
        });
    }

    std::optional<Value> get(const std::shared_ptr<HDXDevice>& device) const
    {
        std::lock_guard lock(m_table->lock);
        auto entry = m_table->values.find(device);
        if (entry == m_table->values.end())
            return std::nullopt;
        return entry->second.value;
    }

    double expiry() const { return m_expiry; }

private:
    struct Entry {
        Value value;
        uint64_t generation; // the set() that stored it
    };
    struct Table {
        std::mutex lock;
        std::unordered_map<std::shared_ptr<HDXDevice>, Entry> values; // Guarded by lock.
        uint64_t lastGeneration = 0; // Guarded by lock.
    };

    const double m_expiry;
    const std::shared_ptr<Table> m_table = std::make_shared<Table>();
};
