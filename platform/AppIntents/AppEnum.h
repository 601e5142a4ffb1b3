// platform::appintents::AppEnum: an enumeration Shortcuts offers as a choice and stores by each case's raw value.
#pragma once

// An enumeration takes part by specialising AppEnumDefinition with its type
// name and its cases in the order Shortcuts lists them:
//
//     template<> struct platform::appintents::AppEnumDefinition<Direction> {
//         static constexpr const char* typeName = "Direction";
//         static constexpr std::array<AppEnumCase<Direction>, 2> cases{{{Direction::up, "up", "Up"}, {Direction::down, "down", "Down"}}};
//     };
//     std::optional<Direction> d = AppEnum<Direction>::fromRawValue("up");
//
// Raw values are a stored format: they match exactly, case and all. The
// display tables are built once, on first use, and kept for the process.
// Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AppIntents/DisplayRepresentation.h"

namespace platform::appintents {

template<typename E>
struct AppEnumCase {
    E value;
    const char* rawValue;
    const char* title;
};

template<typename E>
struct AppEnumDefinition;

template<typename E>
class AppEnum {
    using Definition = AppEnumDefinition<E>;

public:
    static const std::vector<E>& allCases()
    {
        static const auto& cases = *new const std::vector<E>([] {
            std::vector<E> all;
            for (const AppEnumCase<E>& each : Definition::cases)
                all.push_back(each.value);
            return all;
        }());
        return cases;
    }

    static std::optional<E> fromRawValue(std::string_view rawValue)
    {
        for (const AppEnumCase<E>& each : Definition::cases) {
            if (rawValue == each.rawValue)
                return each.value;
        }
        return std::nullopt;
    }

    static std::string rawValue(E value) { return caseOf(value).rawValue; }

    static const TypeDisplayRepresentation& typeDisplayRepresentation()
    {
        static const auto& type = *new const TypeDisplayRepresentation{Definition::typeName};
        return type;
    }

    // Every case with how Shortcuts shows it (its title; no subtitle, no image), in case order.
    static const std::vector<std::pair<E, DisplayRepresentation>>& caseDisplayRepresentations()
    {
        static const auto& table = *new const std::vector<std::pair<E, DisplayRepresentation>>([] {
            std::vector<std::pair<E, DisplayRepresentation>> rows;
            for (const AppEnumCase<E>& each : Definition::cases)
                rows.emplace_back(each.value, DisplayRepresentation{each.title, std::nullopt, std::nullopt});
            return rows;
        }());
        return table;
    }

    static const DisplayRepresentation& displayRepresentation(E value)
    {
        for (const auto& [each, representation] : caseDisplayRepresentations()) {
            if (each == value)
                return representation;
        }
        return caseDisplayRepresentations().front().second;
    }

private:
    static const AppEnumCase<E>& caseOf(E value)
    {
        for (const AppEnumCase<E>& each : Definition::cases) {
            if (each.value == value)
                return each;
        }
        return Definition::cases.front();
    }
};

} // namespace platform::appintents
