// platform::appintents::EntityIdentifierConversion: how an entity's identifier becomes the string a saved shortcut keeps, and back.
#pragma once

// Each identifier type specialises EntityIdentifierConversion with
//     static std::string string(const ID&);                       // entityIdentifierString
//     static std::optional<ID> identifier(std::string_view text);  // entityIdentifier(for:)
// Both are called on the stand-in's own threads, never on the main thread,
// and must be safe from several threads at once. Plain strings are their
// own string form.
//
//     std::string saved = entityIdentifierString(id);
//     std::optional<DeviceAppEntityID> back = entityIdentifier<DeviceAppEntityID>(saved);

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace platform::appintents {

template<typename ID>
struct EntityIdentifierConversion;

template<>
struct EntityIdentifierConversion<std::string> {
    static std::string string(const std::string& id) { return id; }
    static std::optional<std::string> identifier(std::string_view text) { return std::string(text); }
};

template<typename ID>
concept EntityIdentifierConvertible = requires(const ID& id, std::string_view text) {
    { EntityIdentifierConversion<ID>::string(id) } -> std::convertible_to<std::string>;
    { EntityIdentifierConversion<ID>::identifier(text) } -> std::same_as<std::optional<ID>>;
};

template<EntityIdentifierConvertible ID>
std::string entityIdentifierString(const ID& id)
{
    return EntityIdentifierConversion<ID>::string(id);
}

template<EntityIdentifierConvertible ID>
std::optional<ID> entityIdentifier(std::string_view text)
{
    return EntityIdentifierConversion<ID>::identifier(text);
}

} // namespace platform::appintents
