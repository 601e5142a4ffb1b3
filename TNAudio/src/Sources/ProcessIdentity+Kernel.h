// The identity of a running process as the kernel reports it, and whether an identity still names a running process.
#pragma once

#include <cstdint>
#include <optional>

#include "ProcessIdentity.h"

// Nothing when the process does not exist (its start time cannot be read).
// Any thread; each call asks the kernel afresh.
std::optional<ProcessIdentity> processIdentity(int32_t pid);
// The pid still belongs to the process that had it when the identity was read.
bool isAlive(const ProcessIdentity& identity);
