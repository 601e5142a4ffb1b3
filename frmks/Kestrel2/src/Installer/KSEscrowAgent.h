// KSEscrowAgent: whether the escrow agent file is valid and answers, whether this process is the agent, and running it.
#pragma once

// Any thread. The probes start the agent as a process each time.

// Valid on disk: the agent file's status can be read, it belongs to user 0,
// and its mode holds every bit of 0x89ED (a regular file, set-user-id, 0755).
// Failures are logged once per reason.
bool KSEscrowAgentIsValidOnDisk();
// The running executable is the agent's file, valid on disk, and the real or effective user is root.
bool isKSEscrowAgentContext();
// Valid on disk, and "probe" makes it print exactly one line, "OK".
bool isKSEscrowAgentViable();
// The same with "execute"; nothing is logged.
bool KSEscrowAgentExecute();
