// HDXUTF8: checking UTF-8 text and counting it in UTF-16 units.
#pragma once

#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF).
bool HDXIsValidUTF8(std::string_view text);

// `text` in UTF-16; an ill-formed sequence becomes one U+FFFD per bad byte.
std::u16string HDXUTF16FromUTF8(std::string_view text);
