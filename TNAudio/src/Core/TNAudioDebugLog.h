// TNAudioDebugLog: the engine's one diagnostic entry, written only while the "Tonara" debugger is active.
#pragma once

// The three builders run only when the log is on: the message, an optional
// value (appended as " = " and its description) and an optional coalescing
// key (lines under one key within 0.3 s are written once, on the main
// queue). Whether the log is on is decided at the first call that finds the
// debugger, for the rest of the process. Any thread.
//
//     TNAudioDebugLog([] { return std::string("volume"); }, [&] { return std::optional(volume); });
//     TNAudioDebugLog([] { return std::string("update"); }, TNAudioNoValue, [] { return std::optional<std::string>("upd"); });

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "TNAudioDescription.h"

inline constexpr const char* TNAudioDebuggerName = "Tonara";

// Whether the debugger is active: looked up on every call until the debug
// centre has it, then fixed.
bool TNAudioDebugLogIsActive();
// Writes a built line now, or coalesced under `key`.
void TNAudioDebugLogWrite(std::string text, std::optional<std::string> key);

struct TNAudioNoValueBuilder {
    std::optional<std::string> operator()() const { return std::nullopt; }
};
inline constexpr TNAudioNoValueBuilder TNAudioNoValue{};
struct TNAudioNoKeyBuilder {
    std::optional<std::string> operator()() const { return std::nullopt; }
};
inline constexpr TNAudioNoKeyBuilder TNAudioNoKey{};

template<typename MessageBuilder, typename ValueBuilder = TNAudioNoValueBuilder, typename KeyBuilder = TNAudioNoKeyBuilder>
void TNAudioDebugLog(MessageBuilder&& message, ValueBuilder&& value = {}, KeyBuilder&& key = {})
{
    if (!TNAudioDebugLogIsActive())
        return;
    std::string text = message();
    if (auto described = value()) {
        text += " = ";
        text += TNAudioDescription(*described);
    }
    TNAudioDebugLogWrite(std::move(text), key());
}
