// HDXStoreArchiverFuzzer: any bytes give a value or an error; a value survives writing and reading again.
#include "HDXSignatureCoder.h"
#include "HDXStoreArchiver.h"
#include "NSObject+HDXKeyPath.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = HDXStoreArchiver::unarchiveObject(std::span<const uint8_t>(data, size));
    if (!decoded)
        return 0;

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
    return 0;
}
