// menuLogger and menuSignposter: where the menu builder writes its debug report and times its builds.
#pragma once

// Both carry the subsystem of the main bundle's identifier ("Tonara" when
// there is none) and the category "Menu". Debug messages are written only
// while debug is enabled for the logger; they go to the system log on
// standard error, or to a capture a test installs. The signposter records
// its intervals while enabled: a begin, and an end with its message; ending
// an interval a second time records the end message "[Error] Interval
// already ended" and nothing else happens. Main thread.
//
//     if (menuLogger().isDebugEnabled())
//         menuLogger().debug(report);
//     auto interval = menuSignposter().beginInterval("Build Menu");
//     menuSignposter().endInterval(interval);

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MenuLogger {
public:
    const std::string& subsystem() const { return m_subsystem; }
    const std::string& category() const { return m_category; }
    bool isDebugEnabled() const { return m_debugEnabled; }
    void setDebugEnabled(bool enabled) { m_debugEnabled = enabled; }
    // Nothing while debug is off.
    void debug(const std::string& message) const;
    // Null writes to the system log again.
    void setCapture(std::function<void(const std::string& message)> capture) { m_capture = std::move(capture); }

    MenuLogger();

private:
    std::string m_subsystem;
    std::string m_category = "Menu";
    bool m_debugEnabled = false;
    std::function<void(const std::string& message)> m_capture;
};

class MenuSignposter {
public:
    struct Interval {
        uint64_t signpostID = 0;
        std::string name;
        bool ended = false;
    };
    struct Record {
        bool isBegin;
        std::string name;
        uint64_t signpostID;
        std::string message;
    };
    static constexpr const char* kAlreadyEndedMessage = "[Error] Interval already ended";

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // An exclusive signpost ID each time.
    Interval beginInterval(std::string name, const std::string& message = {});
    void endInterval(Interval& interval, const std::string& message = {});
    const std::vector<Record>& records() const { return m_records; }
    void clearRecords() { m_records.clear(); }

private:
    bool m_enabled = false;
    uint64_t m_lastID = 0;
    std::vector<Record> m_records;
};

MenuLogger& menuLogger();
MenuSignposter& menuSignposter();
