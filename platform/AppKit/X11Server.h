// platform::appkit::X11Server: the connection to an X11 display and what it offers every window made on it: the
// root, the visuals (a 32-bit one where a compositor runs), the graphics contexts, MIT-SHM, XInput 2.1, and the atoms used.
#pragma once

// connect() refuses a display without a 24-bit screen of little-endian
// pixels, as windows upload cairo's pixels as they stand. The connection
// stays open until disconnect(). Main thread.

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include <cstdint>
#include <map>
#include <string>

struct xcb_connection_t;

namespace platform::appkit {

struct X11Server {
    // Connects to `name` and reads what it offers.
    [[nodiscard]] static Result<X11Server> connect(const std::string& name);
    void disconnect();

    xcb_connection_t* connection = nullptr;
    uint32_t root = 0;
    uint32_t visual = 0;
    uint32_t gc = 0;
    uint32_t argbVisual = 0;     // where a compositor runs
    uint32_t argbColormap = 0;
    uint32_t argbGC = 0;         // made with the first window of the 32-bit visual
    bool sharedMemory = false;
    uint8_t randrEvent = 0;      // RandR's first event code; 0 where it has none
    uint8_t xinputOpcode = 0;    // XInput's major opcode (its events are generic ones); 0 where it has no 2.1
    CGFloat scale = 1;           // the backing scale the desktop asks for
    std::map<std::string, uint32_t> atoms;

    uint32_t atom(const std::string& name) const;
};

Error x11DisplayError(std::string message);

} // namespace platform::appkit
