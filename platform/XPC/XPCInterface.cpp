/*
 * Keeps the methods of an interface in a map keyed by selector. Adding a selector again replaces
 * its earlier entry, and a lookup never inserts one.
 */
#include "platform/XPC/XPCInterface.h"

namespace platform::xpc {

Interface& Interface::addMethod(
    std::string selector, std::vector<ClassList> arguments, std::optional<std::vector<ClassList>> reply)
{
    m_methods[std::move(selector)] = Method {std::move(arguments), std::move(reply)};
    return *this;
}

const Interface::Method* Interface::method(const std::string& selector) const
{
    auto found = m_methods.find(selector);
    return found == m_methods.end() ? nullptr : &found->second;
}

} // namespace platform::xpc
