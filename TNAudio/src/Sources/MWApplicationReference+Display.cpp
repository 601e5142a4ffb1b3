// The naming rules in their order, and the icon steps.
#include "MWApplicationReference+Display.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "CPKAudioSourceMenu.h"
#include "MWApplicationReference+WindowsIcon.h"
#include "TNAudioPolicy.h"
#include "platform/System/InstalledApplications.h"

namespace fs = std::filesystem;

namespace {

// Only the address serves, as the key of the associated object; the value is not read. What is
// stored under it must be a std::string, since tnDisplayName casts it back without a check.
const char kDisplayNameSlot = 0;
constexpr std::string_view kSteamLibrary = "steamapps/common/";

// Follows symbolic links, so a link whose target is gone counts as missing, as does a path that
// may not be looked up.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/Applications/Foo.app/" gives "Foo.app" and "Foo" gives itself. The loop leaves a lone "/" in
// place, which then gives an empty text.
std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    // A std::string must not be built from a null pointer, so an unset HOME becomes an empty text.
    return home ? home : "";
}

std::optional<std::string> steamGameFolder(const MWApplicationReference& reference)
{
    std::optional<std::string> path = reference.path();
    // Only a reference without a bundle identifier is named after its game folder; an application
    // that has one keeps its own names.
    if (reference.bundleID() || !path)
        return std::nullopt;
    size_t library = path->find(kSteamLibrary);
    if (library == std::string::npos)
        return std::nullopt;
    size_t start = library + kSteamLibrary.size();
    // For "/x/steamapps/common/Foo/bin/foo" the result is "Foo". With no further slash, find gives
    // npos and the count becomes huge, which substr cuts to the end of the text.
    return path->substr(start, path->find('/', start) - start);
}

std::string fileName(MWApplicationReference& reference)
{
    if (std::optional<std::string> path = reference.path()) {
        std::string name = displayNameAtPath(*path);
        // "Foo.app" becomes "Foo". Other extensions stay, so "foo.exe" reaches tnDisplayName whole
        // and is dealt with there.
        if (fs::path(name).extension() == ".app")
            name = fs::path(name).stem().string();
        return name;
    }
    if (const auto& fileRef = reference.fileRef()) {
        if (auto url = cachedFileURL(*fileRef))
            return lastComponent(url->path());
    }
    return {};
}

std::string computeDisplayName(MWApplicationReference& reference)
{
    const std::optional<std::string>& custom = reference.customName();
    // A custom name is a key into the two maps. When neither holds it, the key itself is not shown
    // and the ordinary rules below decide.
    if (custom) {
        const auto& special = TNAudioPolicy::SpecialSourceNameMap();
        if (auto name = special.find(*custom); name != special.end())
            return name->second;
        auto groups = TNAudioPolicy::appGroupByBundleID();
        if (auto group = groups.find(*custom); group != groups.end())
            return group->second;
    }
    // Comes before the reference's own names, so a game is shown by its library folder even when
    // its executable has another name.
    if (auto game = steamGameFolder(reference))
        return *game;
    if (reference.displayName())
        return *reference.displayName();
    if (reference.executableName())
        return *reference.executableName();
    return fileName(reference);
}

// A bare game executable in the Steam library may have an application of the
// same name installed for it.
std::optional<MWImage> steamGameIcon(MWApplicationReference& reference, const std::string& filePath)
{
    // A directory, such as an application bundle in the library, is left to the ordinary icon step
    // at the end of tnDisplayIcon.
    if (filePath.find(kSteamLibrary) == std::string::npos || isDirectory(filePath))
        return std::nullopt;
    // For a game known only by its path the name is normally its library folder, so
    // ".../steamapps/common/Foo/foo" looks for "/Applications/Foo.app" first and then for the same
    // path below the home folder.
    std::string bundle = "/Applications/" + tnDisplayName(reference) + ".app";
    if (!exists(bundle))
        bundle = homeFolder() + bundle;
    if (!exists(bundle))
        return std::nullopt;
    return MWImageCenter::sharedCenter()->fileIconForPath(bundle);
}

} // namespace

std::string displayNameAtPath(const std::string& path)
{
    return lastComponent(path);
}

std::string tnDisplayName(MWApplicationReference& reference)
{
    // An empty name is stored like any other, so the rules are not tried again for this object
    // even if its data would now give a name.
    if (auto stored = reference.associatedObject(&kDisplayNameSlot))
        return *static_cast<const std::string*>(stored.get());
    std::string name = computeDisplayName(reference);
    // The length is tested first because size() - 4 would wrap round for a shorter name.
    // "Game.EXE" becomes "Game", and a name of just ".exe" becomes empty.
    if (isWindowsCompatibilityReference(reference) && name.size() >= 4) {
        std::string extension = name.substr(name.size() - 4);
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".exe")
            name.resize(name.size() - 4);
    }
    reference.setAssociatedObject(&kDisplayNameSlot, std::make_shared<std::string>(name));
    return name;
}

// Goes from the most specific source to the most general, and each step that finds no icon falls
// through to the next. Only a reference without a usable file URL ends with none before the file
// icon is asked for.
std::optional<MWImage> tnDisplayIcon(const MWApplicationReferencePtr& reference, double size)
{
    if (reference->customName()) {
        if (auto icon = CPKAudioSourceMenu::iconForSpecialApp(*reference->customName(), size))
            return icon;
    }
    // Gives none at once for a reference that is no Windows program, so ordinary applications pass
    // straight on.
    if (auto icon = windowsExecutableIcon(reference, size))
        return icon;
    const auto& fileRef = reference->fileRef();
    std::optional<platform::foundation::URL> url = fileRef ? cachedFileURL(*fileRef) : std::nullopt;
    if (!url)
        return std::nullopt;
    std::string iconPath = url->path();
    // The bundle around an executable carries the application's icon, so its path is preferred to
    // that of the bare file.
    if (MWApplicationReferencePtr bundle = bundleRefFromExecutable(reference)) {
        if (auto bundlePath = bundle->path())
            iconPath = *bundlePath;
    }
    // The recorded place may be gone, for example after the application was moved; the installed
    // copy with the same identifier then supplies the icon.
    if (!exists(iconPath) && reference->bundleID()) {
        if (auto installed = platform::system::InstalledApplications::pathForBundleIdentifier(*reference->bundleID()))
            iconPath = *installed;
    }
    // Takes the URL's own path and not iconPath, which may by now name a bundle, since the test is
    // for a bare executable in the library.
    if (auto icon = steamGameIcon(*reference, url->path()))
        return icon;
    return MWImageCenter::sharedCenter()->fileIconForPath(iconPath, size);
}
