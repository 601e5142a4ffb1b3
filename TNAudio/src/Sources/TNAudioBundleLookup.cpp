// TNAudioBundleLookup: bundle folders by their layout, information dictionaries through the property-list reader.
#include "TNAudioBundleLookup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "HDXProcessInfo.h"
#include "platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;
using platform::foundation::Dictionary;

namespace {

// Info.plist files of the bundles we look at are small; a larger one is not read.
constexpr std::streamsize kMaxInfoSize = 1 << 20;

// A missing, oversized, unreadable or malformed file gives none, so callers can try another place
// without telling these cases apart.
std::optional<Dictionary> readDictionary(const fs::path& path)
{
    std::error_code error;
    // The overloads with an error code do not throw. If the size cannot be read, file_size returns
    // the largest value, which the limit refuses. A file of exactly 1,048,576 bytes is still read.
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > uintmax_t(kMaxInfoSize))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto plist = platform::foundation::PropertyList::read(bytes);
    if (!plist.ok() || !plist.value().dictionary())
        return std::nullopt;
    return *plist.value().dictionary();
}

// A value of another type counts as absent. An empty text is returned as it is, so callers that
// need content test for it.
std::optional<std::string> text(const Dictionary& dictionary, const char* key)
{
    const auto* value = dictionary.find(key);
    return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
}

std::string lowercased(std::string value)
{
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

} // namespace

std::string trimmedOfWhitespaceAndControls(const std::string& value)
{
    auto blank = [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); };
    auto first = std::find_if_not(value.begin(), value.end(), blank);
    // base() turns the reverse position into the end of the kept range: "\t Foo \n" gives "Foo".
    // For a text of blanks alone, first is the end and last the beginning, so the comparison below
    // gives an empty text instead of a reversed range.
    auto last = std::find_if_not(value.rbegin(), value.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::optional<Dictionary> TNAudioBundleLookup::infoDictionary(const std::string& bundlePath)
{
    if (auto info = readDictionary(fs::path(bundlePath) / "Contents" / "Info.plist"))
        return info;
    return readDictionary(fs::path(bundlePath) / "Info.plist");
}

std::optional<TNAudioBundleLookup::Bundle> TNAudioBundleLookup::bundleOfExecutable(const std::string& executablePath)
{
    // Judged by folder names alone: "/x/Foo.xpc/Contents/MacOS/Foo" leads to "/x/Foo.xpc". The
    // disk is read only once the layout fits.
    fs::path folder = fs::path(executablePath).parent_path();
    if (folder.filename() != "MacOS" || folder.parent_path().filename() != "Contents")
        return std::nullopt;
    fs::path bundle = folder.parent_path().parent_path();
    // Application bundles are left out here, in whatever case the extension is written.
    if (lowercased(bundle.extension().string()) == ".app")
        return std::nullopt;
    auto info = infoDictionary(bundle.string());
    auto identifier = info ? text(*info, "CFBundleIdentifier") : std::nullopt;
    // Without an identifier the folder is not accepted as a bundle, even if its dictionary could
    // be read.
    if (!identifier || identifier->empty())
        return std::nullopt;
    return Bundle {bundle.string(), *identifier};
}

TNAudioBundleTriple TNAudioBundleLookup::bundleInfo(const std::optional<std::string>& bundleID,
    const std::optional<std::string>& bundlePath, const std::optional<std::string>& executablePath)
{
    // A known identifier ends the search without touching the disk. The flag stays false, which
    // tells callers that the path was given and not derived.
    if (bundleID && !bundleID->empty())
        return {bundleID, bundlePath, false};
    if (executablePath) {
        if (auto bundle = bundleOfExecutable(*executablePath))
            return {bundle->bundleID, bundle->path, true};
    }
    // The bundle path is handed back even though no identifier was found.
    return {std::nullopt, bundlePath, false};
}

TNAudioBundleInfo TNAudioBundleLookup::bundleInfo(pid_t pid, const std::optional<std::string>& path)
{
    std::string executable = path.value_or(HDXProcessInfo::_processPathFromPID(pid));
    std::string identifier = HDXProcessInfo::_processBundleIDFromPID(pid);
    // Without an executable path there is no folder to examine, so the identifier is all that can
    // be reported.
    if (executable.empty())
        return {identifier.empty() ? std::nullopt : std::optional(identifier), std::nullopt, std::nullopt};
    // The identifier may be empty here; bundleInfo treats that like a missing one and goes on to
    // the executable.
    TNAudioBundleTriple triple = bundleInfo(identifier, std::nullopt, executable);
    std::optional<std::string> name;
    // With an identifier from the process itself, no bundle path is derived and the name stays
    // absent too.
    if (triple.bundlePathFromExecutable && triple.bundlePath)
        name = bundleDisplayName(*triple.bundlePath);
    return {triple.bundleID, triple.bundlePath, name};
}

std::optional<std::string> TNAudioBundleLookup::bundleDisplayName(const std::string& bundlePath)
{
    auto info = infoDictionary(bundlePath);
    if (!info)
        return std::nullopt;
    // Trimming serves only the test for blankness; the text is returned with its outer white
    // space.
    if (auto display = text(*info, "CFBundleDisplayName"); display && !trimmedOfWhitespaceAndControls(*display).empty())
        return display;
    return text(*info, "CFBundleName");
}

// Looks at the path alone, without reading the disk. Both "/x/Foo.app/Contents/MacOS/foo" and
// "/x/Foo.app/foo" pass, while "/x/bin/foo" does not.
bool TNAudioBundleLookup::isBundledExecutable(const std::string& executablePath)
{
    if (executablePath.empty())
        return false;
    fs::path folder = fs::path(executablePath).parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return true;
    return folder.extension() == ".app";
}
