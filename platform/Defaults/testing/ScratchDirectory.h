// ScratchDirectory: a test's own settings directory, made empty and removed again.
#pragma once

#include "platform/Defaults/UserDefaults.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace platform::defaults::testing {

// Suites opened while it lives are kept in a fresh temporary directory, never
// in the user's. One at a time: the directory is process-wide.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "defaults-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        UserDefaults::setDirectory(m_path);
    }
    ~ScratchDirectory()
    {
        UserDefaults::setDirectory(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace platform::defaults::testing
