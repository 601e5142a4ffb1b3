// MWX11HotKeyRegistrar: system-wide hot keys on an X11 display: each combination grabbed on the root window, and
// its presses handed to the hot key that holds it.
#pragma once

// The contract:
// - open() connects to a display (none: DISPLAY) and fails with the reason
//   when there is none or it cannot be reached.
// - A combination is grabbed with its key's keycode (by key position, as the
//   platform numbers keys) and its modifiers (Shift, Control, Option as Mod1,
//   Command as Mod4), once for each state of Caps Lock and Num Lock, so that
//   those never stop a shortcut; a combination another client has grabbed is
//   refused, and so is a key the display's keyboard has no position for.
// - Presses are read on the main queue from the connection and delivered
//   through MWHotKeyRegistrar::deliverPress; repeats of a held key are
//   presses too, as the system's hot keys repeat.
// Main thread.
//
//     if (auto x11 = MWX11HotKeyRegistrar::open()) MWHotKeyRegistrar::setCurrent(*x11);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWHotKey2.h"
#include "platform/Foundation/Result.h"

struct xcb_connection_t;
namespace platform::dispatch {
class Source;
}

class MWX11HotKeyRegistrar : public MWHotKeyRegistrar {
public:
    [[nodiscard]] static platform::Result<std::shared_ptr<MWX11HotKeyRegistrar>> open(const std::string& displayName = {});
    ~MWX11HotKeyRegistrar() override;

    bool registerCombo(const MWHotKeyCombo& combo) override;
    void unregisterCombo(const MWHotKeyCombo& combo) override;

    // The combination an X11 key press of `keycode` with the modifier `state` stands for, if any.
    static std::optional<MWHotKeyCombo> comboOfPress(uint8_t keycode, uint16_t state);

private:
    struct Private { };

public:
    MWX11HotKeyRegistrar(Private, xcb_connection_t* connection, uint32_t root);

private:
    void readEvents();

    xcb_connection_t* m_connection;
    uint32_t m_root;
    std::shared_ptr<platform::dispatch::Source> m_source;
};

// Installs the X11 registrar when DISPLAY names a display that can be reached;
// otherwise the registrar stays as it is. Answers why not, or nothing.
std::optional<std::string> MWInstallSystemHotKeyRegistrar();
