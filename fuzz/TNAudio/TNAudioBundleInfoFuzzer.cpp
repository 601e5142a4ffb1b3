// TNAudioBundleInfoFuzzer: the Info.plist of another application's bundle, as the engine and the installer read it.
//
// The input is the bundle's Contents/Info.plist, written into a scratch bundle
// in memory-backed storage whose executable sits in Contents/MacOS; both
// readers of the file go through it.
#include "KSInstallVersions.h"
#include "TNAudioBundleLookup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string& scratchBundle()
{
    static const std::string& bundle = *new std::string([] {
        char pattern[] = "/dev/shm/bundle-info-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) {
            std::perror("TNAudioBundleInfoFuzzer: no scratch folder in /dev/shm");
            std::abort();
        }
        std::string bundle = std::string(made) + "/Player.bundle";
        mkdir(bundle.c_str(), 0700);
        mkdir((bundle + "/Contents").c_str(), 0700);
        mkdir((bundle + "/Contents/MacOS").c_str(), 0700);
        std::ofstream(bundle + "/Contents/MacOS/Player") << "#!/bin/sh\n";
        return bundle;
    }());
    // A replay or a bounded run ends through exit: the scratch folder goes with it.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(scratchBundle()).parent_path(), ignored);
    }) == 0;
    (void)removedAtExit;
    return bundle;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& bundle = scratchBundle();
    {
        std::ofstream file(bundle + "/Contents/Info.plist", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const KSBundleVersionInfo version = KSReadBundleVersionInfo(bundle);
    (void)version;
    (void)TNAudioBundleLookup::infoDictionary(bundle);
    (void)TNAudioBundleLookup::bundleDisplayName(bundle);
    (void)TNAudioBundleLookup::bundleOfExecutable(bundle + "/Contents/MacOS/Player");
    return 0;
}
