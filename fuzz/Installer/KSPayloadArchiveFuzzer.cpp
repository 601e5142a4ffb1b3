// KSPayloadArchiveFuzzer: payload archives unpacked into a scratch directory, and bare record streams parsed.
#include "KSPayloadArchive.h"
#include "KSPayloadRecordStream.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// The first byte picks the form: even, the rest is a whole archive, extracted
// below a scratch directory and removed again; odd, the rest is an expanded
// record stream, only parsed (random bytes seldom make valid XZ data, so this
// reaches the record checks directly).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Emptied after every input, and removed itself when the process ends.
    struct Scratch {
        Scratch()
        {
            if (!mkdtemp(path.data()))
                std::abort();
        }
        ~Scratch() { ArchiveDelete(path.c_str()); }
        std::string path = "/tmp/ks-payload-fuzz-XXXXXX";
    };
    static const Scratch scratchDirectory;
    const std::string& scratch = scratchDirectory.path;
    std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::string destination = scratch + "/destination";
        ArchiveExtract(rest, destination.c_str(), data[0] & 2 ? 0 : 1);
        if (ArchiveDelete(destination.c_str()) != 0)
            std::abort();
    } else {
        KSPayloadRecordStream stream;
        (void)stream.parse(rest, scratch.size());
    }
    return 0;
}
