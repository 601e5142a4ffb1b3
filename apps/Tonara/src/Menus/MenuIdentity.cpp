// MenuIdentity: fresh identities, and the hash and text of each kind.
#include "MenuIdentity.h"

#include <cstring>

namespace {

// Creates random identities, and visits the held variant to hash or print it. A UUID hashes by its
// leading bytes, as many as a size_t holds; equal UUIDs thus hash alike, and two that share just
// those bytes collide and are told apart by operator==.
std::size_t hashOfUUID(const platform::foundation::UUID& uuid)
{
    std::size_t value = 0;
    std::memcpy(&value, uuid.bytes().data(), sizeof value);
    return value;
}

} // namespace

MenuIdentity MenuIdentity::fresh()
{
    return MenuIdentity(platform::foundation::UUID::random());
}

MenuIdentity MenuIdentity::placeholder()
{
    return MenuIdentity(DummyUUID {platform::foundation::UUID::random()});
}

std::size_t MenuIdentity::hash() const
{
    // The kind takes part, so that equal-looking values of different kinds spread apart.
    const std::size_t kind = m_value.index() * 0x9E3779B97F4A7C15ULL;
    // A UUID is index 0, so its kind adds nothing; a DummyUUID with the same bytes, index 1,
    // differs by the multiplier.
    return kind
        ^ std::visit(
            [](const auto& value) -> std::size_t {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, platform::foundation::UUID>)
                    return hashOfUUID(value);
                else if constexpr (std::is_same_v<T, DummyUUID>)
                    return hashOfUUID(value.uuid);
                else
                    return std::hash<T>()(value);
            },
            m_value);
}

// Not unique across kinds: the text "1" and the number 1 both read 1 though they are unequal, so
// compare identities, not descriptions.
std::string MenuIdentity::description() const
{
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, platform::foundation::UUID>)
                return value.uuidString();
            else if constexpr (std::is_same_v<T, DummyUUID>)
                return "DummyUUID(" + value.uuid.uuidString() + ")";
            else if constexpr (std::is_same_v<T, std::string>)
                return value;
            else
                return std::to_string(value);
        },
        m_value);
}
