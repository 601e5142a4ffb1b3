// platform::appkit::X11Keyboard: the display's keyboard through xkbcommon: X11 keycodes as the platform's key codes,
// characters and modifier flags, with the keymap and the modifier state followed as the server changes them.
#pragma once

// read() (again on every keymap change) asks the server to tell of keymap and
// state changes and to report held keys as presses without releases, so that
// key() knows a repeat. Main thread.
//
//     X11Keyboard keyboard;
//     keyboard.read(connection);
//     if (auto key = keyboard.key(keycode, true)) post(key->characters);

#include "platform/AppKit/Event.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::appkit {

// The X11 keycode of the key at the position of the platform's virtual key
// code `virtualKey`, as the evdev keymaps of X11 servers number them; none for
// a code no key position has.
std::optional<uint8_t> x11KeycodeOfVirtualKey(uint16_t virtualKey);

class X11Keyboard {
public:
    X11Keyboard() = default;
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Reads the core keyboard's keymap and state; nothing changes where the server has no XKB.
    void read(xcb_connection_t* connection);
    // The first event code of XKB on the server (0 where it has none).
    uint8_t eventBase() const { return m_eventBase; }
    // An XKB event: the state follows, a new keymap is read.
    void handleEvent(xcb_connection_t* connection, const void* event);

    struct Key {
        uint16_t code = 0xFFFF;   // the platform's virtual key code; 0xFFFF for a key it has none for
        std::string characters;
        std::string charactersIgnoringModifiers;
        EventModifierFlags flags = 0;
        bool modifier = false;   // a Shift, Control, Option, Command or Caps Lock key
        bool repeat = false;     // a press of a key held down
    };
    // A press or release of `keycode`, the state updated; nothing before a keymap was read.
    std::optional<Key> key(uint8_t keycode, bool down);

private:
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    int32_t m_deviceId = -1;
    uint8_t m_eventBase = 0;
    std::bitset<256> m_keysDown;   // by X11 keycode
};

} // namespace platform::appkit
