// TNHeadlessCommand: one line of the commands a run without a screen takes on its standard input, read within bounds.
#pragma once

// The lines come from whoever started the process (its standard input is theirs
// alone), one command a line, words separated by single spaces. The commands and
// their words are the table of usages() (TNHeadlessCommand.cpp), which `help` and
// `Tonara --help` print. Names from outside (bundle identifiers, device UIDs and
// names) are written into the answers through TNAnswerWord.h.
//
// Anything outside the table (an empty line, an unknown word, a missing or extra word, a
// number out of range or not finite, a name with characters outside its set, a
// line longer than kMaximumLineLength) is refused with a reason.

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

    enum class Kind { sources, devices, notices, volume, mute, boost, output, equalizer, level, group, groupVolume, saveConfig, applyConfig, store, reopen, undo, redo, preferredOrder, shortcutEntities, shortcutEntity, shortcuts, help, quit };

    // A command as help lists it: its words, then what it does and answers.
    struct Usage {
        const char* words;
        const char* meaning;
    };
    // Every command, in the order help lists them.
    static const std::vector<Usage>& usages();
    // The table as help prints it: one command a line, its meaning beside it; lines end in a line end.
    static std::string helpText();

    Kind kind = Kind::quit;
    // The application's bundle identifier, the Vedid Uvazod's name or the output group's.
    std::string subject;
    // The output's device UID (empty for the default device), or the member whose volume is set.
    std::string device;
    // The output group named by an output (empty for a device), or nothing.
    std::string group;
    // The entity type a saved shortcut string names ("Device", "Output Group", ...), and that string.
    std::string entityType;
    std::string entityString;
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
