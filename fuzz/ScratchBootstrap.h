// ScratchBootstrap: points the Mach stand-in's names and sockets at a folder of the harness's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

// So that nothing on the machine is reached or shadowed by a name the input
// picks. Directly in /tmp, not below TMPDIR: the sockets made in it must fit a
// socket address. Call once, before the first input; the folder goes with the
// process when it exits normally.
inline void useScratchBootstrap()
{
    // Never freed: the exit handler below reads it after every other static may be gone.
    static auto& folder = *new std::string("/tmp/tnfz-XXXXXX");
    if (!mkdtemp(folder.data()) || chmod(folder.c_str(), 0700) != 0 || setenv("TONARA_BOOTSTRAP_DIR", folder.c_str(), 1) != 0)
        std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}
