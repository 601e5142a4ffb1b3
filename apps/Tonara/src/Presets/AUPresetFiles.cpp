// AUPresetFiles: listing, reading, checking and deleting a unit's ".aupreset" files.
#include "AUPresetFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MWDebugCenter.h"
#include "MWFileName.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

namespace {

// Guards installedLookup, which is replaced by setPresetUnitLookup and copied by
// presetUnitWithUid; touch it only with this lock held.
std::mutex lookupMutex;
PresetUnitLookup installedLookup;  // Guarded by lookupMutex.

// A code of 0 marks a failure found by the checks here, with no system error behind it; failed
// system calls pass their errno.
Error fileError(const std::string& message, int code = 0)
{
    return Error{AUPresetFileErrorDomain, code, message};
}

} // namespace

std::string userHomeFolder()
{
    // HOME wins over the user database, and a HOME that is set but empty counts as unset, so the
    // result is never an empty string.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

namespace {

std::optional<PresetUnit> catalogueUnit(const std::string& uid)
{
    std::shared_ptr<VLAUDescriptor> descriptor = VLAUDescriptor::unitWithUid(uid);
    // The catalogue makes a descriptor of any well-formed uid; only one of a
    // component that is there names an installed unit.
    if (!descriptor || (!descriptor->component() && !descriptor->validOnDisk()))
        return std::nullopt;
    // The catalogue's own folder, so the groups mirror the files the node
    // kinds' preset lists read and write.
    return PresetUnit{descriptor->uid(), VLAUDescriptor_userPresetsURL(*descriptor).path()};
}

bool hasAUPresetExtension(const fs::path& name)
{
    // The comparison is case-sensitive, and a bare ".aupreset" fails it, because a name that is
    // only a leading dot and letters has no extension.
    return name.extension() == std::string(".") + kAUPresetExtension && !name.stem().empty();
}

void logRefusal(const std::string& message)
{
    MWLogDebuggerMessage("Tonara", message);
}

} // namespace

std::optional<PresetUnit> presetUnitWithUid(const std::string& uid)
{
    // The lookup is copied under the lock and called after its release, so a lookup that itself
    // calls setPresetUnitLookup does not deadlock. While none is installed, the catalogue answers.
    PresetUnitLookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = installedLookup;
    }
    return lookup ? lookup(uid) : catalogueUnit(uid);
}

// Passing an empty lookup brings the catalogue back as the source. A call to presetUnitWithUid
// that has already taken its copy finishes with the old one.
void setPresetUnitLookup(PresetUnitLookup lookup)
{
    std::lock_guard lock(lookupMutex);
    installedLookup = std::move(lookup);
}

Result<Dictionary> readAUPresetData(std::span<const uint8_t> bytes)
{
    // Checked before parsing, so the parser never gets more than the limit; exactly
    // kMaxAUPresetFileSize bytes still pass.
    if (bytes.size() > kMaxAUPresetFileSize)
        return fileError("the preset file is larger than " + std::to_string(kMaxAUPresetFileSize) + " bytes");
    Result<Value> plist = platform::foundation::PropertyList::read(bytes);
    if (!plist)
        return plist.error();
    const Dictionary* dictionary = plist->dictionary();
    if (!dictionary)
        return fileError("the preset file holds no dictionary");
    if (dictionary->empty())
        return fileError("the preset file's dictionary is empty");
    return *dictionary;
}

Result<std::vector<uint8_t>> readFileBounded(const fs::path& path, uintmax_t maxBytes)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat check below
    // then turns it away. Checking the open descriptor rather than the path means the file
    // examined is the file read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fileError(path.string() + ": " + std::strerror(errno), errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fileError(path.string() + ": not a regular file");
    }
    const std::string tooLarge = path.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return fileError(tooLarge);
    }
    // One byte more than fstat said tells a file that grew meanwhile.
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size) + 1);
    size_t filled = 0;
    while (true) {
        // A full buffer means the file is longer than fstat said. The buffer doubles but stops at
        // maxBytes + 1, the one extra byte that proves the file too large. With maxBytes 10 and a
        // file first seen as 4 bytes, the sizes go 5, 10, 11; once 11 bytes are filled the loop
        // ends and the size error follows.
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                break;
            bytes.resize(std::min<uintmax_t>(maxBytes + 1, bytes.size() * 2));
        }
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved before close, which may overwrite errno.
            int code = errno;
            ::close(fd);
            return fileError(path.string() + ": " + std::strerror(code), code);
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    ::close(fd);
    if (filled > maxBytes)
        return fileError(tooLarge);
    // Drops the spare room, so the caller gets just the bytes read, even if the file shrank after
    // fstat.
    bytes.resize(filled);
    return bytes;
}

Result<Dictionary> readAUPresetFile(const fs::path& path)
{
    Result<std::vector<uint8_t>> bytes = readFileBounded(path, kMaxAUPresetFileSize);
    if (!bytes)
        return bytes.error();
    Result<Dictionary> preset = readAUPresetData(*bytes);
    // Adds the path to the message, since readAUPresetData knows only bytes; listUserPresets logs
    // this message as it is.
    if (!preset)
        return fileError(path.string() + ": " + preset.error().message, static_cast<int>(preset.error().code));
    return preset;
}

// A missing folder gives an empty list, not an error, while a folder that cannot be opened is an
// error. A single unreadable preset costs only its own entry.
Result<std::vector<UserPresetEntry>> listUserPresets(const fs::path& folder)
{
    std::vector<UserPresetEntry> entries;
    if (fileState(folder) == FileState::missing)
        return entries;
    std::error_code error;
    fs::directory_iterator items(folder, error);
    if (error)
        return fileError(folder.string() + ": " + error.message(), error.value());
    std::vector<fs::path> paths;
    for (const fs::directory_entry& item : items) {
        const fs::path name = item.path().filename();
        if (name.string().starts_with(".") || !hasAUPresetExtension(name))
            continue;
        paths.push_back(item.path());
    }
    // Directory iteration has no defined order, so sorting makes the list repeatable. The order is
    // that of the paths, not of the names shown.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        Result<Dictionary> preset = readAUPresetFile(path);
        if (!preset) {
            logRefusal("Skipping the preset file " + preset.error().message);
            continue;
        }
        const Value* ownName = preset->find("name");
        // The name stored in the preset is preferred; if it is absent or not a string,
        // "Warm.aupreset" is listed as "Warm". It is copied here, before the dictionary it sits in
        // is moved into the entry.
        std::string name = ownName && ownName->isString() ? *ownName->string() : path.stem().string();
        entries.push_back({URL::fileURL(path.string()), std::move(name), std::move(*preset)});
    }
    return entries;
}

FileState fileState(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return FileState::present;
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist there. Other
    // errors, such as a denied permission, leave the question open and must not be read as
    // absence. As stat follows links, a dangling link counts as missing.
    return errno == ENOENT || errno == ENOTDIR ? FileState::missing : FileState::unknown;
}

Result<fs::path> setFileAside(const fs::path& path)
{
    const auto failed = [&](const std::string& step, int code) {
        return fileError(step + " " + path.string() + ": " + std::strerror(code), code);
    };
    struct stat info {};
    // lstat looks at the entry itself, so a link to a folder is not taken for a folder here.
    if (::lstat(path.c_str(), &info) != 0)
        return failed("setting aside", errno);
    if (S_ISDIR(info.st_mode))
        return fileError(path.string() + " is a folder, not a file");
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string stem = path.stem().string();
    // The stamp is UTC to the second, so two files with one stem set aside within a second would
    // collide; later attempts add a number. "Lead.aupreset" becomes "Lead.damaged-" plus the stamp
    // and ".plist", then the same with "-1" before ".plist". Only EEXIST leads to another attempt.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = stem + ".damaged-" + stamp + (attempt ? "-" + std::to_string(attempt) : "") + ".plist";
        const fs::path aside = path.parent_path() / name;
        // A hard link never replaces a file that is there; the old name goes only once the new one holds it.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0)
                return failed("removing the damaged", errno);
            return aside;
        }
        if (errno != EEXIST)
            return failed("setting aside", errno);
    }
    return fileError("no free name to set " + path.string() + " aside");
}

bool deleteAUPresetFile(const URL& url, const fs::path& folder)
{
    const std::string refused = "Refusing to delete the preset file " + url.absoluteString() + ": ";
    if (!url.isFileURL()) {
        logRefusal(refused + "not a file URL");
        return false;
    }
    const fs::path path = fs::path(url.path()).lexically_normal();
    // Appending an empty part and taking the parent makes "/a/b" and "/a/b/" both "/a/b", so the
    // comparison below does not depend on a trailing slash. The file's path is normalized too:
    // "/a/b/../x.aupreset" becomes "/a/x.aupreset", whose parent is "/a", and is refused for the
    // folder "/a/b".
    const fs::path home = (folder / "").lexically_normal().parent_path();
    if (!path.is_absolute() || path.parent_path() != home || !hasAUPresetExtension(path.filename())) {
        logRefusal(refused + "not an ." + kAUPresetExtension + " file directly in " + folder.string());
        return false;
    }
    // The check and the removal both go through this descriptor, so they act in the same folder
    // even if its path is renamed or replaced in between.
    int directory = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        logRefusal(refused + std::strerror(errno));
        return false;
    }
    const std::string name = path.filename().string();
    struct stat info {};
    bool removed = false;
    // With AT_SYMLINK_NOFOLLOW a link is seen as a link and refused as not a regular file.
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        logRefusal(refused + std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        logRefusal(refused + "not a regular file");
    // unlinkat never follows a link, so a file swapped for one meanwhile only loses the link.
    else if (::unlinkat(directory, name.c_str(), 0) != 0)
        logRefusal(refused + std::strerror(errno));
    else
        removed = true;
    ::close(directory);
    return removed;
}

// Only builds the path; it neither creates the file nor checks whether one is there. None means
// the name cannot be used as a file name.
std::optional<fs::path> auPresetFileFor(const std::string& presetName, const fs::path& folder)
{
    std::optional<std::string> safe = MWSanitizeFileName(presetName);
    if (!safe)
        return std::nullopt;
    const fs::path name = fs::path(*safe + "." + kAUPresetExtension);
    // The result must be a single path component, so that joining it to the folder cannot lead
    // elsewhere; deleteAUPresetFile likewise accepts only files directly in the folder.
    if (name.has_parent_path() || name.filename() != name)
        return std::nullopt;
    return folder / name;
}
