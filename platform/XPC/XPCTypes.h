// XPCTypes: endpoints, call arguments, handlers and the connection errors of the XPC stand-in.
#pragma once

#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/MachTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::xpc {

using foundation::ErrorValue;
using foundation::Value;

// The platform's codes, so that callers that branch on them keep working.
inline constexpr int64_t kXPCConnectionInterrupted = 4097;
inline constexpr int64_t kXPCConnectionInvalid = 4099;
inline constexpr int64_t kXPCConnectionReplyInvalid = 4101;

// The class name an interface lists where an argument may be an endpoint.
inline constexpr const char* kEndpointClass = "NSXPCListenerEndpoint";

ErrorValue connectionError(int64_t code, const std::string& description);

// The address of a listener: a send right to its port. Copies share the one
// right, released with the last copy. An endpoint travels in a message as a
// port descriptor, so it reaches other processes.
class Endpoint {
public:
    Endpoint() = default;
    // Takes over one user reference of the send right `sendRight`.
    static Endpoint adopting(mach::PortName sendRight);

    mach::PortName port() const { return m_right ? m_right->name : mach::MACH_PORT_NULL; }
    bool isValid() const { return mach::isValidName(port()); }

private:
    struct Right {
        mach::PortName name = mach::MACH_PORT_NULL;
        ~Right();
    };
    std::shared_ptr<const Right> m_right;
};

// An object of a secure-coded class of the caller's own: its class name, its
// fields as a value of property-list classes (URLs too), and the endpoints
// it holds, which travel as port descriptors beside it. An interface admits
// it where the argument's class list names its class; what its fields mean
// is the class's own decoder's to check.
struct CodedObject {
    std::string className;
    Value fields;
    std::vector<Endpoint> endpoints;
};

// One argument of a call or of its reply: a value of the keyed archiver's
// classes (null stands for nil and passes every allow-list), an endpoint, or
// a coded object.
using Argument = std::variant<Value, Endpoint, CodedObject>;
using Arguments = std::vector<Argument>;

// The value of an argument, null when it is an endpoint or missing.
Value valueAt(const Arguments& arguments, size_t index);
// The endpoint of an argument, invalid when it is a value or missing.
Endpoint endpointAt(const Arguments& arguments, size_t index);
// The coded object of an argument, null when it is none.
const CodedObject* codedObjectAt(const Arguments& arguments, size_t index);
// Every endpoint the arguments carry, in the order a message lists their ports.
std::vector<Endpoint> endpointsOf(const Arguments& arguments);

// A reply block. The one a method handler is given answers at most once:
// later calls are ignored.
using ReplyHandler = std::function<void(Arguments)>;
using ErrorHandler = std::function<void(const ErrorValue&)>;
// An exported method: its arguments, and its reply block when it has one
// (empty for a method without reply).
using MethodHandler = std::function<void(Arguments, ReplyHandler)>;

// The peer process of a connection, from the credentials of the socket that
// carries its port (this process's for a peer in the same process).
struct PeerCredentials {
    int32_t pid = 0;
    uint32_t uid = 0;
};

} // namespace platform::xpc
