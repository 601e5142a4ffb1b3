// KSEscrowAgentPrivileges: what a set-user-id start of orbinstaller keeps: root's rights for the escrow agent's own job, the caller's user for anything else.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The system root of an escrow agent whose executable is `executable`: what
// comes before the agent's place in the layout ("/" for the machine's);
// nothing when the executable is not at such a place.
std::optional<std::string> KSEscrowAgentRootOf(const std::string& executable);

// Why the folders that hold `executable` cannot be trusted with root's
// rights: the first of them, from `top` down, that is not a folder, is not
// root's, or is writable by its group or others. Nothing when each is root's
// alone. `top` is "/" but for tests.
std::optional<std::string> KSEscrowAgentUntrustedFolder(const std::string& executable, const std::string& top = "/");

// First thing in main(), before anything reads a path, a root or an option.
// A process that runs with rights its real user lacks (set-user-id or
// set-group-id) keeps them only as the escrow agent asked for "execute" or
// "probe", from a place whose every folder is root's alone: its environment is
// then cleared and its system root is the one it lies in. Any other such
// process becomes its real user and group for good. A process without such
// rights is left as it is. A process with such rights takes umask 022 before anything else. False, after a line on `err`, when the process
// must end.
bool KSSettleStartingPrivileges(const std::vector<std::string>& arguments, std::ostream& err);
