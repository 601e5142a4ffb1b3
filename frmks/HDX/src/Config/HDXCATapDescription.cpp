// HDXCATapDescription: an existing process tap of the HAL read back by UID: its name, channel count and starting channel.
#include "HDXCATapDescription.h"

#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "ZLDebug.h"

using platform::foundation::Value;

// Reads a process tap back from the HAL in steps that each need the one before: tap UID to tap ID,
// tap ID to description, description to tapped device, device to output streams. The ID lookup
// walks the system's tap list and reads one UID property per tap until one matches. A tap that
// names no device must be a mixdown, and its width comes from the description alone; otherwise the
// width and first channel are worked out from the device's streams.
AudioObjectID HDXCATapDescription::_tapIDForTapUID(const std::string& uid)
{
    for (UInt32 tap : HDXPropertyAddress::hardwareTapList().uint32ArrayForObjectID(kAudioObjectSystemObject)) {
        auto tapUID = HDXPropertyAddress::tapUID().objectForObjectID(tap);
        if (tapUID && tapUID->string() && *tapUID->string() == uid)
            return tap;
    }
    return 0;
}

std::string HDXCATapDescription::name() const
{
    const Value* name = m_description.find("name");
    return name && name->string() ? *name->string() : std::string();
}

std::optional<HDXCATapDescription> HDXCATapDescription::initWithTapUID(const std::string& uid)
{
    HDXCATapDescription tap;
    tap.m_tapUID = uid;
    tap.m_tapID = _tapIDForTapUID(uid);
    if (!tap.m_tapID) {
        ZLLogf(ZLLogLevelError, "%@: Tap ID not found\n", uid);
        return std::nullopt;
    }
    auto description = HDXPropertyAddress::tapDescription().objectForObjectID(tap.m_tapID);
    if (!description || !description->dictionary()) {
        ZLLogf(ZLLogLevelError, "%@, %u: Tap description not found\n", uid, tap.m_tapID);
        return std::nullopt;
    }
    // The whole description is kept, so that name() can look its key up on demand.
    tap.m_description = *description;

    const Value* deviceUID = description->find("deviceUID");
    // Absent, not a text and empty all count as no device. Only a mixdown may lack one; its device
    // ID then stays 0 and its starting channel 1.
    if (!deviceUID || !deviceUID->string() || deviceUID->string()->empty()) {
        const Value* mixdown = description->find("isMixdown");
        if (!mixdown || !mixdown->boolValue().value_or(false)) {
            ZLLogf(ZLLogLevelError, "%@, %u, %@: Device UID not found when !isMixdown?!?\n", uid, tap.m_tapID, *description);
            return std::nullopt;
        }
        const Value* mono = description->find("isMono");
        // A missing "isMono" counts as stereo, so the width is 1 only when the flag is present and
        // true.
        tap.m_channelCount = mono && mono->boolValue().value_or(false) ? 1 : 2;
        return tap;
    }

    tap.m_deviceUID = *deviceUID->string();
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    tap.m_deviceID = queries._deviceIDForDeviceUID(&tap.m_deviceUID);
    if (!tap.m_deviceID) {
        ZLLogf(ZLLogLevelError, "%@, %u, %@, %@: Device ID not found\n", uid, tap.m_tapID, *description, tap.m_deviceUID);
        return std::nullopt;
    }
    auto streams = queries._deviceStreamBuffers(tap.m_deviceID, kAudioObjectPropertyScopeOutput);

    const Value* stream = description->find("stream");
    auto index = stream ? stream->integerValue() : std::nullopt;
    if (!index) {
        ZLLogf(ZLLogLevelError, "%@, %u, %@, %@, %u: Stream index not specified?!?\n", uid, tap.m_tapID, *description,
            tap.m_deviceUID, tap.m_deviceID);
        // With no index the tap spans the device: output streams of 2 and 6 channels give 8,
        // starting at channel 1.
        for (const auto& buffer : streams)
            tap.m_channelCount += buffer.channelCount();
        return tap;
    }
    // Indexes count from 0, so with two streams 0 and 1 pass and 2 fails. The code below indexes
    // the streams without a further check.
    if (*index < 0 || uint64_t(*index) >= streams.size()) {
        ZLLogf(ZLLogLevelError, "%@, %u, %@, %@, %u: Stream index %u out of range %lu?!?\n", uid, tap.m_tapID, *description,
            tap.m_deviceUID, tap.m_deviceID, static_cast<unsigned>(*index), static_cast<unsigned long>(streams.size()));
        return std::nullopt;
    }
    // Streams lie one after another in the device's channel numbering: widths 2, 2 and 6 with
    // index 2 give starting channel 1 + 2 + 2 = 5 and a count of 6.
    for (int64_t before = 0; before < *index; ++before)
        tap.m_startingChannelNumber += streams[size_t(before)].channelCount();
    tap.m_channelCount = streams[size_t(*index)].channelCount();
    return tap;
}
