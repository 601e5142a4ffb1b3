// ScratchDirectory: mkdtemp on the way in, the archive's own tree removal on the way out.
#include "ScratchDirectory.h"

#include "KSPayloadArchive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ks-installer-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    ArchiveDelete(m_path.c_str());
}

std::string ScratchDirectory::path(std::string_view relative) const
{
    return m_path + "/" + std::string(relative);
}

std::string ScratchDirectory::write(std::string_view relative, std::string_view contents) const
{
    std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << contents;
    return full;
}

std::string ScratchDirectory::makeDirectory(std::string_view relative) const
{
    std::string full = path(relative);
    std::filesystem::create_directories(full);
    return full;
}

std::string readFile(const std::string& path)
{
    // Whole blocks, not a character at a time: the end-to-end test reads the install tool, which is large.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return std::move(contents).str();
}

bool pathExists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}
