// platform::foundation::Bundle: an application bundle's tree: its information list, identifier and resources.
#pragma once

// A bundle is a folder laid out as "<root>/Contents/Info.plist" (a property
// list holding one dictionary) beside "<root>/Contents/Resources". The main
// bundle is the one the running program sits in: the folder two above the
// executable when that lives in "Contents/MacOS", else the executable's own
// folder, with no information then; a test or a staging tool names another.
// Bundles are read once, when made. Any thread.
//
//     auto bundle = Bundle::mainBundle();
//     auto config = bundle->pathForResource("config", "json", "Tour");

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

class Bundle {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The bundle at `root`; an error when its information list is there but
    // is no readable property list holding a dictionary. A bundle without
    // one has an empty dictionary.
    [[nodiscard]] static Result<std::shared_ptr<const Bundle>> atPath(const std::filesystem::path& root);
    // A damaged information list reads as none: the tree is still the program's.
    static std::shared_ptr<const Bundle> mainBundle();
    // The tree mainBundle() answers from now on; none: where the executable is.
    static void setMainBundlePath(std::optional<std::filesystem::path> root);

    Bundle(PassKey, std::filesystem::path root, Dictionary info);

    const std::filesystem::path& bundlePath() const { return m_root; }
    URL bundleURL() const { return URL::fileURL(m_root.string()); }
    std::filesystem::path resourcePath() const { return m_root / "Contents" / "Resources"; }
    const Dictionary& infoDictionary() const { return m_info; }
    // "CFBundleIdentifier", when it is a text.
    std::optional<std::string> bundleIdentifier() const;
    const Value* objectForInfoDictionaryKey(std::string_view key) const { return m_info.find(key); }

    // "<resources>/[<subdirectory>/]<name>[.<extension>]" when it is a file
    // there. A name or extension holding "/", or a subdirectory leaving the
    // resources folder, finds nothing.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension,
        std::string_view subdirectory = {}) const;

private:
    const std::filesystem::path m_root;
    const Dictionary m_info;
};

} // namespace platform::foundation
