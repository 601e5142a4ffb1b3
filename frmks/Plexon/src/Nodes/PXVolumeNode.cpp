/*
 * Presents the gain and overdrive of a volume graph node as one total gain, their product, and
 * derives the shown texts and styles from it. Key paths reach the same getters and setters, with
 * keys such as "overdrive_x_2" each standing for one fixed overdrive; other keys fall through to
 * PXNode.
 */
#include "PXVolumeNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::string_view kOverdrivePrefix = "overdrive_x_";

std::optional<float> overdriveOfKey(const std::string& key)
{
    // The key must be longer than the prefix. "overdrive_x_1.5" gives 1.5, while a tail that is no
    // number gives 0, which setSmartOverdrive raises to 1.
    if (key.size() <= kOverdrivePrefix.size() || key.compare(0, kOverdrivePrefix.size(), kOverdrivePrefix) != 0)
        return std::nullopt;
    return std::strtof(key.c_str() + kOverdrivePrefix.size(), nullptr);
}

} // namespace

void PXVolumeNode::setGain(float gain)
{
    // Compares with the gain still in force, so it must come before setGain: going from 0.5 to
    // 0.004 mutes, rising from 0 to 0.004 does not.
    volume()->setMuted(gain <= 0.005f && gain < volume()->gain());
    volume()->setGain(std::clamp(gain, 0.0f, 1.0f));
}

void PXVolumeNode::setSmartOverdrive(float overdrive)
{
    overdrive = std::clamp(overdrive, 1.0f, WLVolumeNode::kMaxOverdrive);
    if (overdrive == volume()->overdrive())
        return;
    // Must read totalGain before the overdrive changes. Gain 0.8 at overdrive 1 becomes 0.4 at
    // overdrive 2, still 0.8 in total; a total of 2 taken to overdrive 1 is cut to 1.
    volume()->setGain(std::min(totalGain() / overdrive, 1.0f));
    volume()->setOverdrive(overdrive);
}

std::string PXVolumeNode::axValue() const
{
    return std::to_string(static_cast<int>(totalGain() * 100)) + "%";
}

std::string PXVolumeNode::axHelp() const
{
    return "Volume range from 0% to " + std::to_string(static_cast<int>(volume()->overdrive() * 100))
        + "%, range changes with overdrive setting";
}

std::vector<std::string> PXVolumeNode::volumeStyles() const
{
    const float total = totalGain();
    std::vector<std::string> styles;
    // Up to 1, the style is the third the total falls in, rounded up: 0.5 / 0.33 is about 1.52 and
    // gives "2". A total of 1 would round up to 4, so min holds it at 3.
    if (total > 1)
        styles.push_back("overdrive");
    else
        styles.push_back(std::to_string(std::min(static_cast<int>(std::ceil(total / 0.33f)), 3)));
    if (volume()->muted())
        styles.push_back("muted");
    return styles;
}

std::optional<std::string> PXVolumeNode::presetTitle() const
{
    const int percent = static_cast<int>(totalGain() * 100);
    if (volume()->muted())
        return "Muted " + std::to_string(percent) + "%";
    if (percent > 100)
        return "Overdriven " + std::to_string(percent) + "%";
    return std::to_string(percent) + "%";
}

std::optional<PXNode::Value> PXVolumeNode::ownValueForKeyPath(const std::string& key) const
{
    if (key == "gain")
        return Value(gain());
    if (key == "totalGain")
        return Value(totalGain());
    if (key == "smartOverdrive")
        return Value(smartOverdrive());
    if (auto overdrive = overdriveOfKey(key))
        return Value(smartOverdrive() == *overdrive ? 1 : 0);
    return PXNode::ownValueForKeyPath(key);
}

bool PXVolumeNode::setOwnValueForKeyPath(const Value& value, const std::string& key)
{
    // The key alone carries the overdrive here; the value written is ignored.
    if (auto overdrive = overdriveOfKey(key)) {
        setSmartOverdrive(*overdrive);
        modelChanged();
        return true;
    }
    if (key == "gain" || key == "smartOverdrive") {
        auto number = value.isNumber() ? value.floatValue() : std::nullopt;
        // Refuses NaN and infinity before they reach the clamps, since clamping would let NaN
        // through.
        if (!number || !std::isfinite(*number))
            return false;
        key == "gain" ? setGain(*number) : setSmartOverdrive(*number);
        return true;
    }
    return PXNode::setOwnValueForKeyPath(value, key);
}
