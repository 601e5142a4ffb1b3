// NSSet+HDX: the non-template set helpers.
#include "NSSet+HDX.h"

using namespace platform::foundation;

std::string componentsJoinedByString(const Set& set, std::string_view separator)
{
    return hdx::detail::joinDescriptions(set, separator);
}

void hdx_safeAddObject(Set& set, const Value* object)
{
    if (object)
        set.insert(*object);
}
