// TNAudioStandardDefaults: the application's own settings suite, where the engine keeps the user's choices.
#pragma once

#include "platform/Defaults/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The platform has no per-application defaults domain of its own, so the
// application's standard defaults are the suite named by its bundle
// identifier, shared by every process of the user.
inline constexpr const char* TNAudioStandardDefaultsSuiteName = "com.velmora.Tonara";

std::shared_ptr<platform::defaults::UserDefaults> TNAudioStandardDefaults();

// A missing key, or one that holds no Boolean, number or text of one, reads false.
bool TNAudioDefaultsBool(std::string_view key);
std::optional<std::string> TNAudioDefaultsString(std::string_view key);
// Writes the value; a failed write is logged (the setting then reads as before).
void TNAudioDefaultsSet(std::string_view key, std::optional<platform::foundation::Value> value);
