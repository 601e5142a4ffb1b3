// MenuRebuildLog: the timing of every rebuild in one top-level menu-open cycle, reported when that menu closes.
#pragma once

// A cycle starts when a top-level menu opens (a top-level open while one
// records starts over, its lines dropped unwritten) and ends when that menu
// closes: the report goes to menuLogger's debug level when debug is on, and
// nothing is recorded until the next top-level open. A line reads
// "+120 ms submenu 'Output' 1.1 ms": when the rebuild started after the
// cycle's open, whether the menu was a submenu, its title, the column
// restamp's share when there was one, the whole rebuild. Process-wide,
// unlocked: main thread only.
//
//     'Devices': 2 top-level rebuild(s), 3 total
//     +0 ms top 'Devices' 4.2 ms
//     +120 ms submenu 'Output' 1.1 ms
//     +350 ms top 'Devices' columns restamped (0.4 ms of it) 3.0 ms

#include <optional>
#include <string>
#include <vector>

namespace platform::appkit {
class Menu;
}

struct MenuRebuildLog {
    double openTime = 0;   // Media time of the cycle's open.
    bool isWritten = true;
    std::string menuTitle;
    std::vector<std::string> records;

    static MenuRebuildLog& shared();
    // At the open of a top-level menu.
    static void startCycle(const platform::appkit::Menu& menu);
    static void record(const platform::appkit::Menu& menu, std::optional<double> restampMilliseconds,
        double totalMilliseconds);
    // At a menu's close: only a top-level menu's writes the report.
    static void writeReport(const platform::appkit::Menu& menu);
    static std::string report();
};
