// HDXSource: where captured audio comes from: processes, a device, and which of its channels feed which channel.
#include "HDXSource.h"

#include <algorithm>

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/UUID.h"

#include "HDXEndpointArchive.h"
#include "HDXError.h"
#include "HDXProcessReferenceMatching.h"
#include "HDXSignatureCoder.h"
#include "NSObject+HDX.h"
#include "NSString+HDX.h"
#include "ZLDebug.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Holds one capture source as a mutable value: an input channel map, a device, a volume, a muting
// mode and a sorted list of process reference texts with an exclusive flag. Archive reading and
// the checked setters fill it, and refused input leaves the stored value alone. The sorted order
// of the references is shared ground for the archive, both signatures and the update comparison,
// so each path that stores them sorts first. Questions about what a reference names go to the
// installed HDXProcessReferenceMatching rules.
HDXChannelMapPtr stereoInputMap()
{
    const HDXChannelMappingPtr mappings[] = {
        HDXChannelMapping::create(HDXChannel(HDXChannelLeft), HDXChannel(1)),
        HDXChannelMapping::create(HDXChannel(HDXChannelRight), HDXChannel(2)),
    };
    return HDXChannelMap::create(mappings, true);
}

// The attributes of a process reference text, or nothing when it is no JSON object.
std::optional<Dictionary> processReferenceAttributes(std::string_view text)
{
    if (!hdx_isValidReferenceContainer(text))
        return std::nullopt;
    auto parsed = platform::foundation::JSON::read(text);
    if (!parsed || !parsed->dictionary())
        return std::nullopt;
    return *parsed->dictionary();
}

// Tests only that the value is a string with the container form; whether it parses as JSON is
// asked separately by processReferenceAttributes().
bool isProcessReferenceTextValid(const Value& value)
{
    return value.string() && hdx_isValidReferenceContainer(*value.string());
}

// Gives the list one order whatever order it arrived in, so the same references supplied as A, B
// or B, A compare equal in isMinorUpdate() and sign alike. Duplicates stay in the list.
void sortReferences(std::vector<std::string>& references)
{
    std::sort(references.begin(), references.end(), [](const std::string& a, const std::string& b) {
        return Value(a).compare(Value(b)) < 0;
    });
}

} // namespace

HDXSource::HDXSource()
    : m_uid(platform::foundation::UUID::random().uuidString())
    , m_channelMap(stereoInputMap())
    , m_deviceReference(HDXDeviceReference::initWithVirtualDefaultOutputDevice())
{
}

bool HDXSource::isUIDValid(const Value* value)
{
    return HDXEndpointArchive::isUIDValid(value);
}

bool HDXSource::isMutingModeValid(const Value* value)
{
    if (!value || !value->string())
        return false;
    const std::string& mode = *value->string();
    return mode == HDXMutingModeNever || mode == HDXMutingModeAlways || mode == HDXMutingModeCapturing;
}

// Fills a default source in steps and returns at the first key that fails, so the order of the
// blocks decides which error a caller sees when several keys are bad. The archive is searched
// directly only after readHeader() has accepted it.
platform::Result<HDXSource> HDXSource::initWithArchive(const Value* archive)
{
    auto header = HDXEndpointArchive::readHeader(archive, HDXEndpointArchive::Direction::Input);
    if (!header)
        return header.error();
    HDXSource source;
    source.m_uid = std::move(header.value().uid);
    source.m_channelMap = std::move(header.value().channelMap);
    source.m_deviceReference = std::move(header.value().deviceReference);

    // Volume may be absent and then stays 1, unlike the muting mode below, whose validator refuses
    // a missing value.
    if (const Value* volume = archive->find("v")) {
        if (!hdx_isKindOfNumber(volume))
            return hdx_errorWithString("volume not valid");
        source.setVolume(volume->doubleValue().value_or(1.0));
    }

    const Value* exclusive = archive->find("ex");
    if (!hdx_isKindOfNumber(exclusive))
        return hdx_errorWithString("exclusive not valid");
    source.m_exclusive = exclusive->boolValue().value_or(false);

    const Value* mode = archive->find("mm");
    if (!isMutingModeValid(mode))
        return hdx_errorWithString("muting mode not valid");
    source.m_mutingMode = *mode->string();

    const Value* references = archive->find("prefs");
    if (!hdx_isKindOfArray(references))
        return hdx_errorWithString("process references not valid");
    std::vector<std::string> texts;
    // The whole array is checked for form before any element is parsed. With a first element that
    // is not valid JSON and a second that is a number, the error is therefore "process references
    // not valid", not the singular one.
    for (const Value& element : *references->array()) {
        if (!isProcessReferenceTextValid(element))
            return hdx_errorWithString("process references not valid");
    }
    for (const Value& element : *references->array()) {
        if (!processReferenceAttributes(*element.string()))
            return hdx_errorWithString("process reference not valid");
        texts.push_back(*element.string());
    }
    sortReferences(texts);
    source.m_processReferences = std::move(texts);
    return source;
}

Dictionary HDXSource::archive() const
{
    Array references;
    for (const auto& text : m_processReferences)
        references.append(Value(text));
    return Dictionary{
        {"vn", Value(1)},
        {"uid", Value(m_uid)},
        {"map", m_channelMap->archive()},
        {"dref", Value(m_deviceReference.string())},
        {"v", Value(m_volume)},
        {"ex", Value(m_exclusive)},
        {"mm", Value(m_mutingMode)},
        {"prefs", Value(references)},
    };
}

void HDXSource::setUID(std::string_view uid)
{
    Value value{std::string(uid)};
    if (!isUIDValid(&value)) {
        ZLLogf(ZLLogLevelError, "UID not valid\n");
        return;
    }
    m_uid = std::string(uid);
}

void HDXSource::setChannelMap(const HDXChannelMapPtr& map)
{
    // The null test must come first, since the later tests use the map. An output map is refused
    // because a source describes captured channels.
    if (!map || !HDXChannelMap::isMapValid(map) || !map->isInput()) {
        ZLLogf(ZLLogLevelError, "channel map not valid\n");
        return;
    }
    m_channelMap = map;
}

void HDXSource::setChannelMappings(std::span<const HDXChannelMappingPtr> mappings)
{
    auto map = HDXChannelMap::create(mappings, true);
    if (!map || !HDXChannelMap::isMapValid(map)) {
        ZLLogf(ZLLogLevelError, "channel mappings not valid\n");
        return;
    }
    m_channelMap = map;
}

void HDXSource::setDeviceReference(const Value* reference)
{
    auto parsed = HDXEndpointArchive::deviceReference(reference);
    if (!parsed) {
        ZLLogf(ZLLogLevelError, "device reference not valid\n");
        return;
    }
    m_deviceReference = *parsed;
}

void HDXSource::setVolume(double volume)
{
    // Out-of-range values are limited rather than refused: 1.5 becomes 1 and -0.2 becomes 0, with
    // no log line.
    m_volume = std::clamp(volume, 0.0, 1.0);
}

void HDXSource::setMutingMode(std::string_view mode)
{
    Value value{std::string(mode)};
    if (!isMutingModeValid(&value)) {
        ZLLogf(ZLLogLevelError, "muting mode not valid\n");
        return;
    }
    m_mutingMode = std::string(mode);
}

// All or nothing: texts are gathered in a local list, and one bad element refuses the whole array
// and keeps the old references. An empty array is accepted and clears the list.
void HDXSource::setProcessReferences(const Value* references)
{
    bool valid = hdx_isKindOfArray(references);
    std::vector<std::string> texts;
    if (valid) {
        for (const Value& element : *references->array()) {
            if (!isProcessReferenceTextValid(element)) {
                valid = false;
                break;
            }
            texts.push_back(*element.string());
        }
    }
    if (!valid) {
        ZLLogf(ZLLogLevelError, "process references not valid\n");
        return;
    }
    sortReferences(texts);
    m_processReferences = std::move(texts);
}

// Covers just the exclusive flag and the references, so sources that differ in device, volume or
// muting still share it. An exclusive source with references A and B, sorted in that order, gives
// "E[A,B]". It depends on the list being sorted.
std::string HDXSource::processMatchingSignature() const
{
    return platform::foundation::format("%s[%@]", m_exclusive ? "E" : "I", HDXEndpointArchive::joined(m_processReferences, ","));
}

bool HDXSource::isFaceTime() const
{
    // Exactly one reference is required: an empty list, or FaceTime listed together with another
    // process, answers false.
    if (m_processReferences.size() != 1)
        return false;
    static const std::string kBundleID = "com.apple.FaceTime";
    static const std::string kName = "FaceTime";
    // The reference's own rules: one that names only a pid matches through that process's name.
    auto matching = HDXProcessReferenceMatching::current();
    // The local shared pointer keeps these rules alive for both calls, even if install() replaces
    // them meanwhile.
    const std::string& reference = m_processReferences.front();
    return matching->isMatchForBundleID(reference, kBundleID) || matching->isMatchForName(reference, kName);
}

// Looks at the exclusive flag, the channel map and the device only; the process references and the
// muting mode play no part. isMajorUpdate() relies on this answer, so a change to these conditions
// also changes which updates count as major.
bool HDXSource::isSystemTap() const
{
    return m_exclusive && m_channelMap->isInput() && m_channelMap->isStereo()
        && m_deviceReference.isEqual(HDXDeviceReference::initWithVirtualDefaultOutputDevice());
}

void HDXSource::encodeSignature(HDXSignatureCoder& coder) const
{
    m_channelMap->encodeSignature(coder);
    coder.encodeString(m_deviceReference.string());
    coder.encodeBOOL(m_exclusive);
    coder.encodeString(m_mutingMode);
    // The references are fed one by one in their stored order, which the sorting on entry makes
    // independent of how the caller listed them.
    for (const auto& reference : m_processReferences)
        coder.encodeString(reference);
    coder.encodeString(m_uid);
    coder.encodeDouble(m_volume);
}

std::string HDXSource::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

bool HDXSource::isMajorUpdate(const HDXSource& other) const
{
    platform::check(m_uid == other.m_uid, "updates compare versions of one source");
    // A change into or out of being a system tap is major even on the same device. Turning off the
    // exclusive flag of a stereo source on the virtual default output device is such a case, and
    // isMinorUpdate() answers true for it as well, so the two answers do not exclude each other.
    return !m_deviceReference.isEqual(other.m_deviceReference) || isSystemTap() != other.isSystemTap();
}

bool HDXSource::isMinorUpdate(const HDXSource& other) const
{
    platform::check(m_uid == other.m_uid, "updates compare versions of one source");
    // The reference lists are compared element by element, which works as a set-like comparison
    // only because both are sorted.
    return m_volume != other.m_volume || m_exclusive != other.m_exclusive || m_mutingMode != other.m_mutingMode
        || !m_channelMap->isEqual(*other.m_channelMap) || m_processReferences != other.m_processReferences;
}

std::string HDXSource::body() const
{
    // A "!" before the bracketed references marks an exclusive source; otherwise nothing is
    // printed there.
    return platform::foundation::format("[%@], [%@], %.02g, %@, %s[%@]", m_channelMap->description(),
        m_deviceReference.string(), m_volume, HDXEndpointArchive::capitalised(m_mutingMode), m_exclusive ? "!" : "",
        HDXEndpointArchive::joined(m_processReferences, ", "));
}

std::string HDXSource::description() const
{
    return platform::foundation::format("<%@: %p, %@>", "HDXSource", static_cast<const void*>(this), body());
}

// Omits the object's address, so two records with the same printed settings give the same text;
// the uid is not part of it.
std::string HDXSource::descriptionForArchive() const
{
    return "<" + body() + ">";
}
