// TNAudioMediaKeyEvent: the flattened words, the key's data1 and the de-duplication table.
#include "TNAudioMediaKeyEvent.h"

namespace {

// Reads exactly four bytes without a bounds check, so callers pass full subspans. Each byte is
// widened before its shift, as a byte of 0x80 or more would overflow an int at 24 bits.
uint32_t readBigEndian32(std::span<const uint8_t> bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

} // namespace

std::optional<TNAudioFlattenedEventWords> TNAudioReadFlattenedEvent(std::span<const uint8_t> data)
{
    if (data.size() < TNAudioFlattenedEventMinimumLength)
        return std::nullopt;
    // Counted from the end: 100 bytes of data give offset 32, so the subtype sits at 32–35 and
    // data1 at 40–43.
    const auto words = data.subspan(data.size() - TNAudioFlattenedEventMinimumLength, 20);
    return TNAudioFlattenedEventWords{.subtype = readBigEndian32(words.subspan(0, 4)), .data1 = readBigEndian32(words.subspan(8, 4))};
}

TNAudioAuxiliaryKey TNAudioDecodeAuxiliaryKey(uint32_t data1)
{
    // For example 0x00070A01 gives key 7 with flags 0x0A01: down and repeating.
    const int32_t keyFlags = static_cast<int32_t>(data1 & 0xFFFF);
    return TNAudioAuxiliaryKey{
        .keyCode = static_cast<int32_t>(data1 >> 16),
        .keyFlags = keyFlags,
        .down = (keyFlags & 0xFF00) == 0x0A00,
        .repeat = (keyFlags & 1) != 0,
    };
}

bool TNAudioLoginWindowShouldHandle(bool down, bool repeat, bool& gotKeyDown)
{
    // A repeat that is down also marks the key as held, so its later up goes unhandled.
    if (repeat) {
        if (down)
            gotKeyDown = true;
        return true;
    }
    if (down) {
        if (gotKeyDown)
            return false;
        gotKeyDown = true;
        return true;
    }
    if (gotKeyDown) {
        gotKeyDown = false;
        return false;
    }
    return true;
}
