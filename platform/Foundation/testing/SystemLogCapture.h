// SystemLogCapture: the lines the system log is given while it lives, for a test to read.
#pragma once

#include "platform/Foundation/SystemLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform::foundation::testing {

// One at a time: the log has a single capture, which this takes over and clears when it goes.
class SystemLogCapture {
public:
    SystemLogCapture()
    {
        setSystemLogCapture([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~SystemLogCapture() { setSystemLogCapture(nullptr); }
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    // A copy, so that a line logged from another thread meanwhile cannot move it.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace platform::foundation::testing
