// ScratchDirectory: a test's own settings directory, made empty and removed again.
#pragma once

#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::defaults::testing {

// Suites opened while it lives are kept in a fresh temporary directory, never
// in the user's. One at a time: the directory is process-wide.
class ScratchDirectory {
public:
    ScratchDirectory() { UserDefaults::setDirectory(m_folder.path()); }
    ~ScratchDirectory() { UserDefaults::setDirectory(std::nullopt); }

    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    foundation::testing::ScratchFolder m_folder {"defaults-test"};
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
        if (!m_folder.path().empty())
            ::setenv("TMPDIR", m_folder.path().c_str(), 1);
    }
    ~ScratchTemporaryDirectory()
    {
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_previous;
    // Made below the TMPDIR it replaces.
    foundation::testing::ScratchFolder m_folder {"scratch-tmp"};
};

} // namespace platform::defaults::testing
