// HDXStoreArchiverFuzzer: any bytes give a value or an error; a value survives writing and reading again.
#include "HDXSignatureCoder.h"
#include "HDXStoreArchiver.h"
#include "NSObject+HDXKeyPath.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkArchive(std::span<const uint8_t> data)
{
    auto decoded = HDXStoreArchiver::unarchiveObject(data);
    if (!decoded)
        return;

    // Everything the reader makes, the writer can write, and the written form is stable.
    auto written = HDXStoreArchiver::archivedDataWithObject(*decoded);
    platform::check(written.ok(), "a decoded value could not be written again");
    auto again = HDXStoreArchiver::unarchiveObject(written->bytes());
    platform::check(again.ok(), "a written archive could not be read again");
    auto rewritten = HDXStoreArchiver::archivedDataWithObject(*again);
    platform::check(rewritten.ok() && *rewritten == *written, "writing a value twice gave different archives");

    // What callers do next with a decoded reply.
    HDXSignatureCoder coder;
    coder.encodeObject(*decoded);
    (void)coder.finalize();
    (void)hdx_keyPathDescription(*decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkArchive(std::span<const uint8_t>(data, size));
    // The reader logs what it cannot decode, and the log's own thread frees
    // each line after the input is done: the fuzzer then counts more
    // allocations than frees and scans the whole heap for a leak. Waiting for
    // the log keeps every input's allocations within the input.
    ZLLogFlush();
    return 0;
}
