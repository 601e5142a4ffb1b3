// ScratchSettings: points the settings a fuzz target's code writes at a folder of the harness's own in memory.
#pragma once

#include "platform/Defaults/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>

// /dev/shm where the machine has one: each input's write to the user's own
// settings file, flushed to the disk, cost more than the input, and a fuzzer
// has no business changing the user's settings. Call once, before the first input;
// the folder goes with the process when it exits normally, as a replay of the seeds does.
inline void useScratchSettings()
{
    const std::filesystem::path shm("/dev/shm");
    // Never freed: the exit handler below reads it after every other static may be gone.
    static auto& folder = *new std::string(((std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path())
        / "tonara-fuzz-settings-XXXXXX").string());
    if (!mkdtemp(folder.data()))
        std::abort();
    platform::defaults::UserDefaults::setDirectory(std::filesystem::path(folder));
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}
