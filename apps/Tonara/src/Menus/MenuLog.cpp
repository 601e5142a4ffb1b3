// menuLogger and menuSignposter: the subsystem, the debug switch and sink, and the recorded intervals.
#include "MenuLog.h"

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/SystemLog.h"

// Gives the menu code a debug log and a record of timed intervals through two process-wide
// objects, made on first use and never destroyed, so they stay usable during exit. The subsystem
// name is read once, when the logger is made.
MenuLogger::MenuLogger()
{
    auto bundle = platform::foundation::Bundle::mainBundle();
    auto identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
    m_subsystem = identifier && !identifier->empty() ? *identifier : "Tonara";
}

void MenuLogger::debug(const std::string& message) const
{
    if (!m_debugEnabled)
        return;
    if (m_capture) {
        m_capture(message);
        return;
    }
    platform::foundation::systemLog("[" + m_subsystem + ":" + m_category + "] " + message);
}

MenuSignposter::Interval MenuSignposter::beginInterval(std::string name, const std::string& message)
{
    // The ID advances even while recording is off, so IDs stay unique across switching. An
    // interval begun while off and ended while on leaves an end record with no begin.
    Interval interval {++m_lastID, std::move(name), false};
    if (m_enabled)
        m_records.push_back({true, interval.name, interval.signpostID, message});
    return interval;
}

void MenuSignposter::endInterval(Interval& interval, const std::string& message)
{
    const std::string& ending = interval.ended ? std::string(kAlreadyEndedMessage) : message;
    interval.ended = true;
    if (m_enabled)
        m_records.push_back({false, interval.name, interval.signpostID, ending});
}

MenuLogger& menuLogger()
{
    static auto& logger = *new MenuLogger;
    return logger;
}

MenuSignposter& menuSignposter()
{
    static auto& signposter = *new MenuSignposter;
    return signposter;
}
