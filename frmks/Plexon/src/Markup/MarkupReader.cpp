/*
 * Collects the script files below a folder and joins them into one text. read() chooses the
 * folder, reachable() tests it, collect() walks it recursively, and textOfFolder() sorts, checks
 * and joins what was found. The "no such file" error code also steers control: it is what lets
 * read() move on to the next candidate folder, while other errors end the search.
 */
#include "MarkupReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/Strings.h"

namespace fs = std::filesystem;
using platform::Error;

namespace {

Error noSuchFile(const fs::path& path)
{
    return Error{platform::foundation::kCocoaErrorDomain, kMarkupFileReadNoSuchFileError,
        "The folder “" + path.filename().string() + "” doesn’t exist."};
}

Error fileError(const fs::path& path, const std::error_code& code)
{
    // Absence must keep its own code here, since read() compares against it.
    if (code == std::errc::no_such_file_or_directory)
        return noSuchFile(path);
    return Error{platform::foundation::kCocoaErrorDomain, 256, "The file “" + path.string() + "” couldn’t be read: " + code.message()};
}

// Whether the folder is there; an error for anything but a plain absence.
platform::Result<bool> reachable(const fs::path& path)
{
    std::error_code code;
    const auto status = fs::status(path, code);
    // Tested before `code`, because an absent path may set the error code as well and would
    // otherwise take the general branch.
    if (status.type() == fs::file_type::not_found)
        return noSuchFile(path);
    if (code)
        return fileError(path, code);
    // False means that something other than a folder is there; read() answers that with an empty
    // text, not an error.
    return status.type() == fs::file_type::directory;
}

bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

// Appends while descending, so after a failure `scripts` may hold a partial list that the caller
// has to drop.
platform::Result<void> collect(const fs::path& folder, std::vector<fs::path>& scripts, int depth)
{
    // Resource folders are shallow; a loop of links must not recurse forever.
    if (depth > 32)
        return Error{platform::foundation::kCocoaErrorDomain, 256, "The folder “" + folder.string() + "” is nested too deeply."};
    std::vector<fs::directory_entry> entries;
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (!isHidden(it->path()))
            entries.push_back(*it);
    if (code)
        return fileError(folder, code);
    // Directory iteration has no defined order. Sorting here fixes the order of equal file names,
    // which the stable sort in textOfFolder() keeps.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        // The folder test comes first, so a folder named "x.js" is entered, not read as a script.
        if (entry.is_directory(code)) {
            if (auto inner = collect(entry.path(), scripts, depth + 1); !inner)
                return inner.error();
        } else if (entry.path().extension() == ".js") {
            scripts.push_back(entry.path());
        }
    }
    return {};
}

platform::Result<std::string> textOfFolder(const fs::path& folder)
{
    std::vector<fs::path> scripts;
    if (auto listed = collect(folder, scripts, 0); !listed)
        return listed.error();
    // Sorts across folders by name alone: a/10.js, a/20.js, b/10.js becomes a/10.js, b/10.js,
    // a/20.js. Comparison is by bytes, so "10.js" precedes "2.js".
    std::stable_sort(scripts.begin(), scripts.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::string text;
    for (const auto& script : scripts) {
        std::ifstream in(script, std::ios::binary);
        if (!in)
            return fileError(script, std::make_error_code(std::errc::permission_denied));
        std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return fileError(script, std::make_error_code(std::errc::io_error));
        // Checked per file, so a character cut off at the end of one file cannot be completed by
        // the start of the next.
        if (!platform::foundation::isValidUTF8(contents))
            return Error{platform::foundation::kCocoaErrorDomain, 261, "The file “" + script.filename().string() + "” isn’t UTF-8 text."};
        text += contents;
    }
    return text;
}

} // namespace

platform::Result<std::string> MarkupReader::read() const
{
    if (!subdirectories) {
        auto there = reachable(url);
        if (!there)
            return there.error();
        if (!*there)
            return std::string();
        return textOfFolder(url);
    }
    // An empty list names no candidate and is an error, unlike an absent list, which reads `url`
    // itself.
    if (subdirectories->empty())
        return noSuchFile(url);
    for (size_t i = 0; i < subdirectories->size(); ++i) {
        const bool last = i + 1 == subdirectories->size();
        const fs::path folder = url / (*subdirectories)[i];
        auto there = reachable(folder);
        platform::Result<std::string> text = there ? (*there ? textOfFolder(folder) : platform::Result<std::string>(std::string()))
                                                   : platform::Result<std::string>(there.error());
        // An existing folder without scripts yields an empty text, which counts as success and
        // ends the search.
        if (text)
            return text;
        const bool missing = text.error().domain == platform::foundation::kCocoaErrorDomain && text.error().code == kMarkupFileReadNoSuchFileError;
        // With folders A and B, a missing A leads on to B; if B is missing too, B's error is
        // returned.
        if (!missing || last)
            return text.error();
    }
    return noSuchFile(url);
}
