// platform::foundation::Base64: strict base64 text of bytes, standard or URL-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

enum class Base64Alphabet {
    Standard,  // "+" and "/"
    URLSafe,   // "-" and "_"
};

enum class Base64Padding {
    Padded,
    Unpadded,
};

class Base64 {
public:
    static std::string encode(std::span<const uint8_t> bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
        Base64Padding padding = Base64Padding::Padded);

    // Strict: only the alphabet's characters (no white space), padding either
    // absent or complete and only at the end, and no set bits beyond the last
    // byte. Anything else gives nothing.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text,
        Base64Alphabet alphabet = Base64Alphabet::Standard);
};

} // namespace platform::foundation
