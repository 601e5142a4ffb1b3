// ModelsListMigration: the oldest settings files, "Sources.plist" and "CustomPresets.plist", turned once into the
// models file and the presets file.
#pragma once

// The contract:
// - ModelsList::migrateLegacyFiles() does nothing while a models file is
//   there ("Models.v2.plist" or the older "Models.plist") or while
//   "Sources.plist" holds nothing. Otherwise it converts the old preset
//   groups and writes them as the presets file, then converts the old
//   sources and writes them as the models file when there are three or more.
//   A sound old file is only read, never changed.
// - A presets file that is there ("Presets.v2.plist", or the older
//   "Presets.plist" the presets are read from while the versioned one is
//   missing) holds the user's presets and is never replaced: the converted
//   presets are then dropped, and the system log says so.
// - decodeLegacySettingsFile() takes an old file's bytes (XML or binary): at
//   most kMaxModelsFileSize of them, a dictionary at the root, at most
//   kMaxLegacyRecords elements in its "modelItems" and in each element's
//   "modelItems". A missing file counts as empty; so does one that is there
//   but cannot be used, which the error window names with the reason.
// - Each old list (the sources, the preset groups, a group's presets, a
//   source's effects and device history) gives the elements that are
//   records; the others, and a list that is no list, are left out and
//   counted (LegacyLeftOut). Once the migration is done, an old file that
//   could not be used or lost elements so is set aside under a dated name
//   (setFileAside), since nothing reads it again, and said once: a file
//   that cannot be used in the error window, lost elements in the system
//   log. A migration that fails leaves both old files where they are.
// - keepOutUnstorable() leaves out the converted records the new files cannot
//   hold (whyNotStorable), each counted against `place` with its reason, so
//   the old file is set aside with them in it and the reasons said with what
//   was left out; the migration writes the rest.
// - The conversions change a record in place: keys they do not mention stay
//   (the old keys among them), and a key whose new value is absent goes.
//   A value of the wrong kind counts as absent.
// Main thread.
//
//     platform::Result<LegacyMigration> done = ModelsList::migrateLegacyFiles();

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr size_t kMaxLegacyRecords = 20000;

// What a migration did.
struct LegacyMigration {
    bool converted = false;       // The old files were read and converted.
    bool presetsWritten = false;
    bool presetsKept = false;     // A presets file was there and left alone.
    bool modelsWritten = false;
};

// What the conversions left out of the old lists, by the list it was in.
struct LegacyLeftOut {
    std::map<std::string, size_t> counts;
    std::set<std::string> reasons;  // Why records the new files cannot hold were left out.
    bool empty() const { return counts.empty(); }
    // "3 elements that could not be read (1 in the effects of a source, 2 in the sources)".
    std::string description() const;
};

platform::Result<platform::foundation::Dictionary> decodeLegacySettingsFile(std::span<const uint8_t> bytes);

void migrateLegacyPresetGroup(platform::foundation::Dictionary& group, LegacyLeftOut* leftOut = nullptr);
void migrateLegacyPreset(platform::foundation::Dictionary& preset);
// May exclude VoiceOver from capture (the engine's exclusion list).
void migrateLegacySource(platform::foundation::Dictionary& source, const std::vector<std::string>& menuAdditions,
    LegacyLeftOut* leftOut = nullptr);
void migrateLegacyEffect(platform::foundation::Dictionary& effect);
void keepOutUnstorable(std::vector<platform::foundation::Dictionary>& records, const char* place, LegacyLeftOut* leftOut);
