// platform::foundation::UUID: generation and parsing through libuuid.
#include "platform/Foundation/UUID.h"

#include <uuid/uuid.h>

namespace platform::foundation {

UUID UUID::random()
{
    std::array<uint8_t, 16> bytes {};
    uuid_generate_random(bytes.data());
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text)
{
    // Checked first so that the copy below fills the buffer exactly; uuid_parse needs a terminated
    // string, which a string_view does not promise.
    if (text.size() != 36)
        return std::nullopt;
    char terminated[37];
    text.copy(terminated, 36);
    terminated[36] = '\0';
    std::array<uint8_t, 16> bytes {};
    if (uuid_parse(terminated, bytes.data()) != 0)
        return std::nullopt;
    return UUID(bytes);
}

std::string UUID::uuidString() const
{
    // Room for 36 characters and the terminator libuuid writes, which the returned string leaves
    // out.
    char text[37];
    uuid_unparse_upper(m_bytes.data(), text);
    return std::string(text, 36);
}

} // namespace platform::foundation
