// TNAudioResources: where the engine framework's resources (its policy property lists) are read from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation/Value.h"

class TNAudioResources {
public:
    // The framework's resource directory: the one the build ships, unless replaced.
    static std::string directory();
    // For tests: another directory, or back to the shipped one.
    static void setDirectory(std::optional<std::string> directory);

    // The property list `name` in the resource directory; nothing when the
    // file is missing, a null value when it does not read as a property list.
    static std::optional<platform::foundation::Value> propertyList(std::string_view name);

    // The application's resource directory. Until the application ships its
    // own, its resources (DefaultApps.plist) lie beside the framework's.
    static std::string applicationDirectory();
    static void setApplicationDirectory(std::optional<std::string> directory);
    static std::optional<platform::foundation::Value> applicationPropertyList(std::string_view name);

    // The application's text for `key` from its string table (Localizable.strings
    // in its resource directory, a property list of texts by key, written for the
    // language it ships in); the key itself when the table or the entry is
    // missing, or the entry is not a text.
    static std::string applicationLocalizedString(std::string_view key);
};
