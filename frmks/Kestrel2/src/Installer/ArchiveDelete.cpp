// ArchiveDelete: removing a file or a tree through directory descriptors, following no symbolic link.
#include "KSPayloadArchive.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every name read from the directory first, then each removed: removing while
// reading could make the directory stream skip entries.
int removeContents(int directory)
{
    int listing = dup(directory);
    if (listing < 0)
        return errno;
    DIR* stream = fdopendir(listing);
    if (!stream) {
        int error = errno;
        close(listing);
        return error;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    int error = errno;
    closedir(stream);
    if (error)
        return error;
    for (const std::string& name : names) {
        if (int failure = ArchiveDeleteAt(directory, name.c_str()))
            return failure;
    }
    return 0;
}

} // namespace

int ArchiveDeleteAt(int directory, const char* name)
{
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(status.st_mode))
        return unlinkat(directory, name, 0) == 0 || errno == ENOENT ? 0 : errno;

    // O_NOFOLLOW: a directory swapped for a link since the status was read is
    // not descended into.
    int child = openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return errno == ENOENT ? 0 : errno;
    int error = removeContents(child);
    close(child);
    if (error)
        return error;
    return unlinkat(directory, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

int ArchiveDelete(const char* path)
{
    if (!path || !*path)
        return ENOENT;
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text == "/")
        return EBUSY;
    size_t slash = text.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // "x/.." names x's parent: removing it is never what the caller meant.
    if (name == "." || name == "..")
        return EINVAL;
    int directory = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return errno == ENOENT ? 0 : errno;
    int error = ArchiveDeleteAt(directory, name.c_str());
    close(directory);
    return error;
}
