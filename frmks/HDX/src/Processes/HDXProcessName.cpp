// HDXProcessName: the form in which process names are compared.
#include "HDXProcessName.h"

#include "platform/Foundation/Strings.h"

namespace {

// Counted in UTF-16 units, not bytes.
constexpr size_t kKeptCharacters = 15;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

std::string HDXComparableProcessName(std::string_view name)
{
    if (platform::foundation::utf16Length(name) <= kKeptCharacters)
        return std::string(name);
    std::u16string units = platform::foundation::toUTF16(name);
    size_t kept = kKeptCharacters;
    // A high surrogate in unit 15 has its partner in unit 16, so only 14 units stay. The early
    // return above guarantees that units[14] exists.
    if (isHighSurrogate(units[kept - 1]))
        --kept;
    return platform::foundation::toUTF8(std::u16string_view(units).substr(0, kept));
}
