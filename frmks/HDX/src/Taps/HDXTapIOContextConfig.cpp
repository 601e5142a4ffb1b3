// HDXTapIOContextConfig: reading the daemon's stream description, resolving its device and processes.
#include "HDXTapIOContextConfig.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXError.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessReference.h"
#include "HDXRecordArchive.h"
#include "HDXSource.h"
#include "HDXTapConfig.h"
#include "NSObject+HDX.h"

#include "platform/Foundation/Array.h"

#include <algorithm>
#include <cmath>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Turns the daemon's archived stream description into a checked value and back. Reading starts
// from placeholder values and replaces them key by key, returning at the first key refused, so a
// partly filled config never leaves initWithArchive. Archiving writes the same keys, and copying
// goes through both directions, which means a copy is validated afresh and its device and
// processes are looked up again. The reader and the setters share the static validity tests.
HDXTapIOContextConfig::HDXTapIOContextConfig(std::string uid, std::shared_ptr<HDXDevice> device, std::string variety)
    : m_channelMap(HDXChannelMap::create({}, true))
    , m_device(std::move(device))
    , m_uid(std::move(uid))
    , m_variety(std::move(variety))
{
}

bool HDXTapIOContextConfig::isUIDValid(const Value* value)
{
    return HDXIsRecordUIDValid(value);
}

namespace {

// A count the archive holds, within the config's own bounds.
std::optional<uint32_t> countOf(const Dictionary& dictionary, std::string_view key, bool (*isValid)(uint32_t))
{
    // The read itself is bounded only by what a uint32_t holds; the narrower range, with its
    // refusal of 0, comes from isValid. A frame count of 16384 passes and 16385 gives nullopt, so
    // the caller cannot tell an unreadable count from one out of range.
    std::optional<uint32_t> count = HDXArchivedCount(dictionary.find(key), UINT32_MAX);
    if (!count || !isValid(*count))
        return std::nullopt;
    return count;
}

} // namespace

platform::Result<HDXTapIOContextConfig> HDXTapIOContextConfig::initWithArchive(const Value* archive)
{
    auto opened = HDXOpenRecordArchive(archive);
    if (!opened)
        return opened.error();
    const Dictionary& dictionary = *opened.value();
    HDXTapIOContextConfig config("", nullptr, std::string(HDXTapVarietyApplication));

    std::optional<uint32_t> channels = countOf(dictionary, "channels", isChannelCountValid);
    if (!channels)
        return hdx_errorWithString("channel count not valid");
    config.m_channelCount = *channels;

    const Value* map = dictionary.find("map");
    // fromArchive takes a reference, so a missing key has to be turned away before the map is
    // dereferenced.
    if (!map || !map->dictionary())
        return hdx_errorWithString("channel map not valid");
    auto channelMap = HDXChannelMap::fromArchive(*map);
    if (!channelMap)
        return channelMap.error();
    // A map that decodes is not yet acceptable: it must also be an input map and pass the map's
    // own test.
    if (!isChannelMapValid(channelMap.value()))
        return hdx_errorWithString("channel map not valid");
    config.m_channelMap = std::move(channelMap.value());

    const Value* device = dictionary.find("device");
    if (!HDXDeviceReference::isDeviceReferenceValid(device))
        return hdx_errorWithString("device not valid");
    // The string is dereferenced without a test of its own, so this lookup must stay behind the
    // reference check above.
    config.m_device = HDXDeviceManager::sharedDeviceManager()->deviceWithReference(std::string_view(*device->string()));
    // A device that is known but disconnected is refused just like one that cannot be found, with
    // the same error.
    if (!config.m_device || !config.m_device->isConnected())
        return hdx_errorWithString("device not available");

    std::optional<uint32_t> frames = countOf(dictionary, "frames", isFrameCountValid);
    if (!frames)
        return hdx_errorWithString("frame count not valid");
    config.m_frameCount = *frames;

    const Value* mute = dictionary.find("mute");
    if (!HDXSource::isMutingModeValid(mute))
        return hdx_errorWithString("muting mode not valid");
    config.m_mutingMode = *mute->string();

    const Value* processes = dictionary.find("processes");
    if (!HDXProcessReference::areProcessReferencesValid(processes))
        return hdx_errorWithString("processes not valid");
    for (const Value& text : *processes->array()) {
        // One process that cannot be resolved fails the whole config; it is not left out of the
        // list. The conditional below also keeps an empty reference from being dereferenced.
        auto reference = HDXProcessReference::initWithString(*text.string());
        auto process = reference ? HDXProcessManager::sharedProcessManager()->processWithReference(&*reference) : nullptr;
        if (!process)
            return hdx_errorWithString("process not available");
        config.m_processes.push_back(std::move(process));
    }

    const Value* rate = dictionary.find("rate");
    // A number without a double value counts as 0 here, which is below the minimum of 1000 and so
    // refused. That is why the rate can be dereferenced below without another test.
    if (!hdx_isKindOfNumber(rate) || !isSampleRateValid(rate->doubleValue().value_or(0)))
        return hdx_errorWithString("sample rate not valid");
    config.m_sampleRate = *rate->doubleValue();

    const Value* uid = dictionary.find("uid");
    if (!isUIDValid(uid))
        return hdx_errorWithString("UID not valid");
    config.m_uid = *uid->string();

    const Value* variety = dictionary.find("variety");
    if (!HDXTapConfig::isVarietyValid(variety))
        return hdx_errorWithString("variety not valid");
    config.m_variety = *variety->string();
    return config;
}

std::optional<Dictionary> HDXTapIOContextConfig::archive() const
{
    // Both are dereferenced below. A newly constructed config has no muting mode, so it cannot be
    // archived until one is set. The rate is not tested here: a config still at rate 0 can be
    // archived, but initWithArchive refuses the result.
    if (!m_device || !m_mutingMode)
        return std::nullopt;
    Array processes;
    // Relies on the list holding no null process, which initWithArchive and setProcesses both
    // ensure.
    for (const auto& process : m_processes)
        processes.append(process->reference().value());
    return Dictionary {
        {Value("vn"), Value(1)},
        {Value("channels"), Value(m_channelCount)},
        {Value("map"), m_channelMap->archive()},
        {Value("frames"), Value(m_frameCount)},
        {Value("rate"), Value(m_sampleRate)},
        {Value("device"), m_device->reference().value()},
        {Value("processes"), Value(std::move(processes))},
        {Value("mute"), Value(*m_mutingMode)},
        {Value("uid"), Value(m_uid)},
        {Value("variety"), Value(m_variety)},
    };
}

// This can fail although the config itself is intact, for instance when its device has been
// disconnected since it was read.
platform::Result<HDXTapIOContextConfig> HDXTapIOContextConfig::copy() const
{
    std::optional<Dictionary> archived = archive();
    if (!archived)
        return hdx_errorWithString("archive not valid");
    Value value(std::move(*archived));
    return initWithArchive(&value);
}

void HDXTapIOContextConfig::setChannelCount(uint32_t channelCount)
{
    HDXSetValidated(m_channelCount, channelCount, isChannelCountValid, "channel count not valid\n");
}

void HDXTapIOContextConfig::setFrameCount(uint32_t frameCount)
{
    HDXSetValidated(m_frameCount, frameCount, isFrameCountValid, "frame count not valid\n");
}

void HDXTapIOContextConfig::setSampleRate(double sampleRate)
{
    // NaN fails both range comparisons, so it is refused along with rates outside 1000 to 768000.
    HDXSetValidated(m_sampleRate, sampleRate, isSampleRateValid, "sample rate not valid\n");
}

void HDXTapIOContextConfig::setChannelMap(HDXChannelMapPtr channelMap)
{
    HDXSetValidated(m_channelMap, std::move(channelMap), isChannelMapValid, "channel map not valid\n");
}

void HDXTapIOContextConfig::setChannelMappings(const std::vector<HDXChannelMappingPtr>& mappings)
{
    HDXSetValidated(m_channelMap, HDXChannelMap::create(mappings, true), isChannelMapValid, "channel mappings not valid\n");
}

void HDXTapIOContextConfig::setProcesses(const std::vector<std::shared_ptr<HDXProcess>>* processes)
{
    // A null list is refused, but an empty one passes, because none_of is true for no elements;
    // setting it clears the processes.
    auto isValid = [](const std::vector<std::shared_ptr<HDXProcess>>* list) {
        return list && std::none_of(list->begin(), list->end(), [](const auto& process) { return !process; });
    };
    if (!isValid(processes)) {
        ZLLogf(ZLLogLevelError, "processes not valid\n");
        return;
    }
    m_processes = *processes;
}

void HDXTapIOContextConfig::setMutingMode(std::string_view mutingMode)
{
    // The test works on an archive Value, so the text is wrapped in one and the setter accepts
    // just what the reader accepts.
    HDXSetValidated(m_mutingMode, mutingMode, [](std::string_view text) { Value value {text}; return HDXSource::isMutingModeValid(&value); },
        "muting mode not valid\n");
}
