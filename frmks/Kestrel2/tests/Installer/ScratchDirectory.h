// ScratchDirectory: a fresh directory under the temporary directory, removed with everything in it at the end of a test.
#pragma once

#include <string>
#include <string_view>

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }
    // `relative` below the directory.
    std::string path(std::string_view relative) const;

    // Writes a file (creating its directories) and returns its path.
    std::string write(std::string_view relative, std::string_view contents) const;
    std::string makeDirectory(std::string_view relative) const;

private:
    std::string m_path;
};

// The whole contents of a file; nothing readable gives the empty string.
std::string readFile(const std::string& path);
bool pathExists(const std::string& path);
