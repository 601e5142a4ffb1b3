// MediaOutputs: the outputs a process can play to, by unique ID, and the one it plays to by default.
#pragma once

// A renderer with no output device set, or one whose ID names no output,
// plays to the default output. Tests (and the simulated network) install
// theirs here; reset() forgets them all. Any thread.

#include "platform/Media/MediaOutput.h"

#include <memory>
#include <string>

namespace platform::media {

class MediaOutputs {
public:
    static void setDefaultOutput(std::shared_ptr<MediaOutput> output);
    static std::shared_ptr<MediaOutput> defaultOutput();
    // Replaces an output of the same ID.
    static void add(std::shared_ptr<MediaOutput> output);
    static void remove(const std::string& uniqueID);
    // The output of that ID, else the default one (which may be none).
    static std::shared_ptr<MediaOutput> outputForUniqueID(const std::string& uniqueID);
    static void reset();
};

} // namespace platform::media
