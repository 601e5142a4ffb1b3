// RLYTXTRecordFuzzer: any bytes as a receiver's TXT record; every decoded pair is a valid key with UTF-8 text, and re-encodes to itself.
#include "RLYLocalServices.h"
#include "platform/Foundation/Strings.h"
#include "platform/Network/TXTRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const RLYTxtRecord record = parseTXTRecord(std::span(data, size));
    platform::network::TXTDictionary dictionary;
    for (const auto& [key, value] : record) {
        if (key.empty() || key.size() > 255 || key.find('=') != std::string::npos
            || !platform::foundation::isValidUTF8(value))
            std::abort();
        dictionary.emplace(key, platform::network::TXTValue(value.begin(), value.end()));
    }
    // What was read from one record always fits one again.
    auto encoded = platform::network::dataFromTXTRecordDictionary(dictionary);
    if (!encoded || parseTXTRecord(*encoded) != record)
        std::abort();
    return 0;
}
