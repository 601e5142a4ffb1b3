// QuickConfigMenuAction: what the user picked in the Vedid Uvazod menu.
#pragma once

// The menu reports a pick with the action and the config it concerns, if
// any. An action's identity is its case name, as lists and logs show it.
//
//     menu.action = [](QuickConfigMenuAction action, std::shared_ptr<TNQuickConfig> config) { ... };
//     quickConfigMenuActionID(QuickConfigMenuAction::load)   // "load"

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

enum class QuickConfigMenuAction { newQuickConfig, edit, update, load };

inline constexpr std::array<QuickConfigMenuAction, 4> kQuickConfigMenuActions {
    QuickConfigMenuAction::newQuickConfig, QuickConfigMenuAction::edit, QuickConfigMenuAction::update,
    QuickConfigMenuAction::load};

constexpr std::string_view quickConfigMenuActionID(QuickConfigMenuAction action)
{
    switch (action) {
    case QuickConfigMenuAction::newQuickConfig:
        return "newQuickConfig";
    case QuickConfigMenuAction::edit:
        return "edit";
    case QuickConfigMenuAction::update:
        return "update";
    case QuickConfigMenuAction::load:
        return "load";
    }
    return {};
}

template<>
struct std::hash<QuickConfigMenuAction> {
    size_t operator()(QuickConfigMenuAction action) const noexcept { return std::hash<std::string_view>()(quickConfigMenuActionID(action)); }
};
