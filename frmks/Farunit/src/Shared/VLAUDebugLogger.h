// VLAUDebugLogger: the one debug log of Audio Unit hosting, written only while enabled.
#pragma once

// The flags are plain start-up switches read without a lock; logMessage() may
// run on any thread, audio threads included, and returns after one flag test
// while logging is off.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

class VLAUDebugLogger {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Made once per process, from any thread.
    static const std::shared_ptr<VLAUDebugLogger>& sharedLogger();

    // The name the debug centre lists the logger under.
    std::string debuggerName() const { return "Audio Unit"; }
    void activate() { setEnabled(true); }

    // Writes "[Audio Unit] <message>" as one debug-level line while enabled.
    void logMessage(std::string_view message);

    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool samplerEnabled() const { return m_samplerEnabled.load(std::memory_order_relaxed); }
    void setSamplerEnabled(bool enabled) { m_samplerEnabled.store(enabled, std::memory_order_relaxed); }
    bool isActive() const { return m_active.load(std::memory_order_relaxed); }
    void setActive(bool active) { m_active.store(active, std::memory_order_relaxed); }

    explicit VLAUDebugLogger(PassKey) { }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_samplerEnabled{false};
    std::atomic<bool> m_active{false};
};
