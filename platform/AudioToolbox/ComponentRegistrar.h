// ComponentRegistrar: the stand-in for the system's component registrar, which a scan may end to see installs afresh.
#pragma once

// The platform's registrar caches what is installed, and ending it (the
// scanner does, by name) makes the next walk read the installed components
// again. Here each process keeps its own registry, so ending the registrar
// drops this process's registry, made again from the installed plug-ins on
// next use. No process is ever signalled. When $TONARA_AU_REGISTRAR_LOG names
// a file, each ending appends a line there (for tests in other processes).

namespace platform::audiotoolbox {

class ComponentRegistrar {
public:
    static void terminate();
    // Endings in this process.
    static int terminations();
};

} // namespace platform::audiotoolbox
