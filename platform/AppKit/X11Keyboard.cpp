// platform::appkit::X11Keyboard: keys by their position as the platform's key codes, characters from the keymap
// (the platform's own for keys that type none), and modifier flags from the XKB state.
#include "platform/AppKit/X11Keyboard.h"

#include <xcb/xcb.h>
// The XKB header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <map>

namespace platform::appkit {

namespace {

// The keyboard's keys by position (evdev numbers, X11 keycodes less 8) as the platform's virtual key codes.
const std::map<int, uint16_t>& virtualKeysByPosition()
{
    // Built on the first call and shared by both directions of lookup. A position missing here,
    // such as 55, has no virtual key code.
    static const std::map<int, uint16_t> byPosition = {
        {1, 0x35}, {2, 0x12}, {3, 0x13}, {4, 0x14}, {5, 0x15}, {6, 0x17}, {7, 0x16}, {8, 0x1A}, {9, 0x1C},
        {10, 0x19}, {11, 0x1D}, {12, 0x1B}, {13, 0x18}, {14, 0x33}, {15, 0x30}, {16, 0x0C}, {17, 0x0D},
        {18, 0x0E}, {19, 0x0F}, {20, 0x11}, {21, 0x10}, {22, 0x20}, {23, 0x22}, {24, 0x1F}, {25, 0x23},
        {26, 0x21}, {27, 0x1E}, {28, 0x24}, {29, 0x3B}, {30, 0x00}, {31, 0x01}, {32, 0x02}, {33, 0x03},
        {34, 0x05}, {35, 0x04}, {36, 0x26}, {37, 0x28}, {38, 0x25}, {39, 0x29}, {40, 0x27}, {41, 0x32},
        {42, 0x38}, {43, 0x2A}, {44, 0x06}, {45, 0x07}, {46, 0x08}, {47, 0x09}, {48, 0x0B}, {49, 0x2D},
        {50, 0x2E}, {51, 0x2B}, {52, 0x2F}, {53, 0x2C}, {54, 0x3C}, {56, 0x3A}, {57, 0x31}, {58, 0x39},
        {96, 0x4C}, {97, 0x3E}, {100, 0x3D}, {102, 0x73}, {103, 0x7E}, {104, 0x74}, {105, 0x7B}, {106, 0x7C},
        {107, 0x77}, {108, 0x7D}, {109, 0x79}, {111, 0x75}, {125, 0x37}, {126, 0x36},
    };
    return byPosition;
}

std::optional<uint16_t> virtualKeyOf(uint8_t keycode)
{
    const std::map<int, uint16_t>& byPosition = virtualKeysByPosition();
    // Keycode 38 is position 30 and gives 0x00. Subtracting as int lets a keycode below 8 go
    // negative and simply not be found.
    const auto found = byPosition.find(int(keycode) - 8);
    if (found == byPosition.end())
        return std::nullopt;
    return found->second;
}

bool isModifierKey(uint16_t code)
{
    // The bare codes are the right-hand Shift, Option, Control and Command, which the table puts
    // at positions 54, 100, 97 and 126.
    return code == kVK_Shift || code == kVK_Control || code == kVK_Option || code == kVK_Command || code == kVK_CapsLock
        || code == 0x3C || code == 0x3D || code == 0x3E || code == 0x36;
}

// Encodes in one to three bytes, so `codePoint` must be below 0x10000. 0xF700, for instance,
// becomes EF 9C 80.
std::string utf8Of(uint32_t codePoint)
{
    std::string text;
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else if (codePoint < 0x800) {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    } else {
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
    return text;
}

// The characters the platform gives keys that type none of their own: its function-key characters and Delete.
std::optional<std::string> platformCharactersOf(xkb_keysym_t symbol)
{
    // A symbol not listed here gives none, which sends key() to the keymap for its text.
    switch (symbol) {
    case XKB_KEY_Up: return utf8Of(0xF700);
    case XKB_KEY_Down: return utf8Of(0xF701);
    case XKB_KEY_Left: return utf8Of(0xF702);
    case XKB_KEY_Right: return utf8Of(0xF703);
    case XKB_KEY_Delete: return utf8Of(0xF728);
    case XKB_KEY_Home: return utf8Of(0xF729);
    case XKB_KEY_End: return utf8Of(0xF72B);
    case XKB_KEY_Page_Up: return utf8Of(0xF72C);
    case XKB_KEY_Page_Down: return utf8Of(0xF72D);
    case XKB_KEY_BackSpace: return std::string("\x7f");
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return std::string("\r");
    default: return std::nullopt;
    }
}

} // namespace

std::optional<uint8_t> x11KeycodeOfVirtualKey(uint16_t virtualKey)
{
    // The table is keyed by position, so a code is found by scanning it: 0x7E is at position 103,
    // hence keycode 111. The highest position, 126, gives 134, which still fits the uint8_t.
    for (const auto& [position, code] : virtualKeysByPosition()) {
        if (code == virtualKey)
            return uint8_t(position + 8);
    }
    return std::nullopt;
}

X11Keyboard::~X11Keyboard()
{
    // Each of the three is a counted reference held by this object, and stays null until a read()
    // has obtained it.
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

void X11Keyboard::read(xcb_connection_t* connection)
{
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_eventBase, nullptr))
        return;
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The id is -1 when the device cannot be found, and then no keymap is asked for.
    m_deviceId = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap* keymap = m_deviceId >= 0
        ? xkb_x11_keymap_new_from_device(m_context, connection, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS)
        : nullptr;
    // The old keymap and state are let go only once a new keymap exists, so after a failed reread
    // key() goes on with the previous ones.
    if (!keymap)
        return;
    // Made from the device rather than empty, so modifiers already held and the layout in use
    // count from the first key.
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, m_deviceId);
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
    // Keymap changes (a layout switched) and state changes (modifiers latched elsewhere) are followed.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    xcb_xkb_select_events(connection, uint16_t(m_deviceId), events, 0, events, 0xff, 0xff, nullptr);
    // A key held sends presses without releases between them, so a repeat is known as one.
    const uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // Without this the server sends a release before every repeated press, which would clear the
    // key's bit in m_keysDown, and key() would take each repeat for a new press. The reply is
    // waited for only to be freed.
    std::free(xcb_xkb_per_client_flags_reply(connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0), nullptr));
}

void X11Keyboard::handleEvent(xcb_connection_t* connection, const void* event)
{
    // All XKB events arrive under one event code and have xkbType at the same place, so this cast
    // serves to read the type before it is known which event it is.
    const auto* xkb = static_cast<const xcb_xkb_state_notify_event_t*>(event);
    // The server's masks replace the modifiers and layout group as a whole. Before a keymap was
    // read there is no state to update, and the event is dropped.
    if (xkb->xkbType == XCB_XKB_STATE_NOTIFY && m_state)
        xkb_state_update_mask(m_state, xkb->baseMods, xkb->latchedMods, xkb->lockedMods, uint32_t(xkb->baseGroup),
            uint32_t(xkb->latchedGroup), xkb->lockedGroup);
    else if (xkb->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb->xkbType == XCB_XKB_MAP_NOTIFY)
        read(connection);
}

std::optional<X11Keyboard::Key> X11Keyboard::key(uint8_t keycode, bool down)
{
    if (!m_state)
        return std::nullopt;
    Key key;
    // Symbol and characters are read before the state takes in this key, the flags after it. A
    // press of Shift therefore already carries the Shift flag, and its release no longer does.
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(m_state, keycode);
    // 0 cannot mark a missing code, as it is the real code of position 30.
    key.code = virtualKeyOf(keycode).value_or(0xFFFF);
    if (auto special = platformCharactersOf(symbol)) {
        key.characters = key.charactersIgnoringModifiers = *special;
    } else {
        char buffer[64];
        // Control is applied to this text: with Control held, a C key gives the character 0x03
        // here and "c" below. A key that types nothing leaves the string empty.
        if (xkb_state_key_get_utf8(m_state, keycode, buffer, sizeof buffer) > 0)
            key.characters = buffer;
        const xkb_keysym_t* plain = nullptr;
        const xkb_layout_index_t layout = xkb_state_key_get_layout(m_state, keycode);
        // Level 0 of the layout in use is the key without any modifier, Shift included: Shift with
        // an A key gives "A" above and "a" here.
        if (xkb_keymap_key_get_syms_by_level(m_keymap, keycode, layout, 0, &plain) > 0
            && xkb_keysym_to_utf8(plain[0], buffer, sizeof buffer) > 0)
            key.charactersIgnoringModifiers = buffer;
    }
    key.modifier = isModifierKey(key.code);
    // The bit must be tested before it is set. Press, press, release gives false, true, false.
    key.repeat = down && m_keysDown.test(keycode);
    m_keysDown.set(keycode, down);
    // xkbcommon counts the presses of a modifier key, so passing on repeats would leave the
    // modifier active after the single release.
    if (!key.repeat)
        xkb_state_update_key(m_state, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    struct Modifier {
        const char* name;
        EventModifierFlags flag;
    };
    for (const Modifier& modifier : {Modifier {XKB_MOD_NAME_SHIFT, kEventModifierFlagShift}, Modifier {XKB_MOD_NAME_CAPS, kEventModifierFlagCapsLock},
             Modifier {XKB_MOD_NAME_CTRL, kEventModifierFlagControl}, Modifier {XKB_MOD_NAME_ALT, kEventModifierFlagOption},
             Modifier {XKB_MOD_NAME_LOGO, kEventModifierFlagCommand}}) {
        // The result is negative for a modifier the keymap does not name, hence the comparison
        // with 0.
        if (xkb_state_mod_name_is_active(m_state, modifier.name, XKB_STATE_MODS_EFFECTIVE) > 0)
            key.flags |= modifier.flag;
    }
    // The arrow keys carry these two flags even with no modifier held.
    const uint16_t code = key.code;
    if (code == 0x7E || code == 0x7D || code == 0x7B || code == 0x7C)
        key.flags |= kEventModifierFlagNumericPad | kEventModifierFlagFunction;
    return key;
}

} // namespace platform::appkit
