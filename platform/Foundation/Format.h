// platform::foundation::format: printf-style format texts with %@ for an object's description.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace platform::foundation {

// Something with a description: a member `description()` returning a string.
template<typename T>
concept Describable = requires(const T& value) {
    { value.description() } -> std::convertible_to<std::string>;
};

// One argument of a format text, captured by value. Integers keep their
// signedness so that the conversion's length modifier truncates them the way
// printf would; %@ arguments are described eagerly, when the argument is made.
class FormatArgument {
public:
    using Storage = std::variant<int64_t, uint64_t, double, const void*, std::string>;

    template<std::signed_integral T>
    FormatArgument(T value) : m_storage(static_cast<int64_t>(value)) { }
    template<std::unsigned_integral T>
    FormatArgument(T value) : m_storage(static_cast<uint64_t>(value)) { }
    FormatArgument(bool value) : m_storage(static_cast<int64_t>(value)) { }
    FormatArgument(char value) : m_storage(static_cast<int64_t>(value)) { }
    template<typename T>
        requires std::is_enum_v<T>
    FormatArgument(T value) : m_storage(static_cast<int64_t>(value)) { }
    FormatArgument(float value) : m_storage(static_cast<double>(value)) { }
    FormatArgument(double value) : m_storage(value) { }
    FormatArgument(long double value) : m_storage(static_cast<double>(value)) { }
    FormatArgument(const char* text) : m_storage(std::string(text ? text : "(null)")) { }
    FormatArgument(std::string text) : m_storage(std::move(text)) { }
    FormatArgument(std::string_view text) : m_storage(std::string(text)) { }
    FormatArgument(std::nullptr_t) : m_storage(static_cast<const void*>(nullptr)) { }

    template<Describable T>
    FormatArgument(const T& object) : m_storage(std::string(object.description())) { }
    // A pointer to an object describes the object, or "(null)" for none.
    template<Describable T>
    FormatArgument(const std::shared_ptr<T>& object)
        : m_storage(object ? std::string(object->description()) : std::string("(null)")) { }
    template<Describable T>
    FormatArgument(const T* object)
        : m_storage(object ? std::string(object->description()) : std::string("(null)")) { }
    template<typename T>
        requires(!Describable<T> && !std::is_same_v<std::remove_cv_t<T>, char>)
    FormatArgument(const T* pointer) : m_storage(static_cast<const void*>(pointer)) { }

    const Storage& storage() const { return m_storage; }

private:
    Storage m_storage;
};

// Formats `format` with `arguments`. Conversions: the printf set (flags,
// width and precision with '*', length modifiers hh h l ll q z t j L) and %@,
// which writes a string argument or an object's description. A missing
// argument writes nothing for its conversion; a mismatched one is converted
// (a number for %@ prints as %@ would print a number).
std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments);

template<typename... Args>
std::string format(std::string_view formatText, const Args&... arguments)
{
    const FormatArgument converted[] = {FormatArgument(arguments)..., FormatArgument(0)};
    return formatArguments(formatText, std::span<const FormatArgument>(converted, sizeof...(Args)));
}

} // namespace platform::foundation
