// ScratchSystemRoot: a system root of the test's own, with stand-ins for the system's tools and files.
#pragma once

#include "platform/System/SystemRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace keys_test {

class ScratchSystemRoot {
public:
    ScratchSystemRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "keys-root.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        platform::system::SystemRoot::setCurrent(m_path.string());
    }
    ~ScratchSystemRoot()
    {
        platform::system::SystemRoot::setCurrent(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchSystemRoot(const ScratchSystemRoot&) = delete;
    ScratchSystemRoot& operator=(const ScratchSystemRoot&) = delete;

    std::filesystem::path below(const std::string& absolute) const { return m_path / absolute.substr(1); }

    // A tool at `absolute` below the root that appends "$0 $*" to `note` and exits with `status`.
    void addTool(const std::string& absolute, const std::filesystem::path& note, int status = 0) const
    {
        addToolAt(below(absolute), note, status);
    }
    static void addToolAt(const std::filesystem::path& tool, const std::filesystem::path& note, int status = 0)
    {
        std::filesystem::create_directories(tool.parent_path());
        std::ofstream(tool) << "#!/bin/sh\necho \"$0 $*\" >> '" << note.string() << "'\nexit " << status << "\n";
        ::chmod(tool.c_str(), 0755);
    }
    void addFile(const std::string& absolute, const std::string& contents) const
    {
        const auto file = below(absolute);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace keys_test
