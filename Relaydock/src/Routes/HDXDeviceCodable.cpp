// HDXDeviceCodable: the archive through the device manager, the JSON form and a hash that agrees with equality.
#include "HDXDeviceCodable.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "RLYNetworkDevice.h"
#include "platform/Foundation/Base64.h"

using platform::foundation::Base64;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Turns a live device into a plain value of archive bytes and a name, and back again, with
// HDXDeviceManager making and reading the archive. fromDevice and jsonValue serve the sending
// side; fromJSONValue, then toHDXDevice or description, serve the receiving side. Reading the JSON
// checks only its shape and the Base64, so bytes that are no device archive come to light later,
// when a device is rebuilt from them. The route message decoders use the same error maker, so a
// malformed carrier and a malformed message fail with one domain and code.
platform::Error RLYDecodingError(const std::string& message)
{
    return platform::Error{RLYDecodingErrorDomain, RLYDecodingErrorCode, message};
}

platform::Result<HDXDeviceCodable> HDXDeviceCodable::fromDevice(const HDXDevice& device)
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    // shared_from_this needs a device that a shared_ptr already owns and throws for any other. The
    // const_cast yields a pointer to a non-const device, which the const reference alone would not
    // give.
    const auto self = const_cast<HDXDevice&>(device).shared_from_this();
    const auto archive = manager->archiveForDevice(self);
    if (!archive)
        return platform::Error{"com.velmora.Relaydock", 0, "The device has no archive: " + device.description()};
    return HDXDeviceCodable{std::vector<uint8_t>(archive->begin(), archive->end()), strippingProcessName(device.name())};
}

platform::Result<std::shared_ptr<HDXDevice>> HDXDeviceCodable::toHDXDevice() const
{
    const std::string archive(data.begin(), data.end());
    auto device = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(archive);
    if (!device)
        return platform::Error{"com.velmora.Relaydock", 0, "The device archive cannot be read"};
    return device;
}

std::string HDXDeviceCodable::description() const
{
    // A stored name answers without the manager; only a nameless carrier pays for rebuilding its
    // device.
    if (name)
        return *name;
    auto manager = HDXDeviceManager::sharedDeviceManager();
    if (auto device = manager->deviceFromArchive(std::string(data.begin(), data.end()))) {
        const auto uid = device->deviceUID();
        if (uid)
            manager->adoptHiddenDevice(&*uid);
        return device->displayName();
    }
    return "Unknown Device";
}

Value HDXDeviceCodable::jsonValue() const
{
    Dictionary dictionary;
    dictionary.set(Value("data"), Value(Base64::encode(data)));
    if (name)
        dictionary.set(Value("name"), Value(*name));
    return Value(std::move(dictionary));
}

platform::Result<HDXDeviceCodable> HDXDeviceCodable::fromJSONValue(const Value& value)
{
    if (!value.dictionary())
        return RLYDecodingError("Expected to decode a device but found another kind of value.");
    const Value* data = value.find("data");
    if (!data)
        return RLYDecodingError("No value associated with key \"data\".");
    if (!data->string())
        return RLYDecodingError("Expected to decode Data for key \"data\" but found another kind of value.");
    auto bytes = Base64::decode(*data->string());
    if (!bytes)
        return RLYDecodingError("Encountered Data that is not valid Base64 for key \"data\".");
    HDXDeviceCodable carrier{std::move(*bytes), std::nullopt};
    // A null name reads like an absent one, though jsonValue leaves the key out instead of writing
    // null.
    if (const Value* name = value.find("name"); name && !name->isNull()) {
        if (!name->string())
            return RLYDecodingError("Expected to decode String for key \"name\" but found another kind of value.");
        carrier.name = *name->string();
    }
    return carrier;
}

size_t HDXDeviceCodable::hash() const
{
    // The data, then a presence mark and the name, so that equal carriers hash alike.
    size_t seed = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // The shifts make the order of mixing count. An absent name mixes in 0 alone, an empty one
    // mixes in 1 and then the hash of the empty text.
    const auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(name ? 1 : 0);
    if (name)
        mix(std::hash<std::string>()(*name));
    return seed;
}
