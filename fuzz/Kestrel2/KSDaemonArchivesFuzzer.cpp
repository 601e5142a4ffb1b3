// KSDaemonArchivesFuzzer: graph configurations and client-registry entries as the daemon's replies carry them.
#include "HDXGraphConfig.h"
#include "KSClientEntry.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/JSON.h"
#include "platform/Foundation/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using platform::foundation::Value;

// The first byte picks the outer form: 'J' for JSON text, anything else a property list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZLLogCapture capture; // Rejections log; keep them off the trace ring.
    if (size == 0)
        return 0;
    std::span<const uint8_t> body(data + 1, size - 1);
    platform::Result<Value> archive = data[0] == 'J'
        ? platform::foundation::JSON::read(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))
        : platform::foundation::PropertyList::read(body);
    capture.clear();
    if (!archive)
        return 0;
    // What was accepted writes an archive that reads back alike.
    if (auto config = HDXGraphConfig::allocFromArchive(&*archive); config && config->initWithArchive(&*archive)) {
        Value written(config->archive());
        HDXGraphConfig reread;
        if (!reread.initWithArchive(&written) || !(reread.archive() == config->archive()))
            abort();
        (void)config->signature();
    }
    if (auto entry = KSClientEntry::initWithArchive(&*archive)) {
        Value written(entry->archive());
        auto reread = KSClientEntry::initWithArchive(&written);
        if (!reread || !(*reread == *entry))
            abort();
    }
    return 0;
}
