// HDXDeviceReference: canonical text, parsing, generic UIDs, equality and matching.
#include "HDXDeviceReference.h"

#include "HDXDeviceReferenceHooks.h"

#include "HDXDeviceDirectory.h"
#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "NSObject+HDX.h"
#include "NSString+HDX.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Strings.h"
#include "platform/System/IOKitRegistry.h"
#include "platform/System/OperatingSystemVersion.h"

#include <cctype>
#include <cstdio>
#include <vector>

using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::JSONWriteOptions;
using platform::foundation::Value;
using platform::iokit::IOKitRegistry;
using platform::iokit::IOKitServiceID;
using platform::iokit::IOKitValue;

// Text and attributes are kept side by side so that neither has to be rebuilt on request. They
// need not match word for word: initWithString keeps the text it was given but may shorten the
// generic UID in the attributes.
struct HDXDeviceReference::Storage {
    std::string text;
    Dictionary attributes;
};

namespace {

constexpr UInt32 kTransportUSB = 0x75736220;         // "usb "
constexpr UInt32 kTransportDisplayPort = 0x64707274; // "dprt"
constexpr std::string_view kUSBEnginePrefix = "AppleUSBAudioEngine:";

// Empty parts are kept, so n separators give n + 1 parts: "a:b::" becomes "a", "b", "", "". The
// generic UID rules rely on this, as they count parts and address them by index.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + 1;
    }
}

// The inverse of split. An emptied part leaves its separators standing, so "a", "", "b" becomes
// "a::b" and the number of parts survives.
std::string join(const std::vector<std::string>& parts, char separator)
{
    std::string joined;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index)
            joined += separator;
        joined += parts[index];
    }
    return joined;
}

// Registry searches compare text: numbers as "%X" of their low 32 bits.
std::optional<std::string> propertyText(const IOKitValue& value)
{
    if (auto* text = std::get_if<std::string>(&value))
        return *text;
    if (auto* number = std::get_if<int64_t>(&value)) {
        char buffer[16];
        // No zero padding: 0x01400000 reads "1400000". Going through 32 bits also drops the sign
        // extension of a negative number, so -1 reads "FFFFFFFF". Eight digits at most, so the
        // buffer is large enough.
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(*number));
        return std::string(buffer);
    }
    return std::nullopt;
}

// The first service of `className` whose `key` reads as `wanted`, or 0.
IOKitServiceID findService(const IOKitRegistry& registry, std::string_view className, std::string_view key, std::string_view wanted)
{
    // A service without the property, or with a value that is neither text nor number, is passed
    // over and the search goes on. The comparison is case-sensitive, so hexadecimal text must be
    // in upper case to match a number.
    for (IOKitServiceID service : registry.matchingServices(className)) {
        auto value = registry.property(service, key);
        if (!value)
            continue;
        auto text = propertyText(*value);
        if (text && *text == wanted)
            return service;
    }
    return 0;
}

// The count must not exceed the number of parts, or the unsigned subtraction wraps; callers pass 1
// or 2 with at least five parts. "E:Maker:Product:Serial:1" becomes "E:Maker:Product:Serial:" with
// 1 and "E:Maker:Product::" with 2.
std::string withLastPartsEmptied(std::vector<std::string> parts, size_t count)
{
    for (size_t index = parts.size() - count; index < parts.size(); ++index)
        parts[index].clear();
    return join(parts, ':');
}

std::optional<std::string> genericDisplayPortUID(std::string_view uid)
{
    if (!uid.starts_with("AppleGFXHDAEngineOutputDP:") || !uid.ends_with("}"))
        return std::nullopt;
    std::vector<std::string> parts = split(uid, ':');
    if (parts.size() < 4)
        return std::nullopt;
    // Everything between the engine name and the last part is emptied:
    // "AppleGFXHDAEngineOutputDP:1:2:{x}" becomes "AppleGFXHDAEngineOutputDP:::{x}". What is left
    // no longer depends on the middle fields.
    for (size_t index = 1; index + 1 < parts.size(); ++index)
        parts[index].clear();
    return join(parts, ':');
}

// Newer systems publish the serial number or location on the host device itself.
std::optional<std::string> genericUSBEngineUIDByHost(const IOKitRegistry& registry, const std::vector<std::string>& parts)
{
    // Present because genericUSBUID asks for at least five parts. This part may be a serial number
    // or a location. A serial number goes with the device and is kept, so it is tried first; a
    // location names the port and is emptied together with the last part.
    const std::string& identity = parts[3];
    if (findService(registry, "IOUSBHostDevice", "USB Serial Number", identity))
        return withLastPartsEmptied(parts, 1);
    if (findService(registry, "IOUSBHostDevice", "locationID", identity))
        return withLastPartsEmptied(parts, 2);
    return std::nullopt;
}

// Older systems: the engine service names its UID, and the serial number sits on it or a provider.
std::optional<std::string> genericUSBEngineUIDByEngine(
    const IOKitRegistry& registry, std::string_view uid, const std::vector<std::string>& parts)
{
    // The whole UID is looked up here, not one part of it. Without such an engine there is no
    // generic UID.
    IOKitServiceID engine = findService(registry, "AppleUSBAudioEngine", "IOAudioEngineGlobalUniqueID", uid);
    if (!engine)
        return std::nullopt;
    auto serial = registry.searchPropertyInParents(engine, "USB Serial Number");
    auto* serialText = serial ? std::get_if<std::string>(&*serial) : nullptr;
    // Only a serial number that is text and equals the second last part is kept. A missing,
    // different or non-text one means that part may not identify the device, and it is emptied
    // too. Unlike the host rule, an engine once found yields a result either way.
    if (serialText && *serialText == parts[parts.size() - 2])
        return withLastPartsEmptied(parts, 1);
    return withLastPartsEmptied(parts, 2);
}

bool isHexDigit(char character)
{
    return std::isxdigit(static_cast<unsigned char>(character)) != 0;
}

// Returns the position in the text as given, so the caller can cut the original UID there with its
// case intact. The casts keep toupper away from negative values.
size_t findCaseInsensitive(std::string_view text, std::string_view wanted)
{
    if (wanted.size() > text.size())
        return std::string_view::npos;
    for (size_t position = 0; position + wanted.size() <= text.size(); ++position) {
        bool same = true;
        for (size_t index = 0; index < wanted.size() && same; ++index)
            same = std::toupper(static_cast<unsigned char>(text[position + index]))
                == std::toupper(static_cast<unsigned char>(wanted[index]));
        if (same)
            return position;
    }
    return std::string_view::npos;
}

// Other USB UIDs embed the device's location; everything from it on names the port.
std::optional<std::string> genericUSBUIDByLocation(const IOKitRegistry& registry, std::string_view uid)
{
    for (IOKitServiceID service : registry.matchingServices("AppleUSBDevice")) {
        auto value = registry.property(service, "locationID");
        auto* number = value ? std::get_if<int64_t>(&*value) : nullptr;
        if (!number)
            continue;
        uint32_t location = static_cast<uint32_t>(*number);
        // A zero location would be searched as "00000000" and could hit an unrelated run of zeros
        // in the UID.
        if (location == 0)
            continue;
        char padded[16];
        // Two spellings are tried, padded with zeros and then with spaces: 0x01400000 is
        // "01400000", then " 1400000". For a location that fills all eight digits both are the
        // same text.
        std::snprintf(padded, sizeof padded, "%08X", location);
        size_t position = findCaseInsensitive(uid, padded);
        if (position == std::string_view::npos) {
            std::snprintf(padded, sizeof padded, "%8X", location);
            position = findCaseInsensitive(uid, padded);
        }
        // The digit test makes sure the match starts a number and is not the tail of a longer one.
        // With location 0x01400000, "Dev:01400000:1" gives "Dev:", while "DevA01400000" is refused
        // and the next service is tried.
        if (position != std::string_view::npos && position >= 2 && !isHexDigit(uid[position - 1]))
            return std::string(uid.substr(0, position));
    }
    return std::nullopt;
}

std::optional<std::string> genericUSBUID(std::string_view uid)
{
    auto registry = IOKitRegistry::shared();
    if (!uid.starts_with(kUSBEnginePrefix))
        return genericUSBUIDByLocation(*registry, uid);
    std::vector<std::string> parts = split(uid, ':');
    // The rules below read part 3 and empty up to two parts from the end, so a shorter UID must
    // stop here.
    if (parts.size() < 5 || parts[0] != "AppleUSBAudioEngine")
        return std::nullopt;
    if (platform::system::OperatingSystemVersion::isAtLeast(26))
        return genericUSBEngineUIDByHost(*registry, parts);
    return genericUSBEngineUIDByEngine(*registry, uid, parts);
}

// Null for a missing key and also for a value that is not text, so callers need a single test. The
// pointer leads into the dictionary and must not be used after that entry changes.
const std::string* stringAttribute(const Dictionary& attributes, std::string_view key)
{
    const Value* value = attributes.find(key);
    return value ? value->string() : nullptr;
}

// Absent on both, or present on both and equal.
bool agree(const Dictionary& a, const Dictionary& b, std::string_view key)
{
    const Value* left = a.find(key);
    const Value* right = b.find(key);
    if (!left || !right)
        return !left && !right;
    return *left == *right;
}

// Present on both and equal.
bool bothEqual(const Dictionary& a, const Dictionary& b, std::string_view key)
{
    const Value* left = a.find(key);
    const Value* right = b.find(key);
    return left && right && *left == *right;
}

// The generic attributes alike: "i", "m", "md" and "n" agree, "gid" is on both
// and equal, and so is "t" when `transportOnBoth`; otherwise "t" need only agree.
bool genericAttributesAlike(const Dictionary& a, const Dictionary& b, bool transportOnBoth)
{
    for (std::string_view key : {HDXDeviceInputKey, HDXDeviceManufacturerKey, HDXDeviceModelKey, HDXDeviceNameKey})
        if (!agree(a, b, key))
            return false;
    if (!bothEqual(a, b, HDXDeviceGenericUIDKey))
        return false;
    return transportOnBoth ? bothEqual(a, b, HDXDeviceTransportTypeKey) : agree(a, b, HDXDeviceTransportTypeKey);
}

// Stored texts are normalised to the generic UID the newer rules produce:
// "AppleUSBAudioEngine:…::" keeps up to its last "::".
void normaliseGenericUID(Dictionary& attributes)
{
    const std::string* transport = stringAttribute(attributes, HDXDeviceTransportTypeKey);
    const std::string* generic = stringAttribute(attributes, HDXDeviceGenericUIDKey);
    // Texts that already end in "::", that come from another transport or that lack the engine
    // prefix stay as they are.
    if (!transport || *transport != "usb " || !generic || !generic->starts_with(kUSBEnginePrefix) || generic->ends_with("::"))
        return;
    size_t last = generic->rfind("::");
    if (last == std::string::npos)
        return;
    // "AppleUSBAudioEngine:M:P::1" becomes "AppleUSBAudioEngine:M:P::". The cut is made as a
    // separate string first, because `generic` points into the entry that set replaces.
    std::string cut = generic->substr(0, last + 2);
    attributes.set(Value(HDXDeviceGenericUIDKey), Value(std::move(cut)));
}

} // namespace

// MARK: - Creation

HDXDeviceReference HDXDeviceReference::initWithAttributes(Dictionary attributes)
{
    // Sorted keys make the text canonical: the same attributes give the same text in whatever
    // order they were set. It has to be written before the attributes are moved into the storage
    // below.
    auto text = JSON::write(Value(attributes), JSONWriteOptions::SortedKeys);
    platform::check(text.ok(), "device reference attributes the JSON writer cannot write");
    auto storage = std::make_shared<Storage>();
    storage->text = std::move(*text);
    storage->attributes = std::move(attributes);
    return HDXDeviceReference(std::move(storage));
}

std::optional<HDXDeviceReference> HDXDeviceReference::initWithString(std::string_view text)
{
    // A quick test of the outer form before the parser runs. Passing it is not enough: the text
    // must also parse, and parse to a dictionary.
    if (!hdx_isValidReferenceContainer(text))
        return std::nullopt;
    auto parsed = JSON::read(text);
    if (!parsed || !parsed->dictionary())
        return std::nullopt;
    auto storage = std::make_shared<Storage>();
    // The text is kept as received, with its own key order and its old generic UID, so string()
    // gives back what was passed in. Comparisons work on the attributes, which are normalised
    // after this.
    storage->text = std::string(text);
    storage->attributes = *parsed->dictionary();
    normaliseGenericUID(storage->attributes);
    return HDXDeviceReference(std::move(storage));
}

std::optional<HDXDeviceReference> HDXDeviceReference::initWithDeviceID(AudioObjectID deviceID, std::optional<bool> input)
{
    Dictionary attributes;
    // The mixdown is answered from constants without asking the HAL. It has an output side only,
    // so a request for input gives nothing; with no side requested, the reference carries none.
    if (deviceID == HDXStereoMixdownDeviceID) {
        if (input == true)
            return std::nullopt;
        attributes.set(Value(HDXDeviceUIDKey), Value(HDXStereoMixdownDeviceUID));
        if (input)
            attributes.set(Value(HDXDeviceInputKey), Value(*input));
        return initWithAttributes(std::move(attributes));
    }

    // Must outlive `uid`, which points into it and is read again when the attributes are set.
    auto uidValue = HDXPropertyAddress::deviceDeviceUID().objectForObjectID(deviceID);
    const std::string* uid = uidValue ? uidValue->string() : nullptr;
    if (!uid || HDXDeviceDirectory::internalDevice(uid))
        return std::nullopt;

    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    UInt32 inputChannels = queries._deviceChannelCount(deviceID, kAudioObjectPropertyScopeInput);
    UInt32 outputChannels = queries._deviceChannelCount(deviceID, kAudioObjectPropertyScopeOutput);
    // A reference with a side is made only if the device has channels on that side. Without a
    // requested side nothing is checked here.
    if (input && (*input ? inputChannels : outputChannels) == 0)
        return std::nullopt;

    attributes.set(Value(HDXDeviceUIDKey), Value(*uid));
    if (input)
        attributes.set(Value(HDXDeviceInputKey), Value(*input));

    UInt32 transport = queries._deviceTransportType(deviceID);
    if (transport == kTransportUSB || transport == kTransportDisplayPort) {
        // The descriptive attributes hang on the generic UID. If none can be derived, a USB or
        // DisplayPort device gets just its UID and side, like devices on other transports.
        if (auto generic = genericUIDForDeviceUID(*uid, transport)) {
            attributes.set(Value(HDXDeviceTransportTypeKey), Value(initWithFourCharCode(transport)));
            attributes.set(Value(HDXDeviceGenericUIDKey), Value(std::move(*generic)));
            std::string manufacturer = queries._deviceManufacturer(deviceID);
            // The queries give empty text for a failed read, so an empty text is not stored. The
            // key is then absent, and agree() can treat it as absent on both sides. Model and name
            // follow the same rule.
            if (!manufacturer.empty())
                attributes.set(Value(HDXDeviceManufacturerKey), Value(std::move(manufacturer)));
            std::string model = queries._deviceModel(deviceID);
            if (!model.empty()) {
                // The model text can itself contain the location or serial fields of a UID, so it
                // goes through the same rules. If they do not apply, the model is stored
                // unchanged.
                auto genericModel = genericUIDForDeviceUID(model, transport);
                attributes.set(Value(HDXDeviceModelKey), Value(genericModel ? std::move(*genericModel) : std::move(model)));
            }
            std::string name = queries._deviceName(deviceID);
            if (!name.empty())
                attributes.set(Value(HDXDeviceNameKey), Value(std::move(name)));
        }
    }
    return initWithAttributes(std::move(attributes));
}

std::optional<HDXDeviceReference> HDXDeviceReference::initWithDeviceUID(const std::string& uid, std::optional<bool> input)
{
    // A device the HAL knows takes the full path, and its refusals stand: no reference for an
    // internal device or a side without channels. Identifier 0 means the UID is not known at
    // present; the reference then holds just the UID and the side as given, so absent devices can
    // be named too.
    AudioObjectID deviceID = HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid);
    if (deviceID)
        return initWithDeviceID(deviceID, input);
    Dictionary attributes;
    attributes.set(Value(HDXDeviceUIDKey), Value(uid));
    if (input)
        attributes.set(Value(HDXDeviceInputKey), Value(*input));
    return initWithAttributes(std::move(attributes));
}

HDXDeviceReference HDXDeviceReference::initWithVirtualDefaultInputDevice()
{
    // With a side and no UID the reference counts as virtual. It names a role and not a device, so
    // isMatchForDevice looks up the current default on each call.
    return initWithAttributes(Dictionary {{Value(HDXDeviceTypeKey), Value(HDXDeviceTypeDefault)}, {Value(HDXDeviceInputKey), Value(true)}});
}

HDXDeviceReference HDXDeviceReference::initWithVirtualDefaultOutputDevice()
{
    return initWithAttributes(Dictionary {{Value(HDXDeviceTypeKey), Value(HDXDeviceTypeDefault)}, {Value(HDXDeviceInputKey), Value(false)}});
}

HDXDeviceReference HDXDeviceReference::initWithVirtualSoundEffectsDevice()
{
    return initWithAttributes(
        Dictionary {{Value(HDXDeviceTypeKey), Value(HDXDeviceTypeSoundEffects)}, {Value(HDXDeviceInputKey), Value(false)}});
}

HDXDeviceReference HDXDeviceReference::deviceReferenceWithInput(std::optional<bool> input) const
{
    // Works on a copy; this reference keeps its side. Going through initWithAttributes writes a
    // new text that fits the changed attributes.
    Dictionary attributes = attrs();
    if (input)
        attributes.set(Value(HDXDeviceInputKey), Value(*input));
    else
        attributes.remove(Value(HDXDeviceInputKey));
    return initWithAttributes(std::move(attributes));
}

std::optional<HDXDeviceReference> HDXDeviceReference::convertFromString(const Value* object)
{
    if (!object || !object->string())
        return std::nullopt;
    return initWithString(*object->string());
}

// MARK: - Validity

bool HDXDeviceReference::isDeviceReferenceValid(const Value* object)
{
    // Tests the type and outer form without parsing, so initWithString may still refuse a text
    // that passes here.
    return hdx_isKindOfString(object) && hdx_isValidReferenceContainer(*object->string());
}

bool HDXDeviceReference::areDeviceReferencesValid(const Value* object)
{
    if (!hdx_isKindOfArray(object))
        return false;
    // An empty array passes; a single bad element fails the whole array.
    for (const Value& element : *object->array())
        if (!isDeviceReferenceValid(&element))
            return false;
    return true;
}

// MARK: - Generic UIDs

std::optional<std::string> HDXDeviceReference::genericUIDForDeviceUID(std::string_view uid, UInt32 transportType)
{
    // Other transports have no rule here, so initWithDeviceID adds no generic attributes for them.
    if (transportType == kTransportDisplayPort)
        return genericDisplayPortUID(uid);
    if (transportType == kTransportUSB)
        return genericUSBUID(uid);
    return std::nullopt;
}

// MARK: - Properties

const std::string& HDXDeviceReference::string() const
{
    return m_storage->text;
}

size_t HDXDeviceReference::length() const
{
    // Counts UTF-16 units and not bytes: "é" adds 1 here but 2 to string().size().
    return platform::foundation::utf16Length(m_storage->text);
}

const Dictionary& HDXDeviceReference::attrs() const
{
    return m_storage->attributes;
}

const Value* HDXDeviceReference::attribute(std::string_view key) const
{
    return attrs().find(key);
}

std::optional<std::string> HDXDeviceReference::deviceUID() const
{
    // A UID that is not text reads as none here, while isVirtual and isDefault ask merely whether
    // the key is present.
    const std::string* uid = stringAttribute(attrs(), HDXDeviceUIDKey);
    return uid ? std::optional<std::string>(*uid) : std::nullopt;
}

std::optional<std::string> HDXDeviceReference::genericUID() const
{
    const std::string* generic = stringAttribute(attrs(), HDXDeviceGenericUIDKey);
    return generic ? std::optional<std::string>(*generic) : std::nullopt;
}

std::optional<Value> HDXDeviceReference::input() const
{
    const Value* side = attribute(HDXDeviceInputKey);
    return side ? std::optional<Value>(*side) : std::nullopt;
}

std::optional<std::string> HDXDeviceReference::type() const
{
    const std::string* kind = stringAttribute(attrs(), HDXDeviceTypeKey);
    return kind ? std::optional<std::string>(*kind) : std::nullopt;
}

bool HDXDeviceReference::isVirtual() const
{
    return !attrs().contains(HDXDeviceUIDKey) && attrs().contains(HDXDeviceInputKey);
}

bool HDXDeviceReference::isDefault() const
{
    const Value* kind = attribute(HDXDeviceTypeKey);
    // Unlike isVirtual, this does not ask for a side. A sound effects reference is virtual but not
    // default.
    return !attrs().contains(HDXDeviceUIDKey) && kind && *kind == Value(HDXDeviceTypeDefault);
}

bool HDXDeviceReference::isOnDemand() const
{
    const Value* onDemand = attribute(HDXDeviceOnDemandKey);
    return onDemand && onDemand->boolValue().value_or(false);
}

bool HDXDeviceReference::isGeneric() const
{
    return attrs().contains(HDXDeviceGenericUIDKey);
}

// MARK: - Equality

namespace {

bool ownIsEqual(const HDXDeviceReference& reference, const HDXDeviceReference& other)
{
    if (reference.isSameObject(other))
        return true;
    // Ruling out mixed pairs here lets the code below test one reference and know the same of the
    // other.
    if (reference.isVirtual() != other.isVirtual())
        return false;
    const Dictionary& mine = reference.attrs();
    const Dictionary& theirs = other.attrs();
    // Both have a side, since isVirtual requires one. The type may be missing, but then on both: a
    // default reference differs from one that names just a side.
    if (reference.isVirtual())
        return bothEqual(mine, theirs, HDXDeviceInputKey) && agree(mine, theirs, HDXDeviceTypeKey);
    if (!agree(mine, theirs, HDXDeviceInputKey) || !bothEqual(mine, theirs, HDXDeviceUIDKey))
        return false;
    // Generic equality wants a transport type on both sides; equality must not,
    // or a generic reference without one would differ from itself.
    if (reference.isGeneric() && other.isGeneric())
        return genericAttributesAlike(mine, theirs, false);
    // Reached when at least one of the two is not generic. UID and side decide alone, so a
    // reference made from a bare UID equals the fuller one made while the device was connected.
    return true;
}

size_t ownHash(const HDXDeviceReference& reference)
{
    // Only side and UID go in. ownIsEqual can call a generic and a plain reference equal, so
    // hashing the generic attributes would give equal references different hashes. A missing side
    // counts 0, input 1 and output 2.
    size_t side = 0;
    if (const Value* input = reference.attribute(HDXDeviceInputKey))
        side = input->boolValue().value_or(false) ? 1 : 2;
    const Value* uid = reference.attribute(HDXDeviceUIDKey);
    return side ^ (uid ? uid->hash() : 0);
}

} // namespace

// Made once and never destroyed: queue threads compare references while the process exits.
HDXDeviceReferenceEqualitySlot& HDXDeviceReferenceIsEqualHook()
{
    // isEqual calls through this slot, which starts with ownIsEqual. Whatever is put in its place
    // must fit the hash slot below: references that compare equal need the same hash.
    static auto& slot = *new HDXDeviceReferenceEqualitySlot("isEqual:", ownIsEqual);
    return slot;
}

HDXDeviceReferenceHashSlot& HDXDeviceReferenceHashHook()
{
    static auto& slot = *new HDXDeviceReferenceHashSlot("hash", ownHash);
    return slot;
}

bool HDXDeviceReference::isEqual(const HDXDeviceReference& other) const
{
    return HDXDeviceReferenceIsEqualHook()(*this, other);
}

bool HDXDeviceReference::isEqual(std::string_view text) const
{
    // Parsing first means that key order and an older form of the generic UID do not matter. Text
    // that is no reference equals nothing.
    auto other = initWithString(text);
    return other && isEqual(*other);
}

bool HDXDeviceReference::isEqual(const Value* object) const
{
    if (!object || !object->string())
        return false;
    return isEqual(std::string_view(*object->string()));
}

bool HDXDeviceReference::isGenericallyEqual(const HDXDeviceReference& other) const
{
    // Needed for references without a generic UID or transport type, which would otherwise not be
    // generically equal to themselves.
    if (isSameObject(other))
        return true;
    // The device UID is not compared, so the same model on another port can match. Both sides need
    // a generic UID and a transport type.
    return genericAttributesAlike(attrs(), other.attrs(), true);
}

bool HDXDeviceReference::isGenericallyEqual(std::string_view text) const
{
    auto other = initWithString(text);
    return other && isGenericallyEqual(*other);
}

size_t HDXDeviceReference::hash() const
{
    return HDXDeviceReferenceHashHook()(*this);
}

// MARK: - Matching

bool HDXDeviceReference::isMatchForDevice(const std::shared_ptr<HDXDevice>& device) const
{
    if (!device)
        return false;
    const Value* side = attribute(HDXDeviceInputKey);
    // Without a side it is undecided which device object is meant, so such a reference matches
    // none.
    if (!side)
        return false;
    std::optional<bool> deviceInput = HDXDeviceDirectory::deviceIsInput(*device);
    // The side is checked before anything else and holds for every case below. A device whose side
    // the directory cannot tell is no match.
    if (!deviceInput || !(*side == Value(*deviceInput)))
        return false;
    if (isVirtual()) {
        const Value* kind = attribute(HDXDeviceTypeKey);
        // A side with no type stands for any device of that side.
        if (!kind)
            return true;
        // The default is asked for on each call, so the answer follows a change of default. A
        // missing default is null and cannot equal the device, which was tested above.
        if (*kind == Value(HDXDeviceTypeDefault))
            return HDXDeviceDirectory::defaultDeviceForRole(*deviceInput ? HDXDefaultDeviceRole::Input : HDXDefaultDeviceRole::Output)
                == device;
        if (*kind == Value(HDXDeviceTypeSoundEffects))
            return HDXDeviceDirectory::defaultDeviceForRole(HDXDefaultDeviceRole::SoundEffects) == device;
        // A type unknown to this code matches nothing, rather than any device of the side.
        return false;
    }
    // Compares object identity: the directory must hand out the very object passed in. A device it
    // does not know comes back as null and does not match.
    return HDXDeviceDirectory::device(*this) == device;
}
