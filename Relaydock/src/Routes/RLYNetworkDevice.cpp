// RLYNetworkDevice: override readers, TXT feature words and the routing kinds of network receivers.
#include "RLYNetworkDevice.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXVirtualDeviceConfig.h"
#include "RLYOverrideKeys.h"
#include "RLYServiceNames.h"
#include "RLYUserDefaults.h"

using platform::foundation::Value;

namespace {

// Answers questions about a network receiver from the overrides on its device object, chiefly its
// TXT record, and matches receivers with the system's own AirPlay devices. Small readers turn
// override values into typed optionals, the TXT parsers turn texts into feature bits, flags and
// version parts, and the routing predicates combine these with the user's settings. Unreadable
// input mostly becomes absent or zero instead of an error, so a predicate answers even for a
// receiver with a poor record. Nothing is cached: each call reads the overrides again.
std::optional<std::string> textOverride(const HDXDevice& device, std::string_view key)
{
    const auto value = device.overrideForKey(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<double> numberOverride(const HDXDevice& device, std::string_view key)
{
    const auto value = device.overrideForKey(key);
    if (!value || !value->number())
        return std::nullopt;
    return value->doubleValue();
}

// The long key wins whenever it has a value, even an empty one; the short key is read only when
// the long one is absent.
std::string txtValue(const RLYTxtRecord& txt, const char* key, const char* shortKey)
{
    if (auto value = RLYTxtValue(txt, key))
        return *value;
    return RLYTxtValue(txt, shortKey).value_or("");
}

std::string lowerWithoutHexPrefix(std::string_view original)
{
    // Lower-casing first lets one search find "0X" too. The prefix must go because from_chars in
    // base 16 does not accept it.
    std::string text = RLYLowerCased(original);
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x"))
        text.erase(at, 2);
    return text;
}

std::optional<uint64_t> hexWord(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be digits: "1f" gives 31, while "1fz" and a value beyond 64 bits give
    // none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string trimmed(const std::string& text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<std::string> nonEmptyPieces(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        // A missing separator makes the end the text's size, so the last piece is taken and the
        // next start, one past the size, ends the loop. "a,,b" gives "a" and "b".
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

RLYUserDefaults& settingsOr(RLYUserDefaults* settings)
{
    return settings ? *settings : RLYUserDefaults::shared();
}

} // namespace

std::string strippingProcessName(std::string_view text)
{
    const std::string suffix = " [" + RLYProcessName() + "]";
    std::string result(text);
    // The search resumes where the suffix was cut, so suffixes standing back to back all go.
    for (size_t at = result.find(suffix); at != std::string::npos; at = result.find(suffix, at))
        result.erase(at, suffix.size());
    return result;
}

std::string rlyServiceName(const HDXDevice& device)
{
    return textOverride(device, RLYServiceName).value_or(device.name());
}

std::optional<std::string> rlyServiceType(const HDXDevice& device)
{
    return textOverride(device, RLYServiceType);
}

std::optional<RLYTxtRecord> rlyTxtRecordOf(const HDXDevice& device)
{
    const auto value = device.overrideForKey(RLYTxtRecordKey);
    if (!value || !value->dictionary())
        return std::nullopt;
    RLYTxtRecord record;
    for (const auto& [key, entry] : *value->dictionary()) {
        // One entry that is not text voids the whole record; callers never see a partly read one.
        if (!key.string() || !entry.string())
            return std::nullopt;
        record[*key.string()] = *entry.string();
    }
    return record;
}

std::optional<int64_t> rlyDeviceIndex(const HDXDevice& device)
{
    const auto value = device.overrideForKey(RLYDeviceIndex);
    if (!value || !value->number())
        return std::nullopt;
    return value->integerValue();
}

std::optional<double> rlyLastVolume(const HDXDevice& device)
{
    return numberOverride(device, RLYDeviceLastVolume);
}

void setRlyLastVolume(HDXDevice& device, std::optional<double> volume)
{
    // No volume passes an empty optional as the override, not a zero volume.
    device.setOverride(volume ? std::optional(Value(*volume)) : std::nullopt, RLYDeviceLastVolume);
}

void setDefaultSymbolName(HDXDevice& device, std::optional<std::string> name)
{
    device.setOverride(name ? std::optional(Value(*name)) : std::nullopt, RLYDefaultSymbolName);
}

double airplayLatency(const HDXDevice& device)
{
    return numberOverride(device, RLYDeviceLatency).value_or(0.0);
}

void setAirplayLatency(HDXDevice& device, double seconds)
{
    device.setOverride(Value(seconds), RLYDeviceLatency);
}

std::vector<std::string> rlyPickerNames(const HDXDevice& device)
{
    std::vector<std::string> names{rlyServiceName(device)};
    if (auto txt = rlyTxtRecordOf(device)) {
        if (auto gpn = RLYTxtValue(*txt, "gpn"); gpn && !gpn->empty() && *gpn != names.front())
            names.push_back(*gpn);
    }
    return names;
}

bool isRLYDevice(const HDXDevice& device)
{
    return device.deviceUID().value_or("").starts_with(RLYDeviceUIDPrefix);
}

uint64_t airPlayFeatures(const RLYTxtRecord& txt)
{
    const auto pieces = nonEmptyPieces(txtValue(txt, "features", "ft"), ',');
    if (pieces.empty())
        return 0;
    // The words are read low first: "0x5A7FFFF7,0x1E" gives 0x1E5A7FFFF7. An unreadable low word
    // counts as 0 and the high word still applies; an unreadable high word leaves the low one
    // alone. Pieces after the second are ignored.
    const uint64_t low = hexWord(lowerWithoutHexPrefix(trimmed(pieces[0]))).value_or(0);
    if (pieces.size() < 2)
        return low;
    const auto high = hexWord(lowerWithoutHexPrefix(trimmed(pieces[1])));
    return high ? (low | (*high << 32)) : low;
}

uint64_t airPlayStatusFlags(const RLYTxtRecord& txt)
{
    return hexWord(lowerWithoutHexPrefix(txtValue(txt, "flags", "sf"))).value_or(0);
}

bool airPlaySourceVersion(const RLYTxtRecord& txt, const std::vector<int64_t>& minimum)
{
    std::vector<int64_t> parsed;
    for (const std::string& piece : nonEmptyPieces(txtValue(txt, "srcvers", "vs"), '.')) {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // A piece that is not wholly a number counts as 0 but keeps its place, so the pieces after
        // it are still compared at the right position.
        parsed.push_back(error == std::errc() && end == piece.data() + piece.size() ? value : 0);
    }
    for (size_t i = 0; i < minimum.size(); ++i) {
        // The first differing part decides, and missing parts count as 0. Against 366.0.0, "366"
        // passes as equal, "377.1" passes on its first part and "365.9" fails there.
        const int64_t have = i < parsed.size() ? parsed[i] : 0;
        if (have != minimum[i])
            return minimum[i] < have;
    }
    return true;
}

bool supportsGroupedAirPlay(const HDXDevice& device, RLYUserDefaults* settings)
{
    RLYUserDefaults& defaults = settingsOr(settings);
    // A device of this service type is decided by its own setting alone, before its TXT record is
    // looked at.
    if (rlyServiceType(device) == "_raop._tcp.")
        return defaults.legacyGroupedAirPlay();
    const auto txt = rlyTxtRecordOf(device);
    if (!txt)
        return false;
    if (defaults.legacyAirPlay()) {
        const uint64_t features = airPlayFeatures(*txt);
        // Bits 40 and 41 lie in the second word of "features", as its bits 8 and 9, so "0x0,0x300"
        // sets both. A receiver that sends only a 32-bit low word cannot pass.
        const bool bits = (features >> 40 & 1) && (features >> 41 & 1);
        return bits && airPlaySourceVersion(*txt, {366, 0, 0}) && (airPlayStatusFlags(*txt) & 8) == 0;
    }
    return txt->contains("gid");
}

bool isSystemOutputOnlyAirPlay(const HDXDevice& device, RLYUserDefaults* settings)
{
    RLYUserDefaults& defaults = settingsOr(settings);
    // The resolved settings are handed on, so both predicates judge under the same object.
    if (!defaults.legacyAirPlay() || !isRLYDevice(device) || supportsGroupedAirPlay(device, &defaults))
        return false;
    // A missing TXT record reads as no features, so bit 0 is clear and the answer is true.
    return (airPlayFeatures(rlyTxtRecordOf(device).value_or(RLYTxtRecord{})) & 1) == 0;
}

bool isSystemAirPlayDevice(const HDXDevice& candidate, const HDXDevice& receiver)
{
    const std::string uid = candidate.deviceUID().value_or("");
    if (uid.starts_with(RLYDeviceUIDPrefix) || !candidate.isAirPlay())
        return false;
    const auto mac = textOverride(receiver, RLYDeviceID);
    if (!mac)
        return false;
    // The dash after the address stops a longer identifier that merely begins alike from matching.
    // Prefix and suffix may share that dash, so nothing needs to stand between them.
    return uid.starts_with(RLYCompatibleMacAddressString(*mac) + "-") && uid.ends_with("-airplay");
}

bool isDefaultThroughSystemAirPlayDevice(const HDXDevice& receiver, RLYUserDefaults* settings)
{
    if (!isSystemOutputOnlyAirPlay(receiver, settings))
        return false;
    const auto output = HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice();
    return output && isSystemAirPlayDevice(*output, receiver);
}

std::shared_ptr<HDXDevice> systemOutputOnlyAirPlayDevice(const HDXDevice& systemDevice, RLYUserDefaults* settings)
{
    if (isRLYDevice(systemDevice) || !systemDevice.isAirPlay())
        return nullptr;
    // The reverse lookup: from the system's device to the receiver it stands for. The first
    // connected match wins.
    for (const auto& device : HDXDeviceManager::sharedDeviceManager()->connectedDevices()) {
        if (isSystemOutputOnlyAirPlay(*device, settings) && isSystemAirPlayDevice(systemDevice, *device))
            return device;
    }
    return nullptr;
}

std::shared_ptr<HDXDevice> RLYCreateDevice(const std::string& name, const std::string& uid, bool isInput)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setName(name);
    config->setDeviceUID(uid);
    config->setHidden(false);
    // The channel counts are fixed at none in and two out; `isInput` affects only the archive call
    // below.
    config->setChannelCount(0, kAudioObjectPropertyScopeInput);
    config->setChannelCount(2, kAudioObjectPropertyScopeOutput);
    auto manager = HDXDeviceManager::sharedDeviceManager();
    const auto archive = manager->archiveFromConfig(config.get(), isInput);
    if (!archive)
        return nullptr;
    return manager->deviceFromArchive(*archive);
}
