// MenuRebuildLog: the lines of one cycle and the report written at its end.
#include "MenuRebuildLog.h"

#include <algorithm>
#include <cstdio>

#include "MenuLog.h"
#include "platform/AppKit/Menu.h"
#include "platform/QuartzCore/MediaTime.h"

namespace {

// Collects one line per rebuild while a top-level menu is open and joins them into a report when
// it closes. Opening starts a cycle and clears the lines, each rebuild then adds one, and closing
// writes the report and shuts the cycle. All of it lives in one shared record, whose written flag
// decides whether lines are taken.
std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

MenuRebuildLog& MenuRebuildLog::shared()
{
    // Allocated once and never destroyed, so it stays usable during process exit.
    static auto& log = *new MenuRebuildLog;
    return log;
}

void MenuRebuildLog::startCycle(const platform::appkit::Menu& menu)
{
    MenuRebuildLog& log = shared();
    log.openTime = CACurrentMediaTime();
    log.isWritten = false;
    log.menuTitle = menu.title();
    log.records.clear();
}

void MenuRebuildLog::record(const platform::appkit::Menu& menu, std::optional<double> restampMilliseconds,
    double totalMilliseconds)
{
    MenuRebuildLog& log = shared();
    // Outside a cycle, before the first open or after the report, the rebuild is dropped.
    if (log.isWritten)
        return;
    // Called once the rebuild is over, so its duration is taken off to get the start: 124 ms after
    // the open with a 4 ms rebuild gives "+120 ms".
    const std::string offset = formatted("+%.0f ms", (CACurrentMediaTime() - log.openTime) * 1000 - totalMilliseconds);
    const std::string kind = menu.supermenu() ? "submenu" : "top";
    const std::string columns = restampMilliseconds
        ? formatted(" columns restamped (%.1f ms of it)", *restampMilliseconds)
        : std::string();
    log.records.push_back(offset + " " + kind + " '" + menu.title() + "'" + columns + formatted(" %.1f ms", totalMilliseconds));
}

std::string MenuRebuildLog::report()
{
    const MenuRebuildLog& log = shared();
    const auto top = std::count_if(log.records.begin(), log.records.end(),
        [](const std::string& line) { return line.find(" top ") != std::string::npos; });
    std::string text = "'" + log.menuTitle + "': " + std::to_string(top) + " top-level rebuild(s), "
        + std::to_string(log.records.size()) + " total\n";
    // Newlines go between lines only, so the report does not end in one.
    for (size_t index = 0; index < log.records.size(); ++index)
        text += (index ? "\n" : "") + log.records[index];
    return text;
}

void MenuRebuildLog::writeReport(const platform::appkit::Menu& menu)
{
    MenuRebuildLog& log = shared();
    // A submenu closing must not end the cycle, as its top-level menu may still be open.
    if (menu.supermenu() || log.isWritten)
        return;
    if (menuLogger().isDebugEnabled())
        menuLogger().debug(report());
    log.openTime = 0;
    // Set even when debug logging is off, so recording stops until the next open.
    log.isWritten = true;
}
