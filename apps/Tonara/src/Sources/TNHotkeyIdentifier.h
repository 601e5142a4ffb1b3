// TNHotkeyType and TNHotkeyIdentifier: what a hot key does and what it acts on, with the stored texts of both.
#pragma once

// The contract:
// - A type's raw value is its stored form; parsing matches the nine raw
//   values exactly, case and all. The title is what menus and rows show.
// - An identifier is one of four cases, each with one string and a type:
//   model (a source's uuid), device (the device's reference text), global
//   (a fixed name such as "BTNFHotkey") and quickConfig (a Vedid Uvazod's
//   uuid). Its uid is its keyed JSON form, {"<case>":{"<label>":S,"type":T}},
//   with sorted keys, no white space and "/" written "\/"; decode() reads that
//   form back and nothing else.
// - parse() reads any identifier text ever stored and never fails: the JSON
//   form, the older {"profile":{"type":"loadProfile","uuid":U}} and
//   {"profileModel":{"uuid":U,"type":T}} objects, "<reference>:<type>" for a
//   device, and else the whole text as a global name of type none.
// Any thread.
//
//     auto id = TNHotkeyIdentifier::device(reference, TNHotkeyType::toggleMute);
//     TNHotkeyIdentifier::parse(id.uid()) == id;   // always

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

enum class TNHotkeyType {
    none,
    volumeUp,
    volumeDown,
    toggleMute,
    toggleFX,
    bringTonaraForward,
    setAsSystem,
    setAsSystemEffects,
    loadQuickConfig,
};

// In declaration order.
inline constexpr std::array<TNHotkeyType, 9> kAllHotkeyTypes{TNHotkeyType::none, TNHotkeyType::volumeUp,
    TNHotkeyType::volumeDown, TNHotkeyType::toggleMute, TNHotkeyType::toggleFX, TNHotkeyType::bringTonaraForward,
    TNHotkeyType::setAsSystem, TNHotkeyType::setAsSystemEffects, TNHotkeyType::loadQuickConfig};

std::string hotkeyTypeName(TNHotkeyType type);
std::optional<TNHotkeyType> hotkeyTypeNamed(std::string_view name);
// "Vol ↑", "Show Tonara", …; empty for none.
std::string hotkeyTypeTitle(TNHotkeyType type);
// "Volume Up", "Bypass Effects", …, as the shortcut rows and the recorder's spoken label name them; empty for none.
std::string hotkeyTypeLongTitle(TNHotkeyType type);

struct TNHotkeyIdentifier {
    enum class Case { model, device, global, quickConfig };

    Case kind = Case::global;
    // By case: the source's uuid, the device's reference, the fixed name, the Vedid Uvazod's uuid.
    std::string target;
    TNHotkeyType type = TNHotkeyType::none;

    static TNHotkeyIdentifier model(std::string modelUUID, TNHotkeyType type) { return {Case::model, std::move(modelUUID), type}; }
    static TNHotkeyIdentifier device(std::string reference, TNHotkeyType type) { return {Case::device, std::move(reference), type}; }
    static TNHotkeyIdentifier global(std::string identifier, TNHotkeyType type) { return {Case::global, std::move(identifier), type}; }
    static TNHotkeyIdentifier quickConfig(std::string uuid, TNHotkeyType type) { return {Case::quickConfig, std::move(uuid), type}; }

    bool operator==(const TNHotkeyIdentifier&) const = default;
    auto operator<=>(const TNHotkeyIdentifier&) const = default;

    // The keyed JSON form; equal identifiers give equal texts.
    std::string uid() const;
    // Only the keyed JSON form: exactly one key naming a case, whose object has
    // the case's string under its label and a raw value under "type".
    static std::optional<TNHotkeyIdentifier> decode(std::string_view json);
    // Every stored form, first rule that applies (see the contract).
    static TNHotkeyIdentifier parse(std::string_view stored);
};
