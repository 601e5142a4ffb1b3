// HDXDiagnostics: the trace ring as text, and command-line tools run to write system state into the log.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every function here runs on the calling thread and waits for the tools it
// starts. Tools run with "/" as their working directory, an empty
// environment, standard input from the null device and their output in one
// pipe; their output is untrusted text, read up to 8 MiB.

// The ring's entries as text lines, one per entry with a level: its header,
// the level in brackets and its content ("…name[pid:TID][INFO] text\n").
// Entries without a level (loss markers, lines without a level word) are left
// out. The entries read are gone from the ring.
std::vector<std::string> HDXLogDump();

// Runs `launchPath` with `arguments`, standard error merged into the output
// or sent to the null device, and returns the output's lines: decoded as
// UTF-8 (other bytes become U+FFFD), split at newlines, one empty last line
// dropped. A tool that writes more than 8 MiB is stopped there, and only its
// whole lines are kept. When the tool cannot be started or read, logs
// "    <exec failed: <launch path>>" at ERROR and returns nothing.
std::optional<std::vector<std::string>> HDXRunProcess(
    const std::string& launchPath, const std::vector<std::string>& arguments, bool mergeStandardError);

// The functions below log at INFO: a first line saying what they inspect,
// then each output line indented by four blanks.

// Runs argumentVector[0] with the rest as its arguments, standard error merged.
void HDXLogProcess(const std::vector<std::string>& argumentVector);
// The processes of `user`, in the long ps layout.
void HDXLogProcessListForUser(const std::string& user);
// The processes whose executable name is `name`, in the long ps layout; only
// the first line when there is none.
void HDXLogProcessListWithName(const std::string& name);
// A listing of each directory on the way to `path` and a recursive listing of
// `path` itself. A relative path is taken from "/".
void HDXLogPath(const std::string& path);

// The parsers behind the two last functions, for what the tools printed.

// From the lines of "ps -A -o pid,comm": the process ids (in decimal) of the
// lines whose command is `name`, compared on the first 15 bytes when either
// side is 16 bytes or longer. The command starts at the header's "COMMAND".
std::vector<std::string> HDXProcessIDsWithCommand(std::span<const std::string> lines, std::string_view name);

// The argument lists that HDXLogPath gives find: each leading part of the
// path pruned, then the whole path listed recursively.
std::vector<std::vector<std::string>> HDXPathListingArguments(std::string_view path);

// The log line for one line of "find -ls": mode, owner, group, size, month,
// day, and the time or year with the name; nothing for a line of fewer than
// ten fields.
std::optional<std::string> HDXPathListingLine(std::string_view line);
