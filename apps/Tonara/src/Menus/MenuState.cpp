// MenuState: the parts of a state's key.
#include "MenuState.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

// Builds the text key that lets a menu state find its stored value again on a later rebuild. The
// key joins type name, file name, line, scope path and index, so changing any of them leads to a
// different stored value.
std::string vlFileNameFromPath(std::string_view path)
{
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string unqualifiedTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangled buffer comes from malloc, hence free as its deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Template arguments are part of the name; only the qualification before them goes.
    size_t arguments = name.find('<');
    // The search runs backwards from the first "<", so "a::Box<b::C>" gives "Box<b::C>" and not
    // "C>". Without a "<" the whole name is searched.
    size_t qualified = name.rfind("::", arguments);
    return qualified == std::string::npos ? name : name.substr(qualified + 2);
}

std::string menuStateKey(const std::string& typeName, const char* file, unsigned line,
    const MenuViewEnvironment& environment)
{
    return typeName + ":" + vlFileNameFromPath(file) + ":" + std::to_string(line) + ":" + environment.scopePath + ":"
        + std::to_string(environment.componentID);
}
