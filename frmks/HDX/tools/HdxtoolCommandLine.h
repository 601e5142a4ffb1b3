// HdxtoolCommandLine: what an hdxtool command line asks for, or why it is not one.
#pragma once

#include "platform/Foundation/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HdxtoolCommand {
    enum class Kind { Help, Version, ArchiveEncode, ArchiveDecode, Devices, Demo, Meter };
    Kind kind = Kind::Help;
    // archive decode --description: the value's canonical text instead of JSON.
    bool description = false;
    // meter: exactly one of the two, and the seconds to run (else until interrupted).
    std::optional<std::string> device;
    std::optional<std::string> application;
    std::optional<double> seconds;

    bool operator==(const HdxtoolCommand&) const = default;
};

// The arguments after the program's name. A failure's message is the usage
// error to print (the tool exits 2 for it).
platform::Result<HdxtoolCommand> parseHdxtoolCommandLine(const std::vector<std::string_view>& arguments);

// Arguments that parse back to `command`.
std::vector<std::string> hdxtoolArguments(const HdxtoolCommand& command);

extern const char* const kHdxtoolUsage;
