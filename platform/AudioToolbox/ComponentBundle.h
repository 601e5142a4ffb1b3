// ComponentBundle: the processor architectures of the executables in a component's bundle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::audiotoolbox {

// The platform's 64-bit CPU types.
constexpr int32_t kCPUTypeX86_64 = 0x1000007;
constexpr int32_t kCPUTypeARM64 = 0x100000C;

// The CPU type of an executable image (ELF), or 0 when it cannot be read or
// is of no known machine. 32-bit x86 and ARM images give 7 and 12.
int32_t imageCPUType(const std::string& path);
// The distinct CPU types of the shared objects directly inside `bundlePath`,
// in the order found; empty when it is no directory or holds none.
std::vector<int32_t> executableArchitectures(const std::string& bundlePath);

} // namespace platform::audiotoolbox
