// NSSet+HDX: the non-template set helpers.
#include "NSSet+HDX.h"

using namespace platform::foundation;

std::string componentsJoinedByString(const Set& set, std::string_view separator)
{
    std::string joined;
    bool first = true;
    for (const Value& member : set) {
        if (!first)
            joined.append(separator);
        joined.append(member.description());
        first = false;
    }
    return joined;
}

void hdx_safeAddObject(Set& set, const Value* object)
{
    if (object)
        set.insert(*object);
}
