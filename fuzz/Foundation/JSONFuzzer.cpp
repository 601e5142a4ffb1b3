// JSONFuzzer: any text through the JSON reader; what it reads must write and read back equal.
#include "platform/Foundation/JSON.h"

#include <cstdlib>

using namespace platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = JSON::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    (void)value->description();
    auto text = JSON::write(*value, JSONWriteOptions::SortedKeys);
    if (!text)
        std::abort();
    auto again = JSON::read(*text);
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
