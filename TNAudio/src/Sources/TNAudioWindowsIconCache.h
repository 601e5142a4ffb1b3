// TNAudioWindowsIconCache: Windows programs' icons read from their executables, each file read once in the process's life.
#pragma once

// One process-wide table from an executable's path to its image or to the
// remembered absence of one; entries are never removed. The table's lock
// guards only lookups and stores: files are read outside it, so two callers
// that miss on one path both read it and the later store wins. Any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "MWImageCenter.h"

class TNAudioWindowsIconCache {
public:
    // The path comes from another process's arguments, so only a regular
    // file of at most this size is read, and nothing that could block
    // (a FIFO, a device) is ever opened for reading.
    static constexpr uint64_t kMaxExecutableSize = uint64_t(1) << 30;

    // The executable's icon at its own size, or nothing when the file cannot
    // be read or holds no icon. Reads the file (mapped) every time.
    static std::optional<MWImage> loadWindowsExecutableImage(const std::string& path);
    // The cached image (loaded on a miss) resized to `size`; a remembered absence gives nothing.
    static std::optional<MWImage> cachedWindowsExecutableIcon(const std::string& path, double size);
    // Steps 1 and 2 of the above: the cached or freshly loaded image at its own size.
    static std::optional<MWImage> cachedImage(const std::string& path);

    TNAudioWindowsIconCache() = delete;
};

// `image` at `size` points square; nothing for nothing or a size that is not positive.
std::optional<MWImage> vl_imageWithSize(const std::optional<MWImage>& image, double size);
