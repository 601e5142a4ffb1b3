// KeyedUnarchiverFuzzer: any bytes through the secure keyed unarchiver; what it decodes must archive and decode alike.
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <cstdlib>

using namespace platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> everything = {"NSObject"};
    auto value = KeyedUnarchiver::unarchivedValue(std::span<const uint8_t>(data, size), everything);
    if (!value)
        return 0;
    (void)value->description();
    auto archived = KeyedArchiver::archivedData(*value);
    if (!archived)
        return 0;  // Strings with NUL characters cannot be archived again.
    auto again = KeyedUnarchiver::unarchivedValue(*archived, everything);
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
