// MWX11HotKeyRegistrar: grabs on the root window, one per lock state, and key presses read from the connection.
#include "MWX11HotKeyRegistrar.h"

#include <array>
#include <cstdlib>

#include <xcb/xcb.h>

#include "platform/AppKit/X11Keyboard.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"

namespace {

constexpr uint64_t kShiftFlag = 0x20000;
constexpr uint64_t kControlFlag = 0x40000;
constexpr uint64_t kOptionFlag = 0x80000;
constexpr uint64_t kCommandFlag = 0x100000;

struct ModifierBit {
    uint64_t flag;
    uint16_t x11;
};

// The table is read both ways: x11Modifiers turns flags into a mask, comboOfPress turns a press's
// state back into flags. The lock bits have no row, so a press with Shift and Caps Lock (state
// 0x03) comes back as kShiftFlag alone.
constexpr std::array<ModifierBit, 4> kModifierBits{{
    {kShiftFlag, XCB_MOD_MASK_SHIFT},
    {kControlFlag, XCB_MOD_MASK_CONTROL},
    {kOptionFlag, XCB_MOD_MASK_1},
    {kCommandFlag, XCB_MOD_MASK_4},
}};

// Caps Lock and Num Lock (Mod2 on the usual keymaps) in every combination.
constexpr std::array<uint16_t, 4> kLockStates{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Flags without a row in the table are dropped. Shift with Command, 0x120000, gives 0x01 | 0x40 =
// 0x41.
uint16_t x11Modifiers(uint64_t flags)
{
    uint16_t mask = 0;
    for (const ModifierBit& bit : kModifierBits) {
        if (flags & bit.flag)
            mask |= bit.x11;
    }
    return mask;
}

} // namespace

platform::Result<std::shared_ptr<MWX11HotKeyRegistrar>> MWX11HotKeyRegistrar::open(const std::string& displayName)
{
    // DISPLAY matters only when no name is passed, as xcb_connect reads it for a null name.
    if (displayName.empty() && !std::getenv("DISPLAY"))
        return platform::Error{"MWHotKeyErrorDomain", 1, "no X11 display: DISPLAY is not set"};
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect answers a connection object even on failure, so it has to be disconnected here
    // too or it would leak.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return platform::Error{"MWHotKeyErrorDomain", 2, "the X11 display " + displayName + " cannot be reached"};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the display's default screen; rem reaches 0 when the setup lists fewer screens than
    // that number.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return platform::Error{"MWHotKeyErrorDomain", 3, "the X11 display has no screen " + std::to_string(screenNumber)};
    }
    auto registrar = std::make_shared<MWX11HotKeyRegistrar>(Private{}, connection, screens.data->root);
    std::weak_ptr<MWX11HotKeyRegistrar> weak = registrar;
    // The registrar owns the source, so the handler holds it weakly: a strong capture would be a
    // cycle, and the destructor would not run.
    registrar->m_source = platform::dispatch::Source::createRead(xcb_get_file_descriptor(connection),
        platform::dispatch::Queue::main(), [weak] {
            if (auto live = weak.lock())
                live->readEvents();
        });
    return registrar;
}

MWX11HotKeyRegistrar::MWX11HotKeyRegistrar(Private, xcb_connection_t* connection, uint32_t root)
    : m_connection(connection), m_root(root)
{
}

MWX11HotKeyRegistrar::~MWX11HotKeyRegistrar()
{
    // Cancelled before the disconnect, which closes the descriptor the source watches.
    if (m_source)
        m_source->cancel();
    xcb_disconnect(m_connection);
}

// All or nothing: true means the key is grabbed under all four lock states, false that none of
// these grabs is kept.
bool MWX11HotKeyRegistrar::registerCombo(const MWHotKeyCombo& combo)
{
    std::optional<uint8_t> keycode = platform::appkit::x11KeycodeOfVirtualKey(combo.keyCode());
    if (!keycode)
        return false;
    const uint16_t modifiers = x11Modifiers(combo.modifiers());
    std::vector<xcb_void_cookie_t> grabs;
    // X11 matches a grab's modifiers exactly, hence one grab per lock state: Control alone is
    // grabbed as 0x04, 0x06, 0x14 and 0x16.
    for (uint16_t locks : kLockStates)
        grabs.push_back(xcb_grab_key_checked(m_connection, 1, m_root, modifiers | locks, *keycode, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC));
    bool taken = true;
    // The loop goes on after a refusal, so that each checked request has its error collected and
    // freed.
    for (xcb_void_cookie_t grab : grabs) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, grab)) {
            taken = false;
            std::free(error);
        }
    }
    // Releases the grabs that did succeed; ungrabbing one this client does not hold has no effect.
    if (!taken)
        unregisterCombo(combo);
    return taken;
}

void MWX11HotKeyRegistrar::unregisterCombo(const MWHotKeyCombo& combo)
{
    std::optional<uint8_t> keycode = platform::appkit::x11KeycodeOfVirtualKey(combo.keyCode());
    if (!keycode)
        return;
    const uint16_t modifiers = x11Modifiers(combo.modifiers());
    for (uint16_t locks : kLockStates)
        xcb_ungrab_key(m_connection, *keycode, m_root, modifiers | locks);
    // Ungrabs are only buffered until a flush, and no reply is awaited here that would send them.
    xcb_flush(m_connection);
}

std::optional<MWHotKeyCombo> MWX11HotKeyRegistrar::comboOfPress(uint8_t keycode, uint16_t state)
{
    std::optional<uint16_t> virtualKey;
    // There is no reverse lookup, so each virtual key is tried in turn and the lowest match wins.
    // A key without a position gives an empty optional, which never equals a keycode.
    for (uint16_t code = 0; code <= MWHotKeyCombo::kMaxKeyCode && !virtualKey; ++code) {
        if (platform::appkit::x11KeycodeOfVirtualKey(code) == keycode)
            virtualKey = code;
    }
    if (!virtualKey)
        return std::nullopt;
    uint64_t flags = 0;
    for (const ModifierBit& bit : kModifierBits) {
        if (state & bit.x11)
            flags |= bit.flag;
    }
    return MWHotKeyCombo::initWithKeyCode(*virtualKey, flags);
}

void MWX11HotKeyRegistrar::readEvents()
{
    // Drained until empty: xcb may read several events off the socket at once, and those already
    // queued would not make the descriptor readable again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit of response_type only marks an event as sent by a client; the low seven bits
        // are the type.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            if (std::optional<MWHotKeyCombo> combo = comboOfPress(press->detail, press->state))
                (void)deliverPress(*combo);
        }
        std::free(event);
    }
}

std::optional<std::string> MWInstallSystemHotKeyRegistrar()
{
    auto x11 = MWX11HotKeyRegistrar::open();
    if (!x11)
        return x11.error().message;
    // Reached only with an open connection, so a failure leaves the current registrar in place.
    MWHotKeyRegistrar::setCurrent(*x11);
    return std::nullopt;
}
