// VLAURemoteViewInterface: the two protocols of a remote-view connection, the classes each argument admits, and the
// check of what arrives.
#pragma once

#include "VLAURemoteViewCoding.h"

#include "platform/XPC/XPCInterface.h"
#include "platform/XPC/XPCTypes.h"

#include <optional>
#include <string>
#include <vector>

// What one argument of a message (or of its reply) is.
struct VLAURemoteViewArgumentType {
    enum class Kind { Object, Integer, Unsigned, Bool, Double, Point, Size, Rect, EdgeInsets, Endpoint, Fence };
    Kind kind = Kind::Object;
    VLAURemoteViewClassSet classes; // Objects only: the classes it may be (nil always passes).
};

// One message: its arguments, and its reply block's arguments when it has one.
// No message is one-way: a message with a reply gets exactly one.
struct VLAURemoteViewMethod {
    std::string selector;
    std::vector<VLAURemoteViewArgumentType> arguments;
    std::optional<std::vector<VLAURemoteViewArgumentType>> reply;
};

// A protocol in declaration order. Any thread; immutable once made.
class VLAURemoteViewProtocol {
public:
    VLAURemoteViewProtocol(std::string name, std::vector<VLAURemoteViewMethod> methods);

    const std::string& name() const { return m_name; }
    const std::vector<VLAURemoteViewMethod>& methods() const { return m_methods; }
    // Null for a selector the protocol lacks.
    const VLAURemoteViewMethod* method(std::string_view selector) const;

    // The transport's interface: objects of our classes travel as
    // dictionaries of property-list values, geometry as arrays of numbers,
    // endpoints and fences as send rights.
    const platform::xpc::Interface& interface() const { return m_interface; }

    // The secure check of a message's arguments or of its reply's, after the
    // transport's own: every scalar of its kind, geometry of its shape,
    // every object of its classes. An error says which argument failed.
    [[nodiscard]] platform::Result<void> checkArguments(std::string_view selector,
        const platform::xpc::Arguments& arguments) const;
    [[nodiscard]] platform::Result<void> checkReply(std::string_view selector,
        const platform::xpc::Arguments& arguments) const;

private:
    std::string m_name;
    std::vector<VLAURemoteViewMethod> m_methods;
    platform::xpc::Interface m_interface;
};

// Each answer is built once and is the same object for the life of the process. Any thread.
class VLAURemoteViewInterface {
public:
    // The fifteen classes of the remote view: its three wire classes, the
    // window association, NSColor, NSAppearance and the property-list classes
    // with NSValue.
    static const VLAURemoteViewClassSet& allowedClasses();
    // Host to service: VLAURemoteViewServiceProtocol, 26 messages.
    static const VLAURemoteViewProtocol& serviceProtocol();
    // Service to host: VLAURemoteViewHostProtocol, 23 messages.
    static const VLAURemoteViewProtocol& hostProtocol();
    static const platform::xpc::Interface& serviceInterface() { return serviceProtocol().interface(); }
    static const platform::xpc::Interface& hostInterface() { return hostProtocol().interface(); }

    // Whether the platform's fence class exists (decided on first use): only
    // then do fence arguments carry a send right; without it they pass nil only.
    static bool fencesAvailable();
};

// The platform's class that wraps a fence's send right inside messages.
inline constexpr const char* VLAURemoteViewFenceClassName = "NSVB_ViewServiceXPCMachSendRight";
