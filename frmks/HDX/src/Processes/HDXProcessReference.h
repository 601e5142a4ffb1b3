// HDXProcessReference: the persistent name of one audio client process or a family of them, kept as canonical JSON text.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Attribute keys.
inline constexpr std::string_view HDXProcessBundleIDKey = "bid";
inline constexpr std::string_view HDXProcessHierarchalKey = "h";
inline constexpr std::string_view HDXProcessNameKey = "n";
inline constexpr std::string_view HDXProcessPIDKey = "pid";
inline constexpr std::string_view HDXProcessLaunchKey = "launch";

// An immutable value whose copies share one storage (a copy is the same
// object). Equality and hashing read "bid", "h", "n" and "pid" only, so a
// stored text with other spacing, key order or extra keys equals and hashes
// like the canonical one: references key the process tables. Any thread.
class HDXProcessReference {
public:
    // The canonical text of `attributes` (sorted keys, no white space, "/" as
    // "\/"); `attributes` is kept as it is. Attributes the JSON writer cannot
    // write are a programming fault.
    static HDXProcessReference initWithAttributes(platform::foundation::Dictionary attributes);
    // Hierarchical references; nothing for no name, an empty name, or a pid of 0 or less.
    static std::optional<HDXProcessReference> initWithBundleID(const std::string* bundleID);
    static std::optional<HDXProcessReference> initWithBundleID(std::string_view bundleID);
    static std::optional<HDXProcessReference> initWithName(const std::string* name);
    static std::optional<HDXProcessReference> initWithName(std::string_view name);
    static std::optional<HDXProcessReference> initWithProcessID(std::optional<pid_t> pid);
    // The pid of a HAL process object; nothing when it cannot be read.
    static std::optional<HDXProcessReference> initWithProcessObjectID(AudioObjectID processObjectID);
    // A stored text: a brace-enclosed JSON object, kept unchanged.
    static std::optional<HDXProcessReference> initWithString(std::string_view text);

    // The brace test on a string, without parsing it.
    static bool isProcessReferenceValid(const HDXProcessReference&) { return true; }
    static bool isProcessReferenceValid(const platform::foundation::Value* object);
    // An array whose every element passes (an empty array passes).
    static bool areProcessReferencesValid(const platform::foundation::Value* object);

    const std::string& string() const;
    platform::foundation::Value value() const { return platform::foundation::Value(string()); }
    std::string description() const { return string(); }
    size_t length() const;   // In UTF-16 units.
    const platform::foundation::Dictionary& attrs() const;
    const platform::foundation::Value* attributeForKey(std::string_view key) const;

    // Each the attribute, or nothing (also when a text attribute is not a string).
    std::optional<std::string> bundleID() const;
    std::optional<platform::foundation::Value> hierarchal() const;
    std::optional<std::string> name() const;
    std::optional<platform::foundation::Value> processID() const;
    bool isNotLaunchable() const;   // "launch" as a boolean, false when absent.

    // "bid", "h", "n" and "pid" each absent on both or equal on both.
    bool isEqual(const HDXProcessReference& other) const;
    bool isEqual(std::string_view text) const;
    bool isEqual(const platform::foundation::Value* object) const;
    // Over the compared attributes only, so equal references hash alike.
    size_t hash() const;

    bool isMatchForBundleID(const std::string* bundleID) const;
    bool isMatchForBundleIDPrefix(const std::string* prefix) const;
    // Against "n", or the current name of "pid" when there is no name.
    bool isMatchForName(const std::string* name) const;
    // By "pid", else by "bid" through the snapshot, else by name (the 15-character rule).
    bool isMatchForPID(pid_t pid) const;
    // The executable path of the process the reference names; nothing when
    // none is found. System paths are cached, others looked up every call.
    std::optional<std::string> path() const;

    bool operator==(const HDXProcessReference& other) const { return isEqual(other); }
    bool isSameObject(const HDXProcessReference& other) const { return m_storage == other.m_storage; }

    struct Hash {
        size_t operator()(const HDXProcessReference& reference) const { return reference.hash(); }
    };

    // Opaque: defined in HDXProcessReference.cpp.
    struct Storage;

private:
    explicit HDXProcessReference(std::shared_ptr<Storage> storage) : m_storage(std::move(storage)) { }
    pid_t positivePID() const;   // "pid" when above 0, else 0.

    std::shared_ptr<Storage> m_storage;   // Never null; only its path cache changes.
};

template<>
struct std::hash<HDXProcessReference> {
    size_t operator()(const HDXProcessReference& reference) const { return reference.hash(); }
};

// Daemons that are never looked up in the process table by name.
bool HDXIsKnownNonGUIProcess(std::string_view name);
