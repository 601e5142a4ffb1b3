// MenuState: a value a menu view keeps at its place in the component tree, read again by every rebuild that reaches that place.
#pragma once

// Made while a body is evaluated, it takes the next index of the current
// scope and keys its value by the value's type name, the declaring file's
// name and line, the scope's path and that index ("Bool:DeviceMenu.cpp:42:/0/1:0"),
// in the environment's storage, which every copy of the environment shares.
// The first creation at a place stores the initial value; later ones read
// what is stored. Writing an equal value does nothing; a new value is stored
// and the menu asked to rebuild (which it does only while open). Main thread.
//
//     MenuState<bool> expanded(false);            // in a body
//     expanded.setWrappedValue(true);              // stored; an open menu rebuilds

#include <any>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "MenuViewEnvironment.h"
#include "platform/Foundation/Check.h"

// The last component of a path, its extension kept: "DeviceMenu.cpp".
std::string vlFileNameFromPath(std::string_view path);
// A type's name without namespaces or enclosing classes.
std::string unqualifiedTypeName(const std::type_info& type);

// The type name a state's key begins with: the names of the plain types as
// the menus have always written them, an object's own class name.
template<typename T>
std::string menuStateTypeName(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return "Bool";
    else if constexpr (std::is_integral_v<T>)
        return "Int";
    else if constexpr (std::is_floating_point_v<T>)
        return "Double";
    else if constexpr (std::is_same_v<T, std::string>)
        return "String";
    else if constexpr (requires { typename T::element_type; value.get(); }) {
        if constexpr (std::is_polymorphic_v<typename T::element_type>) {
            if (value)
                return unqualifiedTypeName(typeid(*value));
        }
        return unqualifiedTypeName(typeid(typename T::element_type));
    } else if constexpr (std::is_polymorphic_v<T>)
        return unqualifiedTypeName(typeid(value));
    else
        return unqualifiedTypeName(typeid(T));
}

std::string menuStateKey(const std::string& typeName, const char* file, unsigned line,
    const MenuViewEnvironment& environment);

template<typename T>
class MenuState {
public:
    explicit MenuState(T initialValue, platform::SourceLocation where = platform::SourceLocation::current())
        : m_environment(MenuViewEnvironment::current())
        , m_storageKey(menuStateKey(menuStateTypeName(initialValue), where.file, where.line, m_environment))
    {
        ++MenuViewEnvironment::current().componentID;
        m_environment.storage->try_emplace(m_storageKey, std::move(initialValue));
    }

    T wrappedValue() const
    {
        const T* value = std::any_cast<T>(&m_environment.storage->at(m_storageKey));
        platform::check(value != nullptr, "a menu state's key holds a value of another type");
        return *value;
    }
    void setWrappedValue(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (value == wrappedValue())
                return;
        }
        (*m_environment.storage)[m_storageKey] = std::move(value);
        m_environment.rebuild();
    }

    const MenuViewEnvironment& environment() const { return m_environment; }
    const std::string& storageKey() const { return m_storageKey; }

private:
    MenuViewEnvironment m_environment;
    std::string m_storageKey;
};
