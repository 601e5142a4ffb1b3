// UserDefaultIdentifierForms: how sets of identifiers and identifier-to-date maps are kept in user defaults.
#pragma once

// For an identifier type with stable texts (its raw values): a set is an
// array of raw values, a map to dates a dictionary from raw value to date.
// Reading skips what names no identifier, and for maps what is no date, so an
// identifier a later release adds, or a hand-edited entry, does not wipe the
// rest. An identifier type joins by specialising UserDefaultRawValues.

#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "UserDefault.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

// static std::string_view rawValue(Id); static std::optional<Id> fromRawValue(std::string_view);
template<typename Id>
struct UserDefaultRawValues;

template<typename Id>
concept UserDefaultIdentifier = requires(Id id, std::string_view text) {
    { UserDefaultRawValues<Id>::rawValue(id) } -> std::convertible_to<std::string_view>;
    { UserDefaultRawValues<Id>::fromRawValue(text) } -> std::same_as<std::optional<Id>>;
};

template<UserDefaultIdentifier Id>
struct UserDefaultStoredForm<std::set<Id>> {
    static std::optional<std::set<Id>> exact(const platform::foundation::Value& stored)
    {
        const platform::foundation::Array* array = stored.array();
        if (!array)
            return std::nullopt;
        std::set<Id> ids;
        for (const platform::foundation::Value& element : *array) {
            if (const std::string* text = element.string()) {
                if (std::optional<Id> id = UserDefaultRawValues<Id>::fromRawValue(*text))
                    ids.insert(*id);
            }
        }
        return ids;
    }
    static std::optional<std::set<Id>> fromStored(const platform::foundation::Value& stored) { return exact(stored); }
    static std::optional<platform::foundation::Value> toStored(const std::set<Id>& value)
    {
        platform::foundation::Array array;
        for (const Id& id : value)
            array.append(platform::foundation::Value(std::string(UserDefaultRawValues<Id>::rawValue(id))));
        return platform::foundation::Value(std::move(array));
    }
};

template<UserDefaultIdentifier Id>
struct UserDefaultStoredForm<std::map<Id, platform::foundation::Date>> {
    using Dates = std::map<Id, platform::foundation::Date>;

    static std::optional<Dates> exact(const platform::foundation::Value& stored)
    {
        const platform::foundation::Dictionary* dictionary = stored.dictionary();
        if (!dictionary)
            return std::nullopt;
        Dates dates;
        for (const auto& entry : *dictionary) {
            const std::string* key = entry.key.string();
            const platform::foundation::Date* date = entry.value.date();
            if (!key || !date)
                continue;
            if (std::optional<Id> id = UserDefaultRawValues<Id>::fromRawValue(*key))
                dates[*id] = *date;
        }
        return dates;
    }
    static std::optional<Dates> fromStored(const platform::foundation::Value& stored) { return exact(stored); }
    static std::optional<platform::foundation::Value> toStored(const Dates& value)
    {
        platform::foundation::Dictionary dictionary;
        for (const auto& [id, date] : value)
            dictionary.set(platform::foundation::Value(std::string(UserDefaultRawValues<Id>::rawValue(id))), platform::foundation::Value(date));
        return platform::foundation::Value(std::move(dictionary));
    }
};
