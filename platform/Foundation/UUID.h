// platform::foundation::UUID: 128-bit identifiers, written in upper case.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

class UUID {
public:
    // The nil UUID (all zeros).
    UUID() = default;
    explicit UUID(const std::array<uint8_t, 16>& bytes) : m_bytes(bytes) { }
    // A random (version 4) UUID.
    static UUID random();
    // The 36-character form, hexadecimal digits of either case; nothing for any other text.
    static std::optional<UUID> fromString(std::string_view text);

    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string uuidString() const;
    std::string description() const { return uuidString(); }

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    std::array<uint8_t, 16> m_bytes {};
};

} // namespace platform::foundation
