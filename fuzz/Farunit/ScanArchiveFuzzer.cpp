// ScanArchiveFuzzer: the scanner's standard output, decoded, its records normalised and their uids parsed.
#include "VLAUComponentUID.h"
#include "VLAUScanArchive.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto root = VLAUDecodeScanArchive(std::span(data, size));
    if (!root.ok())
        return 0;
    platform::foundation::Value records = VLAUNormalizeScanRecords(root.value());
    // Descriptors are interned for good, so the fuzzer stops at the uid parse
    // that decides which records the list takes.
    for (size_t i = 0; i < records.count(); ++i) {
        AudioComponentDescription description;
        (void)VLAUComponentDescriptionFromUID(*records.at(i)->find("uid")->string(), &description);
    }
    return 0;
}
