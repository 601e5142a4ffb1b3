// Headphone profile files: the parametric filters of a headphone, as plain text or JSON, read into headphone EQ settings.
#pragma once

// A profile file comes from anywhere the user found it, so it is read with
// a size bound and checked whole before anything is made of it.
//
// Text, one statement a line (blank lines and "#" comments skipped):
//     Preamp: -6.2 dB
//     Filter 1: ON PK Fc 105 Hz Gain -2.1 dB Q 0.70
// with the filter types PK, LSC, HSC, LP and HP (LP and HP without a gain);
// filters that are OFF are left out. JSON: {"preamp": -6.2, "filters":
// [{"type": "PK", "frequency": 105, "gain": -2.1, "q": 0.7, "enabled": true}]}.
// A preamp other than 0 takes one band of its own (a low shelf at the top of
// the range), so a profile holds at most ten bands with it. The answer is
// the headphone EQ's settings: {"bands": [...]}.

#include <string_view>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

inline constexpr size_t kMaxHeadphoneProfileFileSize = 256 * 1024;

// The platform's file-reading codes, in its Cocoa domain.
inline constexpr int64_t kHeadphoneProfileFileNotFound = 260;
inline constexpr int64_t kHeadphoneProfileFileUnreadable = 256;
inline constexpr int64_t kHeadphoneProfileFileCorrupt = 259;
inline constexpr int64_t kHeadphoneProfileFileTooLarge = 263;

[[nodiscard]] platform::Result<platform::foundation::Dictionary> TNParseHeadphoneProfile(std::string_view contents);
[[nodiscard]] platform::Result<platform::foundation::Dictionary> TNLoadHeadphoneProfile(const platform::foundation::URL& url);
