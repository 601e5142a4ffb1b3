/*
 * Builds connection errors, owns the send rights behind endpoints and gives typed access to call
 * arguments. The accessors check both index and type, so a handler can read a position that is
 * missing or of another kind and gets an empty result.
 */
#include "platform/XPC/XPCTypes.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Mach/Mach.h"

namespace platform::xpc {

ErrorValue connectionError(int64_t code, const std::string& description)
{
    return ErrorValue(Error {foundation::kCocoaErrorDomain, code, description});
}

Endpoint Endpoint::adopting(mach::PortName sendRight)
{
    Endpoint endpoint;
    if (mach::isValidName(sendRight)) {
        // Made only for a valid name, so an invalid endpoint has no Right and nothing to
        // deallocate.
        auto right = std::make_shared<Right>();
        right->name = sendRight;
        endpoint.m_right = std::move(right);
    }
    return endpoint;
}

Endpoint::Right::~Right()
{
    (void)mach::deallocate(name);
}

Value valueAt(const Arguments& arguments, size_t index)
{
    if (index >= arguments.size())
        return Value();
    const Value* value = std::get_if<Value>(&arguments[index]);
    return value ? *value : Value();
}

Endpoint endpointAt(const Arguments& arguments, size_t index)
{
    if (index >= arguments.size())
        return Endpoint();
    const Endpoint* endpoint = std::get_if<Endpoint>(&arguments[index]);
    return endpoint ? *endpoint : Endpoint();
}

const CodedObject* codedObjectAt(const Arguments& arguments, size_t index)
{
    return index < arguments.size() ? std::get_if<CodedObject>(&arguments[index]) : nullptr;
}

std::vector<Endpoint> endpointsOf(const Arguments& arguments)
{
    std::vector<Endpoint> endpoints;
    // The order must match the one in which makeEnvelope() numbers ports: an endpoint A, a value,
    // then an object holding B and C give A, B, C.
    for (const Argument& argument : arguments) {
        if (const Endpoint* endpoint = std::get_if<Endpoint>(&argument))
            endpoints.push_back(*endpoint);
        else if (const CodedObject* object = std::get_if<CodedObject>(&argument))
            endpoints.insert(endpoints.end(), object->endpoints.begin(), object->endpoints.end());
    }
    return endpoints;
}

} // namespace platform::xpc
