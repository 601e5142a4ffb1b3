// KSPayloadArchiveFuzzer: payload archives unpacked into a scratch directory, and bare record streams parsed.
#include "KSPayloadArchive.h"
#include "KSPayloadRecordStream.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// The first byte picks the form: even, the rest is a whole archive, extracted
// below a scratch directory made for this input and removed with it (so a
// fuzzer killed mid-run leaves one at most); odd, the rest is an expanded
// record stream, only parsed (random bytes seldom make valid XZ data, so this
// reaches the record checks directly).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        std::string scratch = "/tmp/ks-payload-fuzz-XXXXXX";
        if (!mkdtemp(scratch.data()))
            std::abort();
        const std::string destination = scratch + "/destination";
        ArchiveExtract(rest, destination.c_str(), data[0] & 2 ? 0 : 1);
        if (ArchiveDelete(scratch.c_str()) != 0)
            std::abort();
    } else {
        KSPayloadRecordStream stream;
        (void)stream.parse(rest, sizeof "/tmp/ks-payload-fuzz-XXXXXX/destination");
    }
    return 0;
}
