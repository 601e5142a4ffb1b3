// The name and icon under which an application source is shown.
#pragma once

// Special sources, application groups, Steam games, Windows programs and
// ordinary applications each have their rule. The name is worked out once
// per reference object and kept on it; icons come from the image centre and
// the Windows icon cache, which keep their own. Any thread.

#include <optional>
#include <string>

#include "MWApplicationReference+TNAudio.h"
#include "MWImageCenter.h"

// Never none; it can be empty (and stays so for that object).
std::string tnDisplayName(MWApplicationReference& reference);
std::optional<MWImage> tnDisplayIcon(const MWApplicationReferencePtr& reference, double size);

// The file system's display name of a path: its last component.
std::string displayNameAtPath(const std::string& path);
