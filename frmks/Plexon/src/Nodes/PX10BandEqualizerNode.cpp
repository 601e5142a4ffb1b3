/*
 * Maps text keys to the preamp and band gains of the equaliser's graph node, for reading and
 * writing, and packs the band gains into a sparkline for the preset icon. Band keys are parsed by
 * bandOfKey() in both directions, so reads and writes accept the same names. Other keys go to
 * PXNode.
 */
#include "PX10BandEqualizerNode.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/Foundation/Base64.h"

// Text after the digits is ignored: "band3Gain" gives 3. "band12" is past the last band and
// "band007" has too many digits, so both give none.
std::optional<int> PX10BandEqualizerNode::bandOfKey(const std::string& key)
{
    if (key.size() <= 4 || key.compare(0, 4, "band") != 0)
        return std::nullopt;
    size_t end = 4;
    while (end < key.size() && std::isdigit(static_cast<unsigned char>(key[end])))
        ++end;
    // No digits, or more than any band number has: no band.
    if (end == 4 || end - 4 > 2)
        return std::nullopt;
    // At most two digits arrive here, so stoi can neither throw nor overflow.
    const int band = std::stoi(key.substr(4, end - 4));
    return band < WL10BandEqualizerNode::kBandCount ? std::optional<int>(band) : std::nullopt;
}

std::vector<uint8_t> PX10BandEqualizerNode::sparklineData() const
{
    std::vector<uint8_t> bytes(WL10BandEqualizerNode::kBandCount * sizeof(float));
    for (int band = 0; band < WL10BandEqualizerNode::kBandCount; ++band) {
        const float gain = eq()->gainForBand(band).value_or(0);
        std::memcpy(bytes.data() + band * sizeof(float), &gain, sizeof gain);
    }
    return bytes;
}

std::optional<std::string> PX10BandEqualizerNode::presetIconMarkup() const
{
    // Ten 4-byte floats make 40 bytes, which Base64 turns into 56 characters.
    return "<sparkline:{\"+\":\"PresetSparkCell\",\"qxDefaultValue\":\"" + platform::foundation::Base64::encode(sparklineData()) + "\"}/>";
}

std::optional<PXNode::Value> PX10BandEqualizerNode::ownValueForKeyPath(const std::string& key) const
{
    if (key == "preamp" || key == "preampGain")
        return Value(eq()->preampGain());
    // Claims longer keys starting with "band", so "bandwidth" reads nothing and does not reach
    // PXNode.
    if (key.size() > 4 && key.starts_with("band")) {
        // Band keys are range-checked: one past the last band reads nothing.
        auto band = bandOfKey(key);
        return band ? std::optional<Value>(Value(eq()->gainForBand(*band).value_or(0.0f))) : std::nullopt;
    }
    return PXNode::ownValueForKeyPath(key);
}

bool PX10BandEqualizerNode::setOwnValueForKeyPath(const Value& value, const std::string& key)
{
    // Anything but a number or boolean becomes NaN, which the preamp branch refuses.
    const float number = value.isNumber() || value.isBoolean() ? value.floatValue().value_or(NAN) : NAN;
    if (key == "preamp" || key == "preampGain") {
        if (!std::isfinite(number))
            return false;
        // The finite test has to come first: clamp would pass NaN through and turn infinity into
        // the limit.
        eq()->setPreampGain(std::clamp(number, -WL10BandEqualizerNode::kMaxGain, WL10BandEqualizerNode::kMaxGain));
        return true;
    }
    if (key.size() > 4 && key.starts_with("band")) {
        auto band = bandOfKey(key);
        return band && eq()->setGain(number, *band);
    }
    return PXNode::setOwnValueForKeyPath(value, key);
}
