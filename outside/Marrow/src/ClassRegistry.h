// ClassRegistry: the framework's classes as a process finds them by name at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrow {

// Code that must run with or without the framework (the HDX library's debug
// logger) looks its classes up by name instead of assuming them, and
// registers its subclasses here. The framework's own classes ("MWDebugger")
// are present while the framework is loaded, which a linked process always
// is; tests unload it to see how callers cope without it. Any thread.
class ClassRegistry {
public:
    // True when a class of that name is present: the framework's own while
    // it is loaded, and the subclasses registered on them.
    static bool lookUpClass(std::string_view name);
    // The superclass a registered class was made with, or nothing.
    static std::optional<std::string> superclassName(std::string_view name);

    // Registers `name` as a subclass of the present class `superclass`. True
    // when it is registered on return: newly, or already under that same
    // superclass. False when the superclass is absent or the name is taken
    // by another class.
    static bool registerSubclass(std::string_view name, std::string_view superclass);

    // Loads or unloads the framework's classes; subclasses registered on them
    // are absent while it is unloaded. For tests.
    static void setFrameworkLoaded(bool loaded);
};

} // namespace marrow
