// MWLoginItems: the user's autostart desktop entries, read line by line.
#include "MWLoginItems.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Returns a view into the given text, so it is valid only as long as that text. Including "\r"
// lets lines that end in "\r\n" compare equal to plain ones.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The entry's text, or nothing when it cannot be read or is too large to be one.
std::optional<std::string> entryContents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string contents;
    char buffer[4096];
    // The last, short read fails the stream but still delivers bytes, which gcount() reveals. A
    // file of 5000 bytes comes as 4096, then 904, and the next read yields 0 and ends the loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        contents.append(buffer, size_t(file.gcount()));
        // Checked after each chunk, so an oversized file is given up at most one buffer past the
        // limit instead of being read whole.
        if (contents.size() > kMWAutostartEntryMaxBytes)
            return std::nullopt;
    }
    // The loop ends alike at the end of the file and on a read error; bad() tells them apart, so a
    // partly read entry is not judged.
    if (file.bad())
        return std::nullopt;
    return contents;
}

// An identifier that could leave the folder or name no file is nobody's entry.
bool isSafeIdentifier(std::string_view bundleIdentifier)
{
    return !bundleIdentifier.empty() && bundleIdentifier.find('/') == std::string_view::npos && bundleIdentifier.front() != '.'
        && bundleIdentifier.find('\0') == std::string_view::npos;
}

// An empty path means there is no folder or the identifier was refused. The three callers test for
// it before they touch the file system.
std::filesystem::path entryPath(std::string_view bundleIdentifier)
{
    const std::filesystem::path folder = MWLoginItemsFolder();
    if (folder.empty() || !isSafeIdentifier(bundleIdentifier))
        return {};
    return folder / (std::string(bundleIdentifier) + ".desktop");
}

// A desktop entry's quoted argument: the characters the Exec key reserves are escaped by a backslash.
std::string quotedArgument(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}
} // namespace

bool MWAutostartEntryStarts(std::string_view contents)
{
    bool inEntryGroup = false;
    bool sawEntryGroup = false;
    while (!contents.empty()) {
        // Without a final "\n", end is npos: substr() then takes the rest as the last line, and
        // contents becomes empty, which ends the loop.
        const auto end = contents.find('\n');
        const std::string_view text = trimmed(contents.substr(0, end));
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        if (text.empty() || text.front() == '#')
            continue;
        if (text.front() == '[') {
            // Each group header decides anew, so a "Hidden=true" under some other group's header
            // has no effect.
            inEntryGroup = text == "[Desktop Entry]";
            // Stays true once set, even when other groups follow, because the final answer rests
            // on it.
            sawEntryGroup = sawEntryGroup || inEntryGroup;
            continue;
        }
        if (!inEntryGroup)
            continue;
        // Splits at the first "=", so a value may itself contain more of them.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(text.substr(0, equals));
        const std::string_view value = trimmed(text.substr(equals + 1));
        // Key and value are compared exactly, case included: "Hidden = true" matches after
        // trimming, "Hidden=True" does not. One match settles the answer, whatever follows.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return sawEntryGroup;
}

std::filesystem::path MWLoginItemsFolder()
{
    // An unset, empty or relative value fails this test and falls through to HOME, which must be
    // absolute as well.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::filesystem::path(config) / "autostart";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".config" / "autostart";
    return {};
}

bool MWIsBundleInLoginItemsWithMatchingIdentifier(std::string_view bundleIdentifier)
{
    const std::filesystem::path entry = entryPath(bundleIdentifier);
    if (entry.empty())
        return false;
    std::error_code error;
    // The overload with an error code returns false for a missing or unreachable entry where the
    // other would throw.
    if (!std::filesystem::is_regular_file(entry, error))
        return false;
    const auto contents = entryContents(entry);
    return contents && MWAutostartEntryStarts(*contents);
}

bool MWAddBundleToLoginItems(std::string_view bundleIdentifier, const std::filesystem::path& executable)
{
    const std::filesystem::path entry = entryPath(bundleIdentifier);
    const std::string program = executable.string();
    // A line break in the path would end the Exec line early and turn the rest into a line of its
    // own. This is tested before the folder is made, so a refusal leaves the disk untouched.
    if (entry.empty() || program.empty() || program.find_first_of("\n\r") != std::string::npos
        || program.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(entry.parent_path(), error);
    if (error)
        return false;
    std::ofstream file(entry, std::ios::binary | std::ios::trunc);
    file << "[Desktop Entry]\nType=Application\nName=" << bundleIdentifier << "\nExec=" << quotedArgument(program)
         << "\nX-GNOME-Autostart-enabled=true\n";
    // Closing flushes the buffered text, so a write that fails only then, as on a full disk, still
    // shows in the stream state returned below.
    file.close();
    return bool(file);
}

bool MWRemoveBundleFromLoginItems(std::string_view bundleIdentifier)
{
    const std::filesystem::path entry = entryPath(bundleIdentifier);
    if (entry.empty())
        return false;
    std::error_code error;
    // Removing an entry that does not exist sets no error, so a repeated call also returns true.
    std::filesystem::remove(entry, error);
    return !error && !std::filesystem::exists(entry, error);
}
