// HDXLogRecordFuzzer: one record, and a saved log's text, through the entry parsers.
#include "HDXFileLogSource.h"
#include "HDXLogSource.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    (void)HDXLogSource::entryForBuffer(text, size);
    (void)HDXFileLogSource::entriesOfText(std::string_view(text, size));
    return 0;
}
