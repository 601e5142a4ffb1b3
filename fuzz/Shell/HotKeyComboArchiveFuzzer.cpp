// HotKeyComboArchiveFuzzer: any bytes as a hot key's stored combination; nothing too large reads, and what reads stores and reads back equal.
#include "HotKeyComboArchive.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto read = hotKeyComboFromArchivedData(Data(std::span<const uint8_t>(data, size)));
    if (!read)
        return 0;
    if (size > kMaxHotKeyComboArchiveSize)
        std::abort();
    if (!*read)
        return 0;
    auto archive = archivedPlistRepresentation(**read);
    if (!archive)
        std::abort();
    auto again = hotKeyComboFromArchivedData(*archive);
    if (!again || *again != *read)
        std::abort();
    return 0;
}
