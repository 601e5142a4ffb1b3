// platform::system::systemControlByName: the kernel's named values as a sysctlbyname caller reads them.
#include "platform/System/SystemControl.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace platform::system {

namespace {

// Answers a named-value query by scanning the processor information text for a flag and copying
// the result out under the sysctl buffer convention. systemControlByName() matches the name,
// processorHasFlag() derives the value, and answer() checks the size and copies. s_mutex covers
// only the path, which is copied out before the file is opened.
std::mutex s_mutex;
std::optional<std::filesystem::path> s_processorInfoPath;   // Guarded by s_mutex.

std::filesystem::path processorInfoPath()
{
    std::lock_guard lock(s_mutex);
    return s_processorInfoPath.value_or("/proc/cpuinfo");
}

// Whether any "flags" line lists `flag` as a word of its own.
bool processorHasFlag(std::string_view flag)
{
    // A file that cannot be opened yields no lines, so the flag counts as absent.
    std::ifstream info(processorInfoPath());
    std::string line;
    while (std::getline(info, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // The label may be padded before the colon: a tab after "flags" is trimmed so that the
        // comparison is exact.
        std::string_view label(line.data(), colon);
        while (!label.empty() && (label.back() == ' ' || label.back() == '\t'))
            label.remove_suffix(1);
        if (label != "flags")
            continue;
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word) {
            if (word == flag)
                return true;
        }
    }
    return false;
}

// For a 4-byte value, a null `value` just sets *size to 4; a *size of 2 fails with ENOMEM and
// changes neither output; a *size of 8 copies 4 bytes and becomes 4.
int answer(const void* bytes, size_t length, void* value, size_t* size)
{
    if (!size) {
        errno = EINVAL;
        return -1;
    }
    if (value) {
        if (*size < length) {
            errno = ENOMEM;
            return -1;
        }
        std::memcpy(value, bytes, length);
    }
    *size = length;
    return 0;
}

} // namespace

int systemControlByName(std::string_view name, void* value, size_t* size)
{
    if (name == "kern.hv_vmm_present") {
        const int32_t present = processorHasFlag("hypervisor") ? 1 : 0;
        return answer(&present, sizeof present, value, size);
    }
    errno = ENOENT;
    return -1;
}

void setProcessorInfoPath(std::optional<std::filesystem::path> path)
{
    std::lock_guard lock(s_mutex);
    s_processorInfoPath = std::move(path);
}

} // namespace platform::system
