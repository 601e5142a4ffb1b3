// HDXLEB128: the variable-length integers of the store archive, unsigned and signed.
#pragma once

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <span>
#include <vector>

// The longest form a reader accepts: enough for any 64-bit value.
inline constexpr size_t HDXLEB128MaxBytes = 10;

// Appends `value` in its shortest form: 7 bits a byte, least significant group
// first, the high bit set on every byte but the last.
void HDXAppendULEB128(std::vector<uint8_t>& output, uint64_t value);

// Appends `value` in two's complement, stopping at the first byte after which
// the rest is all sign (0 with bit 6 clear, or -1 with bit 6 set).
void HDXAppendSLEB128(std::vector<uint8_t>& output, int64_t value);

// Reads one value from the front of `input` and moves `input` past it. Fails,
// leaving `input` as it was, when the input ends inside the value or the value
// has a continuation bit on its 10th byte. Bits beyond 64 are dropped.
[[nodiscard]] platform::Result<uint64_t> HDXReadULEB128(std::span<const uint8_t>& input);

// As HDXReadULEB128(), sign-extended from bit 6 of the last byte.
[[nodiscard]] platform::Result<int64_t> HDXReadSLEB128(std::span<const uint8_t>& input);
