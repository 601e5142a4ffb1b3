// MWFileRef: a reference to one file, by path, with its URL and type identifier.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/URL.h"
#include "platform/Observation/AssociatedObjects.h"

// An object: callers attach values to it (associated storage) and key
// tables on it by its equality. Any thread.
class MWFileRef : public platform::observation::AssociatedObjects {
public:
    // Nothing for no path or an empty one. A relative path is taken from the working directory.
    static std::shared_ptr<MWFileRef> initWithPath(const std::optional<std::string>& path);
    // Nothing unless the URL is a file URL naming a file that is there.
    static std::shared_ptr<MWFileRef> initWithFileURL(const platform::foundation::URL& url);

    const std::string& path() const { return m_path; }
    // The file's URL, or nothing when no file is there.
    std::optional<platform::foundation::URL> fileURL() const;
    // The file's type identifier, or nothing when no file is there: an
    // application bundle, another folder, a Windows executable, an executable
    // file or plain data.
    std::optional<std::string> uti() const;
    // Whether the file's type is one of `utis` or conforms to one (an
    // application bundle is an application, a bundle, a package, a folder and
    // an item; an executable file is an executable, data and an item; an
    // application extension is a bundle too). False when no file is there.
    bool conformsToUTIs(const std::vector<std::string>& utis) const;

    // Whether references may be kept as bookmarks, which follow a file that
    // moves. Off until set. Linux has no bookmarks, so a reference always
    // keeps its path and names whatever is there later; the switch is only
    // remembered, for the application that turns bookmarks off to read back.
    static void setBookmarksDisabled(bool disabled);
    static bool bookmarksDisabled();

    // Both name the same file: the same path once "." and ".." steps and
    // symbolic links are resolved.
    bool isEqual(const MWFileRef& other) const;
    size_t hash() const;

    struct PassKey { };
    MWFileRef(PassKey, std::string path, std::string resolvedPath)
        : m_path(std::move(path))
        , m_resolved(std::move(resolvedPath))
    {
    }

private:
    std::string m_path;
    std::string m_resolved;  // What equality compares.
};
