// TNAudioMediaKeyEvent: what the key taps read of a flattened event, and the login-window tap's de-duplication.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The two words of a flattened system-defined event that tell a media key:
// the 20 bytes at length − 68 hold the subtype (bytes 0–3) and data1 (bytes
// 8–11), both big-endian. Nothing for data shorter than 68 bytes. The bytes
// come from the window server, so nothing else of them is trusted.
struct TNAudioFlattenedEventWords {
    uint32_t subtype = 0;
    uint32_t data1 = 0;
    bool operator==(const TNAudioFlattenedEventWords&) const = default;
};
inline constexpr size_t TNAudioFlattenedEventMinimumLength = 68;
std::optional<TNAudioFlattenedEventWords> TNAudioReadFlattenedEvent(std::span<const uint8_t> data);

// An auxiliary control button (subtype 8) from its data1 word.
struct TNAudioAuxiliaryKey {
    int32_t keyCode = 0;     // data1 >> 16
    int32_t keyFlags = 0;    // data1 & 0xFFFF
    bool down = false;       // (keyFlags & 0xFF00) == 0x0A00
    bool repeat = false;     // keyFlags & 1
    bool operator==(const TNAudioAuxiliaryKey&) const = default;
};
TNAudioAuxiliaryKey TNAudioDecodeAuxiliaryKey(uint32_t data1);

// The login-window tap sees a press the HID tap may have seen too: its first
// down is handled, a second down before the up is not, and the up that ends a
// handled down is swallowed unhandled. Repeats are always handled. Returns
// whether to hand the key to the delegate; the event is swallowed either way.
bool TNAudioLoginWindowShouldHandle(bool down, bool repeat, bool& gotKeyDown);
