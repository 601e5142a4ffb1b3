/*
 * Finds the settings files, reads and checks the models file, and writes property lists back to
 * disk. Loading goes from modelsLoadURL() to readModelsFile(), which bounds the read and hands the
 * bytes to decodeModelsFile() for the checks on structure. Writing goes through
 * writeSettingsFile(), which first makes the folder. No state is kept between calls, and failures
 * come back as error values whose text is built up layer by layer.
 */
#include "ModelsFiles.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "AUPresetFiles.h"
#include "TNPresetGroupList.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/AtomicFile.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListFormat;
using platform::foundation::Value;

namespace {

Error fileError(std::string message)
{
    return Error{kModelsFileErrorDomain, 0, std::move(message)};
}

// The caller passes errno in as an argument, so it is captured before the string building here can
// change it. The message reads step, path, then the system's text for the code.
Error systemError(const std::string& step, const fs::path& path, int code)
{
    return Error{kModelsFileErrorDomain, code, step + " " + path.string() + ": " + std::strerror(code)};
}

} // namespace

// With "Models" and 2 this gives "Models.v2.plist" in the settings folder.
fs::path storageFileURL(std::string_view name, int64_t version)
{
    return TNPresetGroupList::settingsFolder() / (std::string(name) + ".v" + std::to_string(version) + ".plist");
}

fs::path modelsFileURL()
{
    return storageFileURL("Models", kModelsListVersion);
}

fs::path olderModelsFileURL()
{
    return TNPresetGroupList::settingsFolder() / "Models.plist";
}

fs::path presetsFileURL()
{
    return storageFileURL("Presets", 2);
}

// Only a file known to be missing gives way to the older one. When the state is unknown the
// versioned path is kept, so the read fails with an error instead of quietly loading older
// settings.
fs::path modelsLoadURL()
{
    const fs::path versioned = modelsFileURL();
    return fileState(versioned) == FileState::missing ? olderModelsFileURL() : versioned;
}

Result<Dictionary> decodeModelsFile(std::span<const uint8_t> bytes)
{
    // readModelsFile() already bounds its read by the same limit; this check covers bytes handed
    // in by any other caller.
    if (bytes.size() > kMaxModelsFileSize)
        return fileError("larger than " + std::to_string(kMaxModelsFileSize) + " bytes");
    Result<Value> plist = PropertyList::read(bytes);
    if (!plist)
        return fileError("not a property list (" + plist.error().message + ")");
    const Dictionary* root = plist->dictionary();
    if (!root)
        return fileError("the root is not a dictionary");
    if (const Value* type = root->find("type"); type && (!type->string() || *type->string() != "ModelsList"))
        return fileError("the root record is of type " + type->description() + ", not ModelsList");
    if (const Value* version = root->find("version")) {
        // A version that is not a number, or has no integer value, is let through like an absent
        // one. With kModelsListVersion at 2, a 3 is refused while 1 and 2 pass.
        std::optional<int64_t> number = version->number() ? version->integerValue() : std::nullopt;
        if (number && *number > kModelsListVersion)
            return fileError("written by a newer version (" + std::to_string(*number) + ")");
    }
    if (const Value* models = root->find("models")) {
        const Array* records = models->array();
        // Read as no sources, it would give way to the default set-up and be written over with it.
        if (!records)
            return fileError("its \"models\" is not a list of source records");
        if (records->size() > kMaxModelsRecords)
            return fileError("holds " + std::to_string(records->size()) + " source records, more than "
                + std::to_string(kMaxModelsRecords));
        for (size_t index = 0; index < records->size(); ++index) {
            // The position in the message counts from 1, so the record at index 0 is reported as
            // element 1.
            if (!(*records)[index].dictionary())
                return fileError("element " + std::to_string(index + 1) + " of its " + std::to_string(records->size())
                    + " source records is no record");
        }
    }
    return *root;
}

ModelsFileRead readModelsFile(const fs::path& path)
{
    ModelsFileRead read;
    switch (fileState(path)) {
    case FileState::missing:
        read.missing = true;
        return read;
    // An unknown state goes on to the read as well, so that a file which cannot be looked at ends
    // up as an error and not as missing, which would count as a first start.
    case FileState::unknown:
    case FileState::present:
        break;
    }
    Result<std::vector<uint8_t>> bytes = readFileBounded(path, kMaxModelsFileSize);
    if (!bytes) {
        read.error = fileError("The models file " + path.string() + " cannot be read: " + bytes.error().message);
        return read;
    }
    Result<Dictionary> root = decodeModelsFile(*bytes);
    if (!root) {
        read.error = fileError("The models file " + path.string() + " cannot be used: " + root.error().message);
        return read;
    }
    read.root = std::move(*root);
    return read;
}

// Walks up from the folder to the first part that exists, noting what is missing, then makes the
// missing parts from the top down. For /a/b/c with only /a present, the list holds /a/b/c and
// /a/b, and the reversed loop makes /a/b first. Folders that already existed keep their mode.
Result<void> makeSettingsFolder(const fs::path& folder)
{
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return fileError(at.string() + " is in the way of the settings folder " + folder.string()
                    + ": it is a file, not a folder");
            break;
        }
        // A file further up answers "not a folder" here; the walk goes on up to it.
        if (errno != ENOENT && errno != ENOTDIR)
            return systemError("looking at", at, errno);
        missing.push_back(at);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because something else may have made the folder since the walk above.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return systemError("making the folder", *it, errno);
        // The umask may have taken more than it leaves; the folder is the user's alone.
        if (::chmod(it->c_str(), 0700) != 0)
            return systemError("closing the folder", *it, errno);
    }
    return {};
}

Result<void> writeSettingsFile(const fs::path& path, const Value& plist)
{
    if (Result<void> folder = makeSettingsFolder(path.parent_path()); !folder)
        return folder.error();
    // The whole list is turned into bytes before the file is touched, so a value XML cannot hold
    // leaves the old file as it was.
    Result<platform::foundation::Data> bytes = PropertyList::write(plist, PropertyListFormat::XML);
    if (!bytes)
        return fileError("writing " + path.string() + ": " + bytes.error().message);
    return platform::system::writeFileAtomically(path, bytes->bytes(), 0600);
}

// Does a trial write in the same XML format as writeSettingsFile() and throws the bytes away, so
// its answer matches what the real write would meet.
std::string whyNotStorable(const Value& record)
{
    Result<platform::foundation::Data> bytes = PropertyList::write(record, PropertyListFormat::XML);
    return bytes ? std::string() : bytes.error().message;
}
