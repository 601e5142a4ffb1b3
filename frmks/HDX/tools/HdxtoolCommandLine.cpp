// HdxtoolCommandLine: the commands, their arguments and the meter's options.
#include "HdxtoolCommandLine.h"

#include <cstdio>
#include <cstdlib>

// Maps an argument list to one command value and maps such a value back to arguments. Parsing
// picks a branch by the first argument, and that branch settles the result alone: it returns a
// filled command or a usage error naming the argument at fault. The meter branch passes the whole
// list to a helper that walks option and value pairs. No state is kept and nothing is printed
// here, so the caller reports failures. A new kind or option must be added in both directions, or
// the round trip breaks.
const char* const kHdxtoolUsage = "usage: hdxtool archive encode            JSON on stdin, store archive on stdout\n"
                                  "       hdxtool archive decode [--description]\n"
                                  "                                        store archive on stdin, JSON (or the value's\n"
                                  "                                        text when JSON cannot hold it) on stdout\n"
                                  "       hdxtool devices                  lists the devices of the audio system\n"
                                  "       hdxtool demo                     round-trips a sample dictionary, lists the devices\n"
                                  "       hdxtool meter (--device UID | --application BUNDLE-ID) [--seconds N]\n"
                                  "                                        live level bars of what the device or application\n"
                                  "                                        plays, on a terminal: each channel's peak, its bar\n"
                                  "                                        full at 0 dB and empty below -95 dB, and its figure\n"
                                  "                                        in dB after the bars\n"
                                  "       hdxtool help | --help | --version\n"
                                  "\n"
                                  "The audio system is the world file named by TONARA_AUDIO_WORLD, or the shipped\n"
                                  "default world when the variable is unset.\n";

namespace {

platform::Error usage(std::string message)
{
    return platform::Error {"hdxtool", 2, std::move(message)};
}

using Arguments = std::vector<std::string_view>;

// Takes the whole list, with "meter" itself at index 0, so the walk starts at 1. A repeated option
// overwrites the earlier value.
platform::Result<HdxtoolCommand> meter(const Arguments& arguments)
{
    HdxtoolCommand command;
    command.kind = HdxtoolCommand::Kind::Meter;
    for (size_t index = 1; index < arguments.size(); ++index) {
        const std::string_view option = arguments[index];
        if (option == "--help" || option == "-h") {
            // Drops options already read, so "meter --device X --help" equals a plain help
            // command. Later arguments are not examined.
            command = HdxtoolCommand {};
            return command;
        }
        // Runs before the option's name is checked: "meter --foo" reports a missing value, while
        // "meter --foo 1" reports an unknown option.
        if (index + 1 >= arguments.size())
            return usage("meter: " + std::string(option) + " needs a value");
        // The copy supplies the terminating NUL strtod needs, which a string_view does not
        // promise. The increment consumes the value, even one that looks like an option: "--device
        // --help" asks for a device called "--help".
        const std::string value(arguments[++index]);
        if (option == "--device") {
            command.device = value;
        } else if (option == "--application") {
            command.application = value;
        } else if (option == "--seconds") {
            // strtod stops at a NUL an argument cannot hold but a caller's view may; the whole text must be the number.
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // Rejects text with no number, trailing text such as "10s", and zero or below. The
            // negated comparison also catches NaN, which "seconds <= 0" would let through.
            if (end == value.c_str() || end != value.c_str() + value.size() || !(seconds > 0))
                return usage("meter: --seconds needs a positive number");
            command.seconds = seconds;
        } else {
            return usage("meter: unknown option \"" + std::string(option) + "\"");
        }
    }
    // Equal presence means both or neither was given. An empty value still counts as given.
    if (command.device.has_value() == command.application.has_value())
        return usage("meter needs one of --device or --application");
    return command;
}

} // namespace

platform::Result<HdxtoolCommand> parseHdxtoolCommandLine(const Arguments& arguments)
{
    using Kind = HdxtoolCommand::Kind;
    if (arguments.empty())
        return usage("no command given");
    const std::string_view name = arguments[0];
    HdxtoolCommand command;
    if (name == "--help" || name == "-h" || name == "help") {
        // Only the bare word rejects further arguments; "--help" and "-h" ignore what follows
        // them.
        if (name == "help" && arguments.size() > 1)
            return usage("unknown argument \"" + std::string(arguments[1]) + "\" for help");
        command.kind = Kind::Help;
        return command;
    }
    if (name == "--version") {
        command.kind = Kind::Version;
        return command;
    }
    // Must stay below the dash options handled above, which it would otherwise reject.
    if (name.starts_with("-"))
        return usage("unknown option \"" + std::string(name) + "\"");
    if (name == "archive") {
        if (arguments.size() < 2)
            return usage("archive needs encode or decode");
        if (arguments[1] != "encode" && arguments[1] != "decode")
            return usage("unknown archive command \"" + std::string(arguments[1]) + "\"");
        command.kind = arguments[1] == "encode" ? Kind::ArchiveEncode : Kind::ArchiveDecode;
        if (arguments.size() == 2)
            return command;
        if (command.kind == Kind::ArchiveDecode && arguments.size() == 3 && arguments[2] == "--description") {
            command.description = true;
            return command;
        }
        // Names the last argument: "archive decode --description x" complains about "x".
        return usage("unknown argument \"" + std::string(arguments.back()) + "\" for archive " + std::string(arguments[1]));
    }
    if (name == "devices" || name == "demo") {
        if (arguments.size() > 1)
            return usage("unknown argument \"" + std::string(arguments[1]) + "\" for " + std::string(name));
        command.kind = name == "devices" ? Kind::Devices : Kind::Demo;
        return command;
    }
    if (name == "meter")
        return meter(arguments);
    return usage("unknown command \"" + std::string(name) + "\"");
}

// Fields that the kind does not use are left out. A meter command must hold exactly one of device
// and application, since the parser refuses the arguments written for both or neither.
std::vector<std::string> hdxtoolArguments(const HdxtoolCommand& command)
{
    using Kind = HdxtoolCommand::Kind;
    switch (command.kind) {
    case Kind::Help:
        return {"--help"};
    case Kind::Version:
        return {"--version"};
    case Kind::ArchiveEncode:
        return {"archive", "encode"};
    case Kind::ArchiveDecode:
        return command.description ? std::vector<std::string> {"archive", "decode", "--description"}
                                   : std::vector<std::string> {"archive", "decode"};
    case Kind::Devices:
        return {"devices"};
    case Kind::Demo:
        return {"demo"};
    case Kind::Meter: {
        std::vector<std::string> arguments {"meter"};
        if (command.device)
            arguments.insert(arguments.end(), {"--device", *command.device});
        if (command.application)
            arguments.insert(arguments.end(), {"--application", *command.application});
        if (command.seconds) {
            // Seventeen digits carry every double exactly.
            char text[40];
            // For example, 0.1 is written as 0.10000000000000001 and reads back as the same
            // double. The longest such text is 24 characters, so the buffer suffices.
            std::snprintf(text, sizeof text, "%.17g", *command.seconds);
            arguments.insert(arguments.end(), {"--seconds", text});
        }
        return arguments;
    }
    }
    // Reached only when kind holds a value outside the enumerators, as every case returns.
    return {};
}
