// MWApplicationReference: an application's identity (custom name, bundle identifier, path), with a property-list form.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "MWFileRef.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AssociatedObjects.h"

// An object: callers attach values to it and key sets and tables on it.
// Two references are equal when their custom names, bundle identifiers and
// files are; equal references hash alike (use Hash and Equal for tables of
// shared references). The bundle's names are read when it is made. Any thread.
//
//     auto app = MWApplicationReference::initWithPath("/Applications/Player.app");
//     platform::foundation::Value stored = app->plistRepresentation();
//     auto again = MWApplicationReference::objectWithPlistRepresentation(stored);   // *again == *app
class MWApplicationReference : public platform::observation::AssociatedObjects {
public:
    using Text = std::optional<std::string>;

    // Nothing for no path or an empty one.
    static std::shared_ptr<MWApplicationReference> initWithPath(const Text& path);
    // Any of the three may be nothing; a reference of nothing at all is still one.
    static std::shared_ptr<MWApplicationReference> initWithFileRef(std::shared_ptr<MWFileRef> fileRef, Text bundleID,
        Text customName);

    // A dictionary of the text values present; the empty dictionary for a
    // reference of nothing.
    platform::foundation::Value plistRepresentation() const;
    // Nothing unless `plist` is a dictionary whose known keys, where present,
    // hold text.
    static std::shared_ptr<MWApplicationReference> objectWithPlistRepresentation(const platform::foundation::Value& plist);
    // Whether the application's file is still there (true for a reference without one).
    bool verifyApplicationFile() const;
    // Whether the bundle now at the path still carries the stored identifier,
    // read afresh: false when it names another (the application was replaced),
    // true when there is nothing to contradict it (no identifier, no file, or
    // a file that is no bundle).
    bool verifyApplicationBundleID() const;

    const Text& customName() const { return m_customName; }
    const Text& bundleID() const { return m_bundleID; }
    // The bundle or executable path.
    Text path() const;
    // The bundle's display name, else its name, else the file name without ".app".
    const Text& displayName() const { return m_displayName; }
    // The bundle's executable, else the file name.
    const Text& executableName() const { return m_executableName; }
    const std::shared_ptr<MWFileRef>& fileRef() const { return m_fileRef; }

    bool isEqual(const MWApplicationReference& other) const;
    size_t hash() const;
    bool operator==(const MWApplicationReference& other) const { return isEqual(other); }

    struct Hash {
        size_t operator()(const std::shared_ptr<MWApplicationReference>& r) const { return r ? r->hash() : 0; }
    };
    struct Equal {
        bool operator()(const std::shared_ptr<MWApplicationReference>& a, const std::shared_ptr<MWApplicationReference>& b) const
        {
            return a == b || (a && b && a->isEqual(*b));
        }
    };

    struct PassKey { };
    MWApplicationReference(PassKey, std::shared_ptr<MWFileRef> fileRef, Text bundleID, Text customName);

private:
    std::shared_ptr<MWFileRef> m_fileRef;
    Text m_bundleID;
    Text m_customName;
    Text m_displayName;
    Text m_executableName;
};
