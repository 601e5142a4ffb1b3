// HDXProfiler: per-thread timing of nested blocks, reported as one TEST-level record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct ZLLogEntry;

// One timed block: its name and its host-time ticks.
class HDXProfileEntry {
public:
    explicit HDXProfileEntry(std::string name) : m_name(std::move(name)) { }
    const std::string& name() const { return m_name; }
    uint64_t time() const { return m_time; }
    void setTime(uint64_t time) { m_time = time; }

private:
    std::string m_name;
    uint64_t m_time = 0;
};

// Profilers are per thread and unsynchronised: push, time blocks with
// executeWithName, pop to write the report.
class HDXProfiler {
public:
    static void pushWithLabel(std::string label);
    // Ends the thread's current profiler and logs its report; nothing without one.
    static void pop();
    // Runs `block`, timed under `name` while a profiler is current.
    static void executeWithName(const std::string& name, const std::function<void()>& block);

    HDXProfiler(std::optional<std::string> label, HDXProfiler* previous);
    void reportWithLog(ZLLogEntry* entry, int level, double total) const;

private:
    using Element = std::variant<std::shared_ptr<HDXProfileEntry>, std::shared_ptr<HDXProfiler>>;

    std::optional<std::string> m_label;
    HDXProfiler* m_previous = nullptr;
    std::shared_ptr<HDXProfileEntry> m_current;
    std::vector<Element> m_entries;
    uint64_t m_time = 0;
};
