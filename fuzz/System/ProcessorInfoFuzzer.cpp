// ProcessorInfoFuzzer: the processor information the virtual-machine answer is read from, a file of the kernel's
// whose lines a fuzzer may shape as it likes.
//
// The input is the whole file, written into a scratch folder in memory that
// the answer reads in place of /proc/cpuinfo.
#include "platform/System/SystemControl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

const std::filesystem::path& scratchFile()
{
    static const std::filesystem::path& path = *new std::filesystem::path([] {
        char pattern[] = "/dev/shm/cpuinfo-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) {
            std::perror("ProcessorInfoFuzzer: no scratch folder in /dev/shm");
            std::abort();
        }
        return std::filesystem::path(made) / "cpuinfo";
    }());
    // A replay or a bounded run ends through exit: the folder goes with it.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratchFile().parent_path(), ignored);
    }) == 0;
    (void)removedAtExit;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(scratchFile(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    platform::system::setProcessorInfoPath(scratchFile());
    int32_t value = -1;
    size_t length = sizeof value;
    if (platform::system::systemControlByName("kern.hv_vmm_present", &value, &length) != 0 || (value != 0 && value != 1))
        std::abort();
    return 0;
}
