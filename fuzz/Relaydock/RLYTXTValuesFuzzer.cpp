// RLYTXTValuesFuzzer: any bytes as a receiver's TXT record, and every value the route framework reads out of it.
#include "RLYDeviceIdentity.h"
#include "RLYLocalServices.h"
#include "RLYNetworkDevice.h"
#include "RLYSymbols.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const RLYTxtRecord record = parseTXTRecord(std::span(data, size));
    const std::string prefix(RLYDeviceUIDPrefix);

    // A device's UID is always under the prefix, and without a record's say it is the address it was given.
    const std::string uid = RLYDeviceUID(record, "AA:BB:CC:DD:EE:FF");
    if (!uid.starts_with(prefix))
        std::abort();
    if (!record.contains("deviceid") && !record.contains("gid") && uid != prefix + "AA:BB:CC:DD:EE:FF")
        std::abort();
    if (auto deviceID = RLYTxtValue(record, "deviceid")) {
        const std::string mac = RLYCompatibleMacAddressString(*deviceID);
        // Normalised twice is normalised once.
        if (RLYCompatibleMacAddressString(mac) != mac)
            std::abort();
    }

    (void)airPlayFeatures(record);
    (void)airPlayStatusFlags(record);
    // The version check is an order: what meets a minimum meets every lower one.
    if (!airPlaySourceVersion(record, {}))
        std::abort();
    if (airPlaySourceVersion(record, {366, 0, 0}) && !(airPlaySourceVersion(record, {366}) && airPlaySourceVersion(record, {365, 99})))
        std::abort();

    for (const auto& [key, value] : record) {
        // A number read from a value writes back as a value that reads as the same number.
        if (auto number = RLYParseTxtInteger(value); number && RLYParseTxtInteger(std::to_string(*number)) != number)
            std::abort();
        for (const std::string& piece : chunked(value, 2))
            if (piece.empty() || piece.size() > 2)
                std::abort();
    }

    const auto model = RLYModelFromTxtRecord(record);
    if (model && !record.contains("am") && !record.contains("model"))
        std::abort();
    std::vector<std::string> members;
    if (model)
        members.push_back(*model);
    if (RLYSymbolNameForGroup(model, members).empty())
        std::abort();
    return 0;
}
