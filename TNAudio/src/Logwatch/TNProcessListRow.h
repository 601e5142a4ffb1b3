// TNProcessListRow: one line of the process list that "ps -axo pid=,ppid=,command= -ww" prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TNProcessListRow {
    int32_t pid = 0;
    int32_t parentPID = 0;
    std::string command;
    bool operator==(const TNProcessListRow&) const = default;

    // The pid and the parent's pid, each after any whitespace and up to the
    // next, then the command: everything after the whitespace character that
    // ended the parent's pid, spaces included. Nothing unless both are 32-bit
    // decimal numbers and the command is not empty.
    static std::optional<TNProcessListRow> parse(std::string_view line);
};
