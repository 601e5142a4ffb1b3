// TemporaryTree: a test's own directory of files, folders and links, removed again; and a variable set for the test's length.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace sourcestesting {

// Gives a test a directory of its own and undoes the test's changes through destructors, so
// cleanup also happens when an assertion returns early. TemporaryTree makes the directory on
// construction, its helpers create entries below it and return their full paths, and destruction
// removes the lot. ScopedVariable does the same for one environment variable, putting back the
// earlier value or its absence.
class TemporaryTree {
public:
    TemporaryTree()
    {
        // mkdtemp replaces the X's in place, so it needs a writable string and the name is taken
        // from it afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "sources-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~TemporaryTree()
    {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A copy would remove the directory while the other object still used it.
    TemporaryTree(const TemporaryTree&) = delete;
    TemporaryTree& operator=(const TemporaryTree&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    // Pass a relative path: joining an absolute one with / drops the root.
    std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    // Writes `bytes` at `relative`, making the folders on the way.
    std::string file(const std::string& relative, const std::vector<uint8_t>& bytes = {}) const
    {
        std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    std::string folder(const std::string& relative) const
    {
        std::filesystem::create_directories(m_root / relative);
        return path(relative);
    }
    std::string link(const std::string& relative, const std::filesystem::path& target) const
    {
        std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        // The target is stored as given and needn't exist; a relative one resolves from the link's
        // own folder.
        std::filesystem::create_directory_symlink(target, path);
        return path.string();
    }

private:
    std::filesystem::path m_root;
};

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        // Copied into a string before the variable changes, since setenv may invalidate the
        // pointer getenv returned.
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_previous)
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Just the pointer is kept, so the name must outlive this object; a string literal does.
    const char* m_name;
    std::optional<std::string> m_previous;
};

} // namespace sourcestesting
