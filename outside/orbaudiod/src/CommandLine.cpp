// CommandLine: the daemon's options and their values.
#include "CommandLine.h"

#include <fcntl.h>

#include <charconv>

namespace orbaudiod {

// The limit 60000 is plain text here and in the parser's error message, so a change to
// kMaxDeviceDelay has to be repeated in both.
const char* const kCommandLineUsage
    = "usage: orbaudiod [--version-string TEXT] [--bootstrap-name NAME] [--ready-fd FD]\n"
      "                 [--device-appear-delay MS] [--device-leave-delay MS]\n"
      "       orbaudiod --help | --version\n"
      "\n"
      "Serves the audio daemon's bootstrap name until SIGTERM, SIGINT or SIGHUP.\n"
      "  --version-string TEXT  the version clients are told at check-in\n"
      "  --bootstrap-name NAME  the name to serve (default com.velmora.orbaudiod)\n"
      "  --ready-fd FD          an open descriptor that gets \"ready\" once the name is served\n"
      "  --device-appear-delay MS  how long a created virtual device takes to show (0 to 60000)\n"
      "  --device-leave-delay MS   how long a deleted one takes to leave (0 to 60000)\n"
      "The name's socket is in the bootstrap directory: $TONARA_BOOTSTRAP_DIR (an absolute path),\n"
      "else $XDG_RUNTIME_DIR/tonara-bootstrap, else /run/user/<uid>/tonara-bootstrap when that\n"
      "runtime directory is yours and closed to others, else for root <system root>/var/run/tonara-bootstrap\n"
      "and for any other user /tmp/tonara-bootstrap-<uid> (docs/files.md says more).\n";

namespace {

platform::Error usage(std::string message)
{
    return platform::Error {"orbaudiod", 2, std::move(message)};
}

// A descriptor number this process has open, or nothing.
std::optional<int> openDescriptor(std::string_view text)
{
    int fd = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    // Comparing `end` with the end of the text refuses trailing characters such as "3x", and empty
    // text already fails in from_chars. F_GETFD only queries the descriptor, failing when the
    // number is not open.
    if (error != std::errc() || end != text.data() + text.size() || fd < 0 || fcntl(fd, F_GETFD) < 0)
        return std::nullopt;
    return fd;
}

// Milliseconds from 0 to kMaxDeviceDelay, or nothing.
std::optional<uint32_t> delay(std::string_view text)
{
    uint32_t milliseconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    // from_chars takes no minus sign for an unsigned type, so "-1" is an error and does not wrap
    // round. "5000000000" fails as out of range for 32 bits, and "60001" parses but exceeds the
    // limit.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || milliseconds > kMaxDeviceDelay)
        return std::nullopt;
    return milliseconds;
}

} // namespace

platform::Result<CommandLine> parseCommandLine(const std::vector<std::string_view>& arguments)
{
    CommandLine commandLine;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        // Returns at once, so what follows is not even checked: "--help --bogus" gives help,
        // whereas "--bogus --help" has already failed on its first argument.
        if (argument == "--help" || argument == "-h") {
            commandLine.action = CommandLine::Action::Help;
            return commandLine;
        }
        if (argument == "--version") {
            commandLine.action = CommandLine::Action::Version;
            return commandLine;
        }
        const bool isDelay = argument == "--device-appear-delay" || argument == "--device-leave-delay";
        // Names are checked before values, so an unknown option in last place is reported as
        // unknown and not as lacking a value. A new option must be added to this test as well as
        // to the branches below.
        if (argument != "--version-string" && argument != "--bootstrap-name" && argument != "--ready-fd" && !isDelay)
            return usage(argument.starts_with("-") ? "unknown option \"" + std::string(argument) + "\""
                                                   : "unknown argument \"" + std::string(argument) + "\"");
        if (index + 1 == arguments.size())
            return usage(std::string(argument) + " needs a value");
        // The increment consumes the value, so the loop never reads it as an option:
        // "--version-string --help" sets the version text to "--help". When an option is repeated,
        // the last value wins.
        const std::string_view value = arguments[++index];
        if (isDelay) {
            auto milliseconds = delay(value);
            if (!milliseconds)
                return usage(std::string(argument) + " needs milliseconds from 0 to 60000, not \"" + std::string(value) + "\"");
            (argument == "--device-appear-delay" ? commandLine.deviceAppearDelay : commandLine.deviceLeaveDelay) = *milliseconds;
        } else if (argument == "--version-string") {
            commandLine.version = std::string(value);
        } else if (argument == "--bootstrap-name") {
            commandLine.bootstrapName = std::string(value);
        } else if (auto fd = openDescriptor(value)) {
            // Only --ready-fd can get here, since the test above let no other name through and the
            // earlier branches took the rest. A branch for a new option belongs before this one.
            commandLine.readyFd = *fd;
        } else {
            return usage("--ready-fd needs the number of an open file descriptor, not \"" + std::string(value) + "\"");
        }
    }
    return commandLine;
}

// The action is not written, so a Help or Version command line comes out as one that serves. Unset
// options are left out, which lets parsing restore them as unset.
std::vector<std::string> commandLineArguments(const CommandLine& commandLine)
{
    std::vector<std::string> arguments;
    if (commandLine.version)
        arguments.insert(arguments.end(), {"--version-string", *commandLine.version});
    if (commandLine.bootstrapName)
        arguments.insert(arguments.end(), {"--bootstrap-name", *commandLine.bootstrapName});
    // Descriptor 0 is valid, hence the comparison with zero; -1 means unset. Parsing the result
    // succeeds only while that descriptor is open.
    if (commandLine.readyFd >= 0)
        arguments.insert(arguments.end(), {"--ready-fd", std::to_string(commandLine.readyFd)});
    // This tests whether a value is present, not whether it is nonzero: a delay of 0 is written as
    // "0" and stays distinct from no delay given.
    if (commandLine.deviceAppearDelay)
        arguments.insert(arguments.end(), {"--device-appear-delay", std::to_string(*commandLine.deviceAppearDelay)});
    if (commandLine.deviceLeaveDelay)
        arguments.insert(arguments.end(), {"--device-leave-delay", std::to_string(*commandLine.deviceLeaveDelay)});
    return arguments;
}

} // namespace orbaudiod
