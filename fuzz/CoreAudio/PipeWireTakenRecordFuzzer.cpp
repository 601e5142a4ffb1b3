// PipeWireTakenRecordFuzzer: a record of links taken as any client of the graph may have written it on a stream;
// whatever it reads back writes out as the same text.
#include "platform/CoreAudio/PipeWireSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::coreaudio::PipeWireSystem;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto record = PipeWireSystem::readTakenRecord(text)) {
        if (record->owner <= 0 || record->links.size() > 64)
            std::abort();
        auto again = PipeWireSystem::readTakenRecord(PipeWireSystem::takenRecord(record->owner, record->links));
        if (!again || again->owner != record->owner || again->links != record->links)
            std::abort();
    }
    return 0;
}
