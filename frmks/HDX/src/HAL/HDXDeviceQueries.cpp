// HDXDeviceQueries: device reads with fallbacks, and the combined ones (rates, stereo pair, playing order, volume, stream usage).
#include "HDXDeviceQueries.h"

#include "HDXPropertyAddress.h"
#include "NSString+HDX.h"
#include "platform/CoreAudio/ObjectReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

using platform::foundation::Value;

namespace {

constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;

// A value that is present but holds something other than a string counts as missing, so callers
// get the fallback for a wrong type as well as for a failed read.
std::string stringOr(const std::optional<Value>& value, std::string fallback)
{
    if (value && value->string())
        return *value->string();
    return fallback;
}

// Compares byte by byte through tolower. The lambda takes unsigned char because tolower is
// undefined for negative values, which bytes above 127 would give where char is signed.
bool caseInsensitiveLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

} // namespace

HDXDeviceQueries& HDXDeviceQueries::shared()
{
    // Never destroyed: the device manager's queue and the HAL's listeners may still ask while the
    // process exits, after function-local statics are gone.
    static HDXDeviceQueries& s_queries = *new HDXDeviceQueries;
    return s_queries;
}

std::optional<std::string> HDXDeviceQueries::_deviceUIDForDeviceID(AudioObjectID deviceID) const
{
    auto value = HDXPropertyAddress::deviceDeviceUID().objectForObjectID(deviceID);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

AudioObjectID HDXDeviceQueries::_deviceIDForDeviceUID(const std::string* uid) const
{
    if (!uid)
        return 0;
    // The HAL is handed a pointer to the reference, which in turn points at this Value, so both
    // locals must stay alive until the call returns.
    Value input(*uid);
    platform::coreaudio::ObjectReference reference = &input;
    // Starts at 0, so a call that succeeds without writing an identifier still ends in the "no
    // device" answer.
    AudioObjectID output = 0;
    // One struct carries both directions: the HAL reads the UID through the first pointer and
    // writes the device identifier through the second. The struct itself is the property data,
    // hence its size in the call below.
    AudioValueTranslation translation {&reference, sizeof reference, &output, sizeof output};
    UInt32 size = sizeof translation;
    AudioObjectPropertyAddress address {kFourCC("duid"), kGlobal, 0};
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &translation) != kAudioHardwareNoError)
        return 0;
    return output;
}

AudioObjectID HDXDeviceQueries::_deviceDefaultInputDeviceID() const
{
    return HDXPropertyAddress::hardwareDefaultInputDevice().uint32ForObjectID(kAudioObjectSystemObject).value_or(0);
}

AudioObjectID HDXDeviceQueries::_deviceDefaultOutputDeviceID() const
{
    return HDXPropertyAddress::hardwareDefaultOutputDevice().uint32ForObjectID(kAudioObjectSystemObject).value_or(0);
}

AudioObjectID HDXDeviceQueries::_deviceDefaultSoundEffectsDeviceID() const
{
    return HDXPropertyAddress::hardwareSoundEffectsDevice().uint32ForObjectID(kAudioObjectSystemObject).value_or(0);
}

std::string HDXDeviceQueries::_deviceName(AudioObjectID deviceID) const
{
    return stringOr(HDXPropertyAddress::objectName().objectForObjectID(deviceID), "");
}

std::string HDXDeviceQueries::_deviceManufacturer(AudioObjectID deviceID) const
{
    return stringOr(HDXPropertyAddress::objectManufacturer().objectForObjectID(deviceID), "");
}

std::string HDXDeviceQueries::_deviceModel(AudioObjectID deviceID) const
{
    return stringOr(HDXPropertyAddress::deviceModel().objectForObjectID(deviceID), "");
}

UInt32 HDXDeviceQueries::_deviceTransportType(AudioObjectID deviceID) const
{
    return HDXPropertyAddress::deviceTransportType().uint32ForObjectID(deviceID).value_or(0);
}

std::string HDXDeviceQueries::_deviceTransportTypeString(AudioObjectID deviceID) const
{
    // A zero code is caught here because it stands for a failed read, and turning it into four
    // characters would give a non-empty text.
    UInt32 code = _deviceTransportType(deviceID);
    return code ? initWithFourCharCode(code) : "";
}

bool HDXDeviceQueries::_deviceHidden(AudioObjectID deviceID) const
{
    return HDXPropertyAddress::deviceIsHidden().uint32ForObjectID(deviceID).value_or(0) != 0;
}

bool HDXDeviceQueries::_deviceCanBeDefaultDevice(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    return HDXPropertyAddress::deviceCanBeDefaultDevice(scope).uint32ForObjectID(deviceID).value_or(0) != 0;
}

bool HDXDeviceQueries::_deviceCanBeSoundEffectsDevice(AudioObjectID deviceID) const
{
    return HDXPropertyAddress::deviceCanBeSoundEffectsDevice().uint32ForObjectID(deviceID).value_or(0) != 0;
}

std::optional<platform::foundation::URL> HDXDeviceQueries::_deviceIconURL(AudioObjectID deviceID) const
{
    auto value = HDXPropertyAddress::deviceIcon().objectForObjectID(deviceID);
    if (!value || !value->url())
        return std::nullopt;
    return *value->url();
}

std::optional<Value> HDXDeviceQueries::_deviceIOThreadOSWorkgroup(AudioObjectID deviceID) const
{
    return HDXPropertyAddress::deviceIOThreadOSWorkgroup().objectForObjectID(deviceID);
}

UInt32 HDXDeviceQueries::_deviceLatency(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    return HDXPropertyAddress::deviceLatency(scope).uint32ForObjectID(deviceID).value_or(0);
}

UInt32 HDXDeviceQueries::_deviceSafetyOffset(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    return HDXPropertyAddress::deviceSafetyOffset(scope).uint32ForObjectID(deviceID).value_or(0);
}

UInt32 HDXDeviceQueries::_deviceFrameCount(AudioObjectID deviceID) const
{
    // Only a failed read gives 512. A reported 0 is passed on, unlike in _deviceSampleRate, where
    // 0 is replaced too.
    return HDXPropertyAddress::deviceBufferFrameSize().uint32ForObjectID(deviceID).value_or(512);
}

bool HDXDeviceQueries::_deviceSetFrameCount(AudioObjectID deviceID, UInt32 frameCount) const
{
    return HDXPropertyAddress::deviceBufferFrameSize().setUInt32(frameCount, deviceID);
}

bool HDXDeviceQueries::_deviceSetDuckOptOut(AudioObjectID deviceID, bool optOut) const
{
    return HDXPropertyAddress::deviceDuckOptOut().setUInt32(optOut ? 1 : 0, deviceID);
}

SInt32 HDXDeviceQueries::_deviceHoggingPID(AudioObjectID deviceID) const
{
    auto value = HDXPropertyAddress::deviceHogMode().uint32ForObjectID(deviceID);
    // The property is read as unsigned but holds a signed process identifier. A device nobody hogs
    // reports -1, which arrives as 0xFFFFFFFF, turns back into -1 here and is then mapped to 0
    // like a failed read.
    SInt32 pid = value ? SInt32(*value) : 0;
    return pid > 0 ? pid : 0;
}

double HDXDeviceQueries::_deviceSampleRate(AudioObjectID deviceID) const
{
    double rate = HDXPropertyAddress::deviceSampleRate().doubleForObjectID(deviceID).value_or(0);
    // A failed read and a reported rate of 0 both end as 48000, so callers may divide by the
    // result without testing for zero.
    return rate == 0 ? 48000.0 : rate;
}

std::vector<double> HDXDeviceQueries::_deviceAvailableSampleRates(AudioObjectID deviceID) const
{
    // The set sorts the rates ascending and drops duplicates, which arise when ranges overlap or a
    // single rate also lies inside a range.
    std::set<double> rates;
    for (const HDXValueRange& range : HDXPropertyAddress::deviceAvailableSampleRates().valueRangeArrayForObjectID(deviceID)) {
        if (!range.isValid())
            continue;
        // A continuous range cannot be listed in full, so it contributes the standard rates it
        // contains, and possibly none. A range that is a single point contributes its own rate,
        // standard or not.
        if (range.isRange()) {
            for (double rate : range.containedValues(HDXRangedStream::kStandardSampleRates))
                rates.insert(rate);
        } else {
            rates.insert(range.min());
        }
    }
    // Reached when the read failed, no range was valid, or no range held a standard rate. The
    // current rate stands in, so the list has at least one entry.
    if (rates.empty())
        return {_deviceSampleRate(deviceID)};
    return std::vector<double>(rates.begin(), rates.end());
}

std::string HDXDeviceQueries::_deviceSource(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    // Two reads are needed: the first gives the identifier of the selected source, the second asks
    // for the name with that identifier as the qualifier. Failure of either gives the empty text.
    auto source = HDXPropertyAddress::deviceDataSource(scope).uint32ForObjectID(deviceID);
    if (!source)
        return "";
    platform::coreaudio::ObjectReference name = nullptr;
    UInt32 size = sizeof name;
    AudioObjectPropertyAddress address = HDXPropertyAddress::deviceDataSourceName(scope).address();
    // Copied out of the optional so that the HAL gets the address of a plain 32-bit identifier.
    UInt32 qualifier = *source;
    if (AudioObjectGetPropertyData(deviceID, &address, sizeof qualifier, &qualifier, &size, &name) != kAudioHardwareNoError)
        return "";
    return stringOr(platform::coreaudio::adoptObjectReference(&name), "");
}

std::map<std::string, UInt32> HDXDeviceQueries::_deviceAvailableSourceMap(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    std::map<std::string, UInt32> sources;
    AudioObjectPropertyAddress address = HDXPropertyAddress::deviceDataSourceName(scope).address();
    for (UInt32 source : HDXPropertyAddress::deviceAvailableDataSources(scope).uint32ArrayForObjectID(deviceID)) {
        // Declared inside the loop so that each source starts from a null reference and a full
        // size, whatever the call before it left behind.
        platform::coreaudio::ObjectReference name = nullptr;
        UInt32 size = sizeof name;
        // A source whose name cannot be read is skipped and the rest are kept, so the map may hold
        // fewer entries than the device has sources.
        if (AudioObjectGetPropertyData(deviceID, &address, sizeof source, &source, &size, &name) != kAudioHardwareNoError)
            continue;
        auto value = platform::coreaudio::adoptObjectReference(&name);
        if (value && value->string())
            sources[*value->string()] = source;   // A repeated name keeps the later identifier.
    }
    return sources;
}

std::vector<std::string> HDXDeviceQueries::_deviceAvailableSources(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    std::vector<std::string> names;
    for (const auto& [name, id] : _deviceAvailableSourceMap(deviceID, scope))
        names.push_back(name);
    // The map hands the names over in byte order, which puts "Zoom" before "aux"; this sort puts
    // "aux" first. Being stable, it keeps "Line" before "line", which compare as equal here, so
    // the order is the same on every call.
    std::stable_sort(names.begin(), names.end(), caseInsensitiveLess);
    return names;
}

AudioObjectID HDXDeviceQueries::_devicePrimaryStreamID(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    auto streams = HDXPropertyAddress::deviceStreams(scope).uint32ArrayForObjectID(deviceID);
    // The first stream stands for the whole side of the device; the format reads below look at
    // this one alone. 0 covers both a failed read and a side without streams.
    return streams.empty() ? 0 : streams.front();
}

HDXBasicStream HDXDeviceQueries::_deviceStreamFormat(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    // The format belongs to the stream object and not to the device. The caller's scope therefore
    // serves to pick the stream, and the read on the stream itself uses the global scope.
    AudioObjectID stream = _devicePrimaryStreamID(deviceID, scope);
    if (!stream)
        return HDXBasicStream::empty();
    return HDXPropertyAddress::streamPhysicalFormat(kGlobal).basicStreamForObjectID(stream);
}

std::vector<HDXRangedStream> HDXDeviceQueries::_deviceAvailableStreamFormats(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    AudioObjectID stream = _devicePrimaryStreamID(deviceID, scope);
    if (!stream)
        return {};
    return HDXPropertyAddress::streamAvailablePhysicalFormats(kGlobal).rangedStreamArrayForObjectID(stream);
}

std::vector<HDXCoreBuffer> HDXDeviceQueries::_deviceStreamBuffers(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    std::vector<HDXCoreBuffer> buffers;
    // The property is a buffer list: a 32-bit count, then the buffers from the header size on.
    // Fewer than four bytes cannot even hold the count. Everything is copied out with memcpy
    // because the bytes need not be aligned for the structs.
    auto data = HDXPropertyAddress::deviceStreamConfiguration(scope).dataForObjectID(deviceID);
    if (!data || data->size() < sizeof(UInt32))
        return buffers;
    UInt32 count;
    std::memcpy(&count, data->data(), sizeof count);
    // Only buffers that lie wholly within the returned bytes are read.
    for (UInt32 index = 0; index < count; ++index) {
        // The index is widened first so that a huge count cannot wrap the product in 32 bits. With
        // an 8-byte header and 16-byte buffers, 24 bytes that claim three buffers yield one: the
        // first ends at 24, the second would end at 40 and stops the loop.
        size_t offset = kAudioBufferListHeaderSize + size_t(index) * sizeof(AudioBuffer);
        if (offset + sizeof(AudioBuffer) > data->size())
            break;
        AudioBuffer buffer;
        std::memcpy(&buffer, data->data() + offset, sizeof buffer);
        buffers.emplace_back(buffer);
    }
    return buffers;
}

UInt32 HDXDeviceQueries::_deviceChannelCount(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    // Adds up the channels over the buffers: one interleaved stereo buffer and two mono buffers
    // both give 2. A failed read leaves no buffers and so gives 0.
    UInt32 channels = 0;
    for (const HDXCoreBuffer& buffer : _deviceStreamBuffers(deviceID, scope))
        channels += buffer.channelCount();
    return channels;
}

std::vector<std::string> HDXDeviceQueries::_deviceChannelNames(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    std::vector<std::string> names;
    UInt32 channels = _deviceChannelCount(deviceID, scope);
    // Channel elements count from 1, element 0 being the main one. An unreadable name is stored as
    // empty text and not skipped, so the name of channel n stays at index n - 1.
    for (UInt32 channel = 1; channel <= channels; ++channel)
        names.push_back(stringOr(HDXPropertyAddress::objectElementName(scope, channel).objectForObjectID(deviceID), ""));
    return names;
}

std::optional<std::vector<AudioChannelLabel>> HDXDeviceQueries::layoutLabels(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    auto data = HDXPropertyAddress::devicePreferredChannelLayout(scope).dataForObjectID(deviceID);
    // Data too short for the header gives nothing, while a readable layout without descriptions
    // gives an empty list. _devicePreferredStereoChannels treats the two alike, since neither
    // contains a pair.
    if (!data || data->size() < kAudioChannelLayoutHeaderSize)
        return std::nullopt;
    UInt32 count;
    std::memcpy(&count, data->data() + offsetof(AudioChannelLayout, mNumberChannelDescriptions), sizeof count);
    std::vector<AudioChannelLabel> labels;
    for (UInt32 index = 0; index < count; ++index) {
        size_t offset = kAudioChannelLayoutHeaderSize + size_t(index) * sizeof(AudioChannelDescription);
        if (offset + sizeof(AudioChannelDescription) > data->size())
            break;
        AudioChannelLabel label;
        // The label is the first field of a description, so copying from the description's start
        // is enough. The test above still asks for the whole description to be present.
        std::memcpy(&label, data->data() + offset, sizeof label);
        labels.push_back(label);
    }
    return labels;
}

std::vector<UInt32> HDXDeviceQueries::_devicePreferredStereoChannels(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    // Three sources are tried in order: the labels of the preferred layout, the HAL's own stereo
    // pair, then a guess from the channel count. Whichever answers, the result has exactly two
    // entries, left before right.
    if (auto labels = layoutLabels(deviceID, scope)) {
        std::vector<UInt32> pair;
        for (AudioChannelLabel wanted : {kAudioChannelLabel_Left, kAudioChannelLabel_Right}) {
            auto found = std::find(labels->begin(), labels->end(), wanted);
            // Channels count from 1, so the position is raised by one. Labels Center, Left, Right
            // give the pair 2, 3. When a label occurs twice, the first position wins.
            if (found != labels->end())
                pair.push_back(UInt32(found - labels->begin()) + 1);
        }
        // A layout that names just one of the two sides is not used in part; the search goes on
        // with the HAL's pair.
        if (pair.size() == 2)
            return pair;
    }
    std::vector<UInt32> pair = HDXPropertyAddress::devicePreferredStereoChannels(scope).uint32ArrayForObjectID(deviceID);
    if (pair.size() == 2)
        return pair;
    // A mono device gets its single channel for both sides. Any other count, including 0 after a
    // failed read, ends in 1 and 2.
    if (_deviceChannelCount(deviceID, scope) == 1)
        return {1, 1};
    return {1, 2};
}

uint64_t HDXDeviceQueries::playingOrderForLabel(AudioChannelLabel label)
{
    // Pairs of label and order, searched from the front. Just the relative size of the orders
    // matters, so the gaps (label 37 has order 4, label 5 has order 10) have no effect on sorting.
    static const std::pair<AudioChannelLabel, UInt32> orders[] = {
        {1, 0}, {2, 1}, {3, 2}, {4, 3}, {37, 4}, {5, 10}, {6, 11}, {33, 12}, {34, 13}, {7, 14}, {8, 15}, {35, 16}, {36, 17},
        {9, 18}, {44, 19}, {10, 20}, {11, 21}, {13, 30}, {14, 31}, {15, 32}, {49, 33}, {12, 34}, {51, 35}, {52, 36}, {53, 37}, {54, 38},
    };
    for (const auto& [known, order] : orders) {
        if (known == label)
            return order;
    }
    // 64 bits: a label near the top of the range must not wrap below the table's orders.
    return uint64_t(label) + 1000;
}

std::vector<UInt32> HDXDeviceQueries::_devicePreferredChannelsForCurrentLayout(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    // Example: a layout of Right, Left, Center gives the entries (1, 1), (0, 2), (2, 3) as order
    // and channel. Sorted, they are (0, 2), (1, 1), (2, 3), and the result is channels 2, 1, 3.
    auto labels = layoutLabels(deviceID, scope);
    if (!labels)
        return _devicePreferredStereoChannels(deviceID, scope);
    std::vector<std::pair<uint64_t, UInt32>> entries;
    for (size_t position = 0; position < labels->size(); ++position) {
        AudioChannelLabel label = (*labels)[position];
        // Skipped positions still count, because the channel number comes from the position: with
        // Left, Unused, Right the right side stays channel 3.
        if (label == kAudioChannelLabel_Unused || label == kAudioChannelLabel_Unknown)
            continue;
        entries.emplace_back(playingOrderForLabel(label), UInt32(position + 1));
    }
    // Fewer than two usable labels say too little about the layout, so the stereo rule decides and
    // the caller gets at least two entries on every path.
    if (entries.size() < 2)
        return _devicePreferredStereoChannels(deviceID, scope);
    // The pair compares order first and channel second, so two channels with the same label stay
    // in ascending channel order.
    std::sort(entries.begin(), entries.end());
    std::vector<UInt32> channels;
    for (const auto& entry : entries)
        channels.push_back(entry.second);
    return channels;
}

bool HDXDeviceQueries::_deviceHasMute(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    // No place for the value is passed: the question is whether the read works, and a device that
    // is not muted has mute all the same. _deviceHasVolume and _deviceHasBalance ask in the same
    // way.
    return HDXPropertyAddress::deviceMute(scope, 0).getUInt32(nullptr, deviceID);
}

bool HDXDeviceQueries::_deviceMuted(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    return HDXPropertyAddress::deviceMute(scope, 0).uint32ForObjectID(deviceID).value_or(0) != 0;
}

bool HDXDeviceQueries::_deviceHasVolume(AudioObjectID deviceID, AudioObjectPropertyScope scope, const std::vector<UInt32>& psc) const
{
    // Element 0 is the main volume and settles the answer alone. The given channels are tried
    // after it; with an empty list only the main volume counts.
    if (HDXPropertyAddress::deviceVolumeScalar(scope, 0).getFloat(nullptr, deviceID))
        return true;
    return std::any_of(psc.begin(), psc.end(),
        [&](UInt32 channel) { return HDXPropertyAddress::deviceVolumeScalar(scope, channel).getFloat(nullptr, deviceID); });
}

double HDXDeviceQueries::_deviceVolume(AudioObjectID deviceID, AudioObjectPropertyScope scope, const std::vector<UInt32>& psc) const
{
    double volume;
    // The main volume wins when it can be read, even if the channels differ from it. Otherwise the
    // mean of the readable channels is taken: 0.4 and 0.6 give 0.5, and a channel that fails is
    // left out of the count as well as the sum.
    if (auto main = HDXPropertyAddress::deviceVolumeScalar(scope, 0).floatForObjectID(deviceID)) {
        volume = *main;
    } else {
        double sum = 0;
        int count = 0;
        for (UInt32 channel : psc) {
            if (auto value = HDXPropertyAddress::deviceVolumeScalar(scope, channel).floatForObjectID(deviceID)) {
                sum += *value;
                ++count;
            }
        }
        // With no readable volume at all the device counts as playing at full level; the test also
        // keeps the division away from zero.
        volume = count ? sum / count : 1.0;
    }
    // This must come before the clamp: comparisons with NaN are false, so clamp would hand it back
    // unchanged.
    if (std::isnan(volume))
        volume = 0;
    return std::clamp(volume, 0.0, 1.0);
}

bool HDXDeviceQueries::_deviceHasBalance(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    return _deviceChannelCount(deviceID, scope) >= 2 && HDXPropertyAddress::deviceStereoPan(scope, 0).getFloat(nullptr, deviceID);
}

double HDXDeviceQueries::_deviceBalance(AudioObjectID deviceID, AudioObjectPropertyScope scope) const
{
    auto pan = HDXPropertyAddress::deviceStereoPan(scope, 0).floatForObjectID(deviceID);
    // 0.5 is the centre, used for a missing pan and for NaN, which the clamp below would let
    // through.
    if (!pan || std::isnan(*pan))
        return 0.5;
    return std::clamp(double(*pan), 0.0, 1.0);
}

void HDXDeviceQueries::_deviceSetStreamUsage(AudioObjectID deviceID, AudioObjectPropertyScope scope, AudioDeviceIOProcID procID,
    const std::vector<bool>& usage) const
{
    if (deviceID == 0 || !procID)
        return;
    // The device's stream count sizes the record, not the length of the usage list. With three
    // streams and a list of just true, the flags are 1, 0, 0; entries beyond the last stream are
    // ignored.
    const size_t streams = _deviceStreamBuffers(deviceID, scope).size();
    // The record is the proc pointer, the stream count, then one 32-bit flag per stream. It is
    // built as bytes because its length varies, and filled with zeros so that padding in the
    // header is defined.
    std::vector<uint8_t> record(kAudioHardwareIOProcStreamUsageHeaderSize + 4 * streams, 0);
    void* proc = procID;
    UInt32 count = UInt32(streams);
    std::memcpy(record.data(), &proc, sizeof proc);
    std::memcpy(record.data() + offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams), &count, sizeof count);
    for (size_t index = 0; index < streams; ++index) {
        UInt32 on = index < usage.size() && usage[index] ? 1 : 0;
        std::memcpy(record.data() + kAudioHardwareIOProcStreamUsageHeaderSize + 4 * index, &on, sizeof on);
    }
    // The HAL's answer is not examined.
    (void)HDXPropertyAddress::deviceIOProcStreamUsage(scope).setData(record, deviceID);
}
