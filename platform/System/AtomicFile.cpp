// platform::system::writeFileAtomically: a private temporary file, a checked write, then a rename.
#include "AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system {

namespace {

Error failure(std::string_view what, const std::filesystem::path& path, int error)
{
    return Error {kAtomicFileErrorDomain, error, std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

// Six characters from [A-Za-z0-9], as mkstemp would choose; the name is only
// unique, not secret, since O_EXCL is what keeps others out.
std::string randomSuffix()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t random[6] {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        // Without entropy the clock and the address of a local still make
        // collisions rare, and a collision only costs a retry.
        uint64_t seed = uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(reinterpret_cast<uintptr_t>(&random));
        seed ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        for (auto& byte : random) {
            byte = uint8_t(seed);
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string suffix;
    for (uint8_t byte : random)
        suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return suffix;
}

Result<void> writeAll(int fd, std::span<const uint8_t> bytes, const std::filesystem::path& path)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure("cannot write", path, errno);
        done += size_t(n);
    }
    return {};
}

// `name` in `directory` (a descriptor, or AT_FDCWD for a path), `shown` as its path in errors.
Result<void> writeAt(int directory, const std::filesystem::path& name, const std::filesystem::path& shown,
    std::span<const uint8_t> bytes, mode_t mode)
{
    if (!name.has_filename())
        return failure("cannot write", shown, EISDIR);
    const std::string file = name.filename().string();
    const std::string prefix = (file.starts_with('.') ? file : "." + file) + ".";
    auto beside = [&](const std::filesystem::path& of, const std::string& other) { return of.parent_path() / other; };

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = beside(name, prefix + randomSuffix());
        fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return failure("cannot create", beside(shown, temporary.filename()), errno);
    }
    const std::filesystem::path shownTemporary = beside(shown, temporary.filename());
    if (fd < 0)
        return failure("cannot create", shownTemporary, EEXIST);

    auto written = writeAll(fd, bytes, shownTemporary);
    // fchmod rather than the creation mode, so that the umask takes nothing
    // away from a mode the caller asked for.
    if (written && ::fchmod(fd, mode & 07777) != 0)
        written = failure("cannot set the mode of", shownTemporary, errno);
    if (written && ::fsync(fd) != 0)
        written = failure("cannot flush", shownTemporary, errno);
    if (::close(fd) != 0 && written)
        written = failure("cannot close", shownTemporary, errno);
    if (written && ::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0)
        written = failure("cannot replace", shown, errno);
    if (!written)
        ::unlinkat(directory, temporary.c_str(), 0);
    return written;
}

} // namespace

Result<void> writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, mode_t mode)
{
    const std::filesystem::path name = path.parent_path().empty() ? std::filesystem::path(".") / path : path;
    return writeAt(AT_FDCWD, name, path, bytes, mode);
}

Result<void> writeFileAtomicallyAt(int directory, const std::string& name, std::span<const uint8_t> bytes, mode_t mode)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return failure("cannot write", name, EINVAL);
    return writeAt(directory, name, name, bytes, mode);
}

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view text, mode_t mode)
{
    return writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), mode);
}

} // namespace platform::system
