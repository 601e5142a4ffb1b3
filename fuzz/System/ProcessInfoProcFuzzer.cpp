// ProcessInfoProcFuzzer: what other processes' /proc entries say, which any process of the user can shape.
//
// The input holds the texts of one process's stat, status, comm, cmdline and
// environ and of the system's stat, in that order, separated by "\n====\n";
// missing parts are missing files. They are written into a scratch tree read
// as /proc, whose process also has an executable link.
#include "platform/System/ProcessInfoProc.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr pid_t kPID = 4242;

void removeTree(const std::string& root)
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

const std::string& scratchRoot()
{
    static const std::string& root = *new std::string([] {
        // Memory-backed: six files are written for every input.
        char pattern[] = "/dev/shm/procinfo-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) {
            std::perror("ProcessInfoProcFuzzer: no scratch folder in /dev/shm");
            std::abort();
        }
        std::string root = made;
        mkdir((root + "/" + std::to_string(kPID)).c_str(), 0700);
        (void)symlink("/usr/bin/true", (root + "/" + std::to_string(kPID) + "/exe").c_str());
        return root;
    }());
    // A replay or a bounded run ends through exit: the tree goes with it.
    static const bool removedAtExit = std::atexit([] { removeTree(scratchRoot()); }) == 0;
    (void)removedAtExit;
    return root;
}

void put(const std::string& path, std::string_view bytes, bool present)
{
    if (!present) {
        unlink(path.c_str());
        return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::system::ProcessInfoProc;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSeparator = "\n====\n";
    const std::string process = scratchRoot() + "/" + std::to_string(kPID) + "/";
    const std::array<std::string, 6> paths {process + "stat", process + "status", process + "comm", process + "cmdline",
        process + "environ", scratchRoot() + "/stat"};
    for (const std::string& path : paths) {
        const size_t split = input.find(kSeparator);
        const bool present = !input.empty() || split != std::string_view::npos;
        put(path, input.substr(0, split), present);
        input = split == std::string_view::npos ? std::string_view() : input.substr(split + kSeparator.size());
    }

    const ProcessInfoProc info(scratchRoot());
    (void)info.name(kPID);
    (void)info.commandName(kPID);
    (void)info.executablePath(kPID);
    (void)info.parentPID(kPID);
    (void)info.processGroupID(kPID);
    (void)info.startTime(kPID);
    auto area = info.argumentArea(kPID);
    auto table = info.processTable();
    // Only the one process is there to be listed, with what its own entries say.
    if (table && table->size() > 1)
        __builtin_trap();
    if (table && table->size() == 1 && table->front().pid != kPID)
        __builtin_trap();
    (void)area;
    return 0;
}
