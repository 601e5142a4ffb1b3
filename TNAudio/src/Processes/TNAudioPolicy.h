// TNAudioPolicy: the fixed rules that decide which applications become sources and how they are identified.
#pragma once

// Compiled-in tables, the framework's TNAudioPolicy.plist ("ignored",
// "neverCapture", "groups") and the application's DefaultApps.plist. Every
// member is made on first use; a resource without its keys, or with values
// of other types, is a programming fault that stops the process there. The
// groups and the hidden applications can change at run time and are guarded.
// Any thread.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "HDXProcessReference.h"

class TNAudioPolicy {
public:
    using Set = std::unordered_set<std::string>;
    using Groups = std::map<std::string, std::vector<std::string>>;

    static const Set& ignoredBundleIDs();
    static const Set& ignoredApps();
    static const Set& neverCapture();
    static const std::unordered_set<HDXProcessReference>& neverCaptureRefs();
    static const std::map<std::string, std::string>& SpecialSourceNameMap();
    static const std::vector<std::string>& windowsCompatibilityHostBundleIDs();
    // Special-application identifier to the fixed UUID of its source.
    static const std::map<std::string, std::string>& specialSources();

    static std::vector<std::string> hiddenApps();
    static void setHiddenApps(std::vector<std::string> apps);

    static Groups appGroups();
    // Member to group identifier, made on each read.
    static std::unordered_map<std::string, std::string> appGroupByBundleID();
    static std::optional<std::string> priorityBundleIDForGroup(const std::string& identifier);
    static std::optional<std::vector<HDXProcessReference>> referencesForGroup(const std::string& identifier);
    static void addAppGroup(const std::string& groupName, std::vector<std::string> ids);

    // The application's DefaultApps.plist, read on each call; empty when missing or malformed.
    static std::vector<std::string> defaultApps();

    static bool isWindowsExecutable(const std::optional<std::string>& processName);
    static bool appBundleContainsWine(const std::string& path);
    static std::optional<std::string> windowsProcessName(const std::optional<std::string>& bundleID,
        const std::optional<std::string>& processName, const std::optional<std::string>& path);
    static std::optional<std::string> enclosingAppBundlePath(const std::string& path);

    TNAudioPolicy() = delete;
};
