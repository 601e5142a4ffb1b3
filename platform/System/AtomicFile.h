// platform::system::writeFileAtomically: replace a file's contents so that no reader ever sees half of them
// and nobody else can slip a file or a link in on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include <sys/types.h>

#include "platform/Foundation/Result.h"

namespace platform::system {

inline constexpr const char* kAtomicFileErrorDomain = "platform.system.AtomicFile";

// Writes `bytes` to a temporary file beside `path` (".<name>.XXXXXX", one dot
// only for a name that has one already; made
// anew with O_EXCL|O_NOFOLLOW and mode 0600 whatever the umask), flushes it,
// gives it `mode` and renames it over `path`. A link at `path` is replaced,
// never followed. On failure the temporary file is gone, `path` is as it was,
// and the error (errno as its code) names the step and the file.
[[nodiscard]] Result<void> writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
    mode_t mode = 0600);
[[nodiscard]] Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view text,
    mode_t mode = 0600);

// The same for `name` (no "/") in the directory open as `directory`: every
// step is relative to that descriptor, so the file lands in the directory
// that was opened whatever its path comes to name meanwhile.
[[nodiscard]] Result<void> writeFileAtomicallyAt(int directory, const std::string& name, std::span<const uint8_t> bytes,
    mode_t mode = 0600);

} // namespace platform::system
