// platform::system::systemControlByName: the kernel's named values as a sysctlbyname caller reads them.
#pragma once

// Linux has no such names; the few the system asks for are answered from
// what Linux says instead:
//   "kern.hv_vmm_present" (32-bit integer): 1 when the processor information
//   ("/proc/cpuinfo") lists the "hypervisor" flag, else 0.
// Any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::system {

// Copies the value into `value` (at most `*size` bytes) and sets `*size` to
// its length; a null `value` asks for the length alone. 0 on success, else -1
// with errno: ENOENT for an unknown name, ENOMEM for a buffer too small.
int systemControlByName(std::string_view name, void* value, size_t* size);

// Where the processor information is read from, for tests; none: "/proc/cpuinfo".
void setProcessorInfoPath(std::optional<std::filesystem::path> path);

} // namespace platform::system
