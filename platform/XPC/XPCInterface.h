// XPCInterface: the methods of a protocol and the classes each argument of a call and of its reply may have.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::xpc {

// Allowed classes are those of foundation::KeyedUnarchiver ("NSString",
// "NSDictionary", …, "NSObject" for any) and kEndpointClass; nil passes every
// list. The receiving side checks what arrives against them, so a peer cannot
// slip in a class the interface does not name.
class Interface {
public:
    using ClassList = std::vector<std::string>;

    struct Method {
        std::vector<ClassList> arguments;
        // The reply block's arguments; none for a method without reply.
        std::optional<std::vector<ClassList>> reply;
    };

    explicit Interface(std::string protocolName = {}) : m_name(std::move(protocolName)) { }

    Interface& addMethod(std::string selector, std::vector<ClassList> arguments,
        std::optional<std::vector<ClassList>> reply = std::nullopt);

    const std::string& protocolName() const { return m_name; }
    // Null for a selector the protocol does not have.
    const Method* method(const std::string& selector) const;

private:
    std::string m_name;
    std::map<std::string, Method> m_methods;
};

} // namespace platform::xpc
