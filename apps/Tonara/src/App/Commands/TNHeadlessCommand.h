// TNHeadlessCommand: one line of the commands a run without a screen takes on its standard input, read within bounds.
#pragma once

// The lines come from whoever started the process (its standard input is theirs
// alone), one command a line, words separated by single spaces:
//
//     sources                       the application sources, one line each:
//                                   "source <bundle id> volume <v> mute on|off output <device uid>|default"
//     devices                       the output devices the applications' menus offer, one line each:
//                                   "device <uid> \"<name>\"", " placeholder" after a Bluetooth device that is off
//     notices                       the notices shown now, newest first, one line each:
//                                   "notice <id> \"<title>\" \"<message>\""
//     volume <bundle id> <0…4>      the source's volume (above 1 only within its boost)
//     mute <bundle id> on|off
//     boost <bundle id> 1x|2x|3x|4x the source's volume boost (1x takes it away)
//     output <bundle id> <device uid>|default|group:<group name>
//     eq <bundle id> <band Hz> <gain dB>   a band of the source's 10-band equaliser (added when missing)
//     level <bundle id>             the source's level meter: the peak of all it plays, in dB (-100.0 for
//                                   nothing), or "settling" until it has shown a sound or a second of silence
//     group <group name> <device uid>…   the output group of that name (made when there is none) with these
//                                   members, 1 to 8: "ok <the group's device uid>"
//     group-volume <group name> <device uid> <0…1>   a member's volume in the group
//     preferred-order <device uid>…   the preferred order of the system output, 1 to 8 output devices, the
//                                   first the most preferred, saved with output ordering switched on
//     save-config <name>            a Vedid Uvazod of the arrangement, kept in the presets file
//     apply-config <name>
//     store                         the arrangement written now
//     reopen [<pid>]                the application opened again, as by the process <pid> (1 to 2147483647) or by
//                                   nobody: "ok shown" when the main popover shows, else "ok ignored"
//     undo                          the last model edit undone, after the edits of the last 200 ms
//                                   are steps: "ok <step name>", or refused when there is none
//     redo                          the last undone edit made again, the same way
//     quit
//
// Anything else (an unknown word, a missing or extra word, a number out of
// range or not finite, a name with characters outside its set, a line longer
// than kMaximumLineLength) is refused with a reason.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Result.h"

struct TNHeadlessCommand {
    static constexpr size_t kMaximumLineLength = 512;
    static constexpr size_t kMaximumNameLength = 128;
    static constexpr size_t kMaximumGroupMembers = 8;
    static constexpr size_t kMaximumOrderedDevices = 8;
    // What names an output group in place of a device UID.
    static constexpr const char* kGroupPrefix = "group:";

    enum class Kind { sources, devices, notices, volume, mute, boost, output, equalizer, level, group, groupVolume, saveConfig, applyConfig, store, reopen, undo, redo, preferredOrder, quit };

    Kind kind = Kind::quit;
    // The application's bundle identifier, the Vedid Uvazod's name or the output group's.
    std::string subject;
    // The output's device UID (empty for the default device), or the member whose volume is set.
    std::string device;
    // The output group named by an output (empty for a device), or nothing.
    std::string group;
    // The output group's members, or the preferred order's devices.
    std::vector<std::string> devices;
    // The volume, the boost factor (1 to 4), the band's frequency, the reopening process's id or the member's volume.
    double number = 0;
    // The band's gain in dB.
    double gain = 0;
    // Mute on; a reopening process given.
    bool flag = false;

    // One line without its line end.
    static platform::Result<TNHeadlessCommand> parse(std::string_view line);
    bool operator==(const TNHeadlessCommand&) const = default;
};
