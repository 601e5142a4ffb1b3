// platform::foundation::Hex: bytes as hexadecimal text, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

enum class HexCase {
    Upper,
    Lower,
};

class Hex {
public:
    // Two digits per byte, high nibble first.
    static std::string encode(std::span<const uint8_t> bytes, HexCase letterCase = HexCase::Upper);
    // An even number of digits of either case, nothing else; otherwise nothing.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text);
};

} // namespace platform::foundation
