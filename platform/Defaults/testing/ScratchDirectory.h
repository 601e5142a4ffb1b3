// ScratchDirectory: a test's own settings directory, made empty and removed again.
#pragma once

#include "platform/Defaults/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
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

// A death test's child dies before its destructors run, and a threadsafe
// death test's child runs the test body again: a scratch directory it makes
// would stay behind. While this lives, TMPDIR names a fresh directory of the
// test's own, inherited by such children, and the test removes it with
// whatever they left inside.
class ScratchTemporaryDirectory {
public:
    ScratchTemporaryDirectory()
    {
        if (const char* previous = std::getenv("TMPDIR"))
            m_previous = previous;
        std::string pattern = (std::filesystem::temp_directory_path() / "scratch-tmp.XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            m_path = pattern;
            ::setenv("TMPDIR", pattern.c_str(), 1);
        }
    }
    ~ScratchTemporaryDirectory()
    {
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchTemporaryDirectory(const ScratchTemporaryDirectory&) = delete;
    ScratchTemporaryDirectory& operator=(const ScratchTemporaryDirectory&) = delete;

private:
    std::optional<std::string> m_previous;
    std::filesystem::path m_path;
};

} // namespace platform::defaults::testing
