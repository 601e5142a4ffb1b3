// KSAudiodClient: the daemon's virtual devices, the virtual-device product's version, and a device's runners.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodServer.h"

#include "HDXDeviceManager.h"
#include "HDXDeviceQueries.h"
#include "HDXError.h"
#include "HDXPropertyAddress.h"
#include "HDXVirtualDeviceConfig.h"
#include "NSObject+HDX.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The graph framework's virtual-device class, looked up when a reply needs it.
constexpr std::string_view kGraphDeviceClassName = "WLVirtualDevice";

// Shared by create and update: both send the same body, the archived config under "config", and
// differ only in the stub. A null config is refused here, before archive() dereferences it and
// before the request lock is taken.
platform::Result<Dictionary> sendConfig(
    KSAudiodClient& client, KSAudiodDataStub stub, const HDXVirtualDeviceConfig* config)
{
    if (!config)
        return hdx_errorWithString("config not valid");
    return KSAudiodSendArchive(client, stub, Dictionary {{"config", Value(config->archive())}});
}

// Passes a result through unchanged and logs its error on the way, so a method can log and return
// in one expression. The format needs one %@, which the error's message fills.
template<typename T>
platform::Result<T> logged(platform::Result<T> result, std::string_view format)
{
    if (!result)
        KSAudiodLogFailure(format, result.error());
    return result;
}

} // namespace

// Fails either when the request does or when "uids" in the reply is not an array of strings; each
// path logs once. The strings are copied out, so the list outlives the reply.
platform::Result<std::vector<std::string>> KSAudiodClient::fetchVirtualDeviceUIDs()
{
    auto reply = KSAudiodSendHeader(*this, KSAudiodServerDeviceUIDs);
    if (!reply)
        return logged(platform::Result<std::vector<std::string>>(reply.error()), "virtualDeviceUIDs: %@\n");
    return logged(KSAudiodReplyStrings(reply.value(), "uids"), "virtualDeviceUIDs: %@\n");
}

// The failure has already been logged by the fetch. An empty list therefore means either no
// devices or a failed request; callers that must tell them apart use fetchVirtualDeviceUIDs().
std::vector<std::string> KSAudiodClient::virtualDeviceUIDs()
{
    auto uids = fetchVirtualDeviceUIDs();
    return uids ? uids.value() : std::vector<std::string> {};
}

// The daemon's reply only tells whether the creation was accepted; the returned devices are
// resolved locally from the same config.
platform::Result<std::vector<std::shared_ptr<HDXDevice>>> KSAudiodClient::createVirtualDevice(
    const HDXVirtualDeviceConfig* config)
{
    auto reply = sendConfig(*this, KSAudiodServerCreateDevice, config);
    if (!reply)
        return logged(platform::Result<std::vector<std::shared_ptr<HDXDevice>>>(reply.error()), "createVirtualDevice: %@\n");
    // The archives resolve before the system lists the devices.
    auto manager = HDXDeviceManager::sharedDeviceManager();
    std::vector<std::shared_ptr<HDXDevice>> devices;
    // The order true, false puts the input side first. A side with no archive, or whose archive
    // gives no device, is skipped without an error: a config with only an output side yields one
    // device, and success with an empty vector is possible. Position alone thus doesn't tell a
    // caller which side a device is.
    for (bool input : {true, false}) {
        std::optional<std::string> archive = manager->archiveFromConfig(config, input);
        if (!archive)
            continue;
        if (auto device = manager->deviceFromArchive(*archive))
            devices.push_back(std::move(device));
    }
    return devices;
}

platform::Result<void> KSAudiodClient::updateVirtualDevice(const HDXVirtualDeviceConfig* config)
{
    return logged(KSAudiodSucceeded(sendConfig(*this, KSAudiodServerUpdateDevice, config)), "updateVirtualDevice: %@\n");
}

platform::Result<void> KSAudiodClient::deleteVirtualDevice(const std::string* uid)
{
    // Checked before the body is built, since building it dereferences the pointer.
    if (!uid)
        return logged(platform::Result<void>(hdx_errorWithString("UID not valid")), "deleteVirtualDevice: %@\n");
    return logged(KSAudiodSucceeded(KSAudiodSendArchive(*this, KSAudiodServerDeleteDevice, Dictionary {{"uid", *uid}})),
        "deleteVirtualDevice: %@\n");
}

platform::Result<std::shared_ptr<HDXVirtualDeviceConfig>> KSAudiodClient::fetchVirtualDevice(const std::string* uid)
{
    // The steps run in a lambda so that every early return meets the single logging decision
    // below. The archive pointer refers into the reply, which stays alive until the config has
    // been read from it.
    auto decoded = [&]() -> platform::Result<std::shared_ptr<HDXVirtualDeviceConfig>> {
        if (!uid)
            return hdx_errorWithString("UID not valid");
        auto reply = KSAudiodSendArchive(*this, KSAudiodServerDeviceForUID, Dictionary {{"uid", *uid}});
        if (!reply)
            return reply.error();
        const Value* archive = reply.value().find("config");
        if (!archive)
            return hdx_errorWithString("reply not valid");
        // Tested before the dictionary is handed to allocFromArchive(), so a "config" of another
        // kind becomes an error.
        if (!hdx_isKindOfDictionary(archive))
            return hdx_errorWithString("class not available");
        // Decoding takes two steps: the archive and the graph framework's class decide which
        // object is allocated, then initWithArchive() fills it. If the second step fails, the
        // allocated object is dropped and only the error is returned.
        auto config = HDXVirtualDeviceConfig::allocFromArchive(
            archive->dictionary(), HDXVirtualDeviceConfig::classNamed(kGraphDeviceClassName));
        if (!config)
            return hdx_errorWithString("class not available");
        if (auto read = config->initWithArchive(archive); !read)
            return read.error();
        return config;
    }();
    // An unknown UID is an ordinary answer, so it is returned as an error but not logged. The
    // match is on the exact message, which arrives through the daemon's "error" entry; changing
    // that text would make each such lookup log.
    if (!decoded && decoded.error().message != "device not found")
        KSAudiodLogFailure("virtualDeviceForUID: %@\n", decoded.error());
    return decoded;
}

// Null stands for every failure, an unknown UID included.
std::shared_ptr<HDXVirtualDeviceConfig> KSAudiodClient::virtualDeviceForUID(const std::string& uid)
{
    auto config = fetchVirtualDevice(&uid);
    return config ? config.value() : nullptr;
}

std::vector<std::string> KSAudiodClient::wirefoldDeviceUIDs()
{
    std::vector<std::string> uids;
    // The list is this call's own temporary, so the matching strings can be moved out of it.
    for (std::string& uid : virtualDeviceUIDs()) {
        if (HDXVirtualDeviceConfig::isWirefoldDeviceUID(uid))
            uids.push_back(std::move(uid));
    }
    return uids;
}

// Uses the plain frame because the answer is a number written through the pointer, not an archive.
// The frame is synchronous, so the local variable outlives the request. Logging is left to
// wirefoldDeviceVersion().
platform::Result<uint32_t> KSAudiodClient::getWirefoldDeviceVersion()
{
    uint32_t version = 0;
    auto framed = _performRPC([&](uint32_t port) { return KSAudiodServerGetWirefoldDeviceVersion(port, &version); });
    if (!framed)
        return framed.error();
    return version;
}

// A value that is not a number is refused without a request. Nothing is logged here; the uint32_t
// overload does that for its callers.
platform::Result<void> KSAudiodClient::setWirefoldDeviceVersion(const Value& version)
{
    if (!hdx_isKindOfNumber(&version))
        return hdx_errorWithString("Wirefold version not valid");
    auto value = uint32_t(version.integerValue().value_or(0));
    return _performRPC([&](uint32_t port) { return KSAudiodServerSetWirefoldDeviceVersion(port, value); });
}

// Gives 0 on failure, which a caller can't tell from a reported version of 0.
uint32_t KSAudiodClient::wirefoldDeviceVersion()
{
    auto version = logged(getWirefoldDeviceVersion(), "getWirefoldDeviceVersion: %@\n");
    return version ? version.value() : 0;
}

// Wrapping the number in a Value selects the other overload; passing the bare uint32_t would call
// this method again without end.
void KSAudiodClient::setWirefoldDeviceVersion(uint32_t version)
{
    (void)logged(setWirefoldDeviceVersion(Value(version)), "setWirefoldDeviceVersion: %@\n");
}

// Each lookup step may come up empty, and any of them leads to an empty list. The entries and
// runners pointers refer into the property, which must stay in scope while they are read.
std::vector<int32_t> KSAudiodClient::runnersForVirtualDevice(const std::string& uid)
{
    AudioObjectID device = HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid);
    std::optional<Value> property = HDXPropertyAddress::ksPlugInDeviceRunners().objectForObjectID(device);
    const Dictionary* entries = property ? property->dictionary() : nullptr;
    const Value* runners = entries ? entries->find("runners") : nullptr;
    std::vector<int32_t> pids;
    if (!runners || !runners->array())
        return pids;
    for (const Value& pid : *runners->array()) {
        // An element without an integer value is skipped, and the rest are still returned.
        if (auto number = pid.integerValue())
            pids.push_back(int32_t(*number));
    }
    return pids;
}
