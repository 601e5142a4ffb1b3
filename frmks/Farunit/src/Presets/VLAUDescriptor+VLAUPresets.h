// VLAUDescriptor+VLAUPresets: a unit's factory presets (cached in the settings suite), its user preset files and its policy.
#pragma once

// Factory presets are kept per uid under "AUPresets" with the component
// version they were read at, so a cached read loads no unit; a record of
// another version or format is read again from a loaded unit. User presets
// are the ".aupreset" property lists in ~/Library/Audio/Presets/<vendor>/<name>.
// The policy is one dictionary for the process, the framework's
// "AudioUnitPolicy.plist" with the main bundle's entries over it, looked up by
// uid, then by vendor; an entry with "maxVersion" applies only below it.
// Any thread; a loaded unit's presets are answered on the thread its load
// reports on.

#include "VLAUDescriptor.h"

#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

inline constexpr int kVLAUPresetsCacheVersion = 1;

// The completion gets the preset entries ({"name", "preset": {"name",
// "presetNumber"}}), or none when the unit could not be loaded.
using VLAUPresetsCompletion = std::function<void(std::optional<platform::foundation::Value> presets)>;
void VLAUDescriptor_builtInPresetsPreferCached(const std::shared_ptr<VLAUDescriptor>& descriptor, bool preferCached,
    VLAUPresetsCompletion completion);

platform::foundation::URL VLAUDescriptor_userPresetsURL(const VLAUDescriptor& descriptor);
// Records {"fileURL", "name", "preset"} of the folder's preset files, in
// listing order; empty when the folder does not exist, none when it cannot
// be listed.
std::optional<platform::foundation::Value> VLAUDescriptor_userPresets(const VLAUDescriptor& descriptor);

std::optional<platform::foundation::Value> VLAUDescriptor_policy(const VLAUDescriptor& descriptor);
bool VLAUDescriptor_keepUILoaded(const VLAUDescriptor& descriptor);

// Where the policy lists are: the framework's ships with it, the main
// bundle's comes from a look-up the application installs (none by default).
// Setting either forgets the policy read so far.
void VLAUSetPolicyResourcePaths(std::optional<std::string> framework, std::optional<std::string> mainBundle);
