// TNAudioWineArgumentsFuzzer: argument areas as another process could lay them out, and the Windows paths found in them.
#include "TNAudioWineProcessInfo.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// The found program must pass the test that found it; resolving it touches
// only dosdevices links below its prefix and the home folder's .wine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto info = parseWineArgumentArea(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!info)
        return 0;
    if (info->windowsExecutable) {
        if (!looksLikeWindowsExecutablePath(*info->windowsExecutable))
            std::abort();
        (void)resolveWindowsPath(*info->windowsExecutable, info->prefix);
    }
    return 0;
}
