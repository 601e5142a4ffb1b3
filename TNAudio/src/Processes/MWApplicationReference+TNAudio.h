// The engine's additions to application and file references: identity tests, matching, owners and cached values.
#pragma once

// Cached values live on the reference object itself, one slot per value,
// filled on first use and kept for the object's life; some remember that
// there is no value (cachedWindowsProcessName, bundleRefFromExecutable for a
// file outside any bundle), the others ask again next time. Any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HDXProcessReference.h"
#include "MWApplicationReference.h"
#include "MWFileRef.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

using MWApplicationReferencePtr = std::shared_ptr<MWApplicationReference>;

bool isSpecialSource(const MWApplicationReference& reference);
bool isCoreSpeechOrDictation(const MWApplicationReference& reference);
bool isVO(const MWApplicationReference& reference);
bool isChromePWA(const MWApplicationReference& reference);
bool isAVConverenced(const MWApplicationReference& reference);
bool requiresStereoMixDown(const MWApplicationReference& reference);
bool isWindowsCompatibilityReference(MWApplicationReference& reference);
std::optional<std::string> cachedWindowsProcessName(MWApplicationReference& reference);

// Both bundle identifiers present, this one not empty, and equal.
bool matchesBundleID(const MWApplicationReference& reference, const MWApplicationReference& other);
// The same application, whatever the custom names. Two bundle identifiers are two applications whatever their
// files; a reference without one is the identified application of its file only where that file is a bundle.
bool matchesIngoringCustomName(MWApplicationReference& reference, MWApplicationReference& other);
// The application bundle that holds the reference's executable; the reference itself for a bundle or a Windows program.
MWApplicationReferencePtr bundleRefFromExecutable(const MWApplicationReferencePtr& reference);

// By bundle identifier, path or executable name against TNAudioPolicy.ignoredApps.
bool ignored(MWApplicationReference& reference);
// By the same against TNAudioPolicy.neverCapture, else the device library's policy for the application.
bool neverCapture(MWApplicationReference& reference);

// The references under which the device library finds the application's
// processes: a special source's own, the game store's four, a Windows
// program's name, an application group's, else one hierarchal reference by
// bundle identifier or name. Made once per reference object and kept.
std::vector<HDXProcessReference> hdxReferences(MWApplicationReference& reference);

std::optional<std::string> processName(const MWApplicationReference& reference);
void setProcessName(MWApplicationReference& reference, std::optional<std::string> name);

std::optional<std::string> cachedPath(MWApplicationReference& reference);
std::optional<std::string> cachedExecutableName(MWApplicationReference& reference);
// What taps count activity under: "Google Chrome" for the browser and its web apps, else the bundle identifier, path or custom name.
std::optional<std::string> tapActivityIDs(MWApplicationReference& reference);
// The property-list form, kept process-wide for references with a path.
platform::foundation::Value plistRepresentationCached(const MWApplicationReferencePtr& reference);

std::optional<platform::foundation::URL> cachedFileURL(MWFileRef& fileRef);
std::optional<std::string> cachedUTI(MWFileRef& fileRef);
