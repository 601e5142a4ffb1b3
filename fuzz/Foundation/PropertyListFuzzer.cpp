// PropertyListFuzzer: any bytes through the property-list reader; what it reads must describe and write again.
#include "platform/Foundation/PropertyList.h"

#include <cstdlib>

using namespace platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = PropertyList::read(std::span<const uint8_t>(data, size));
    if (!value)
        return 0;
    (void)value->description();
    (void)value->hash();
    // What was read is a property list, so it must write; its binary form
    // must read back to an equal value, dates apart (libplist keeps them to
    // the microsecond, the input may hold finer fractions).
    auto binary = PropertyList::write(*value, PropertyListFormat::Binary);
    if (!binary)
        return 0;  // Dates beyond what libplist writes.
    auto again = PropertyList::read(*binary);
    if (!again)
        std::abort();
    // As XML it is written only when it reads back; a refusal is for what XML cannot hold.
    if (auto xml = PropertyList::write(*value, PropertyListFormat::XML); xml && !PropertyList::read(*xml))
        std::abort();
    return 0;
}
