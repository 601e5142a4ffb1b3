// platform::graphics::testing::XvfbServer: a private virtual X11 server that a test starts for itself and stops when it ends.
#pragma once

// start() runs Xvfb on a display number the server picks itself (so tests
// running at once never collide) and returns once it accepts connections;
// without an Xvfb on PATH it answers an error that says so, for the test to
// skip with. The server is stopped and reaped when the object goes away.
//
//     auto server = XvfbServer::start();
//     if (!server) GTEST_SKIP() << server.error().message;
//     auto window = X11Window::open((*server)->displayName(), 352, 149, "banner");

#include <memory>
#include <string>

#include <sys/types.h>

#include "platform/Foundation/Result.h"

namespace platform::graphics::testing {

class XvfbServer {
public:
    [[nodiscard]] static Result<std::unique_ptr<XvfbServer>> start(int width = 1024, int height = 768);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for X11Window::open().
    const std::string& displayName() const { return m_displayName; }

private:
    XvfbServer(pid_t pid, std::string displayName) : m_pid(pid), m_displayName(std::move(displayName)) { }
    pid_t m_pid;
    std::string m_displayName;
};

} // namespace platform::graphics::testing
