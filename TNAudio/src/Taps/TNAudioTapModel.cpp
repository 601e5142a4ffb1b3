// TNAudioTapModel: the kept effects, the smoothing speed, equality and the description.
#include "TNAudioTapModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TNAudio.h"
#include "TNAudioDescription.h"

namespace {

// Holds the settings of a tap as a value that can be copied, compared and printed. Construction
// drops disabled effects and fixes the smoothing speed from the engine's settings at that moment;
// copies carry that speed along instead of reading the settings again.
float smoothingSpeed()
{
    if (!TNAudio::smoothVolume())
        return TNAudioTapModel::kMinimumSmoothingSpeed;
    // A duration of 0 gives 0.01, while 0.2 stays 0.2.
    return std::max(float(TNAudio::smoothVolumeDuration()), TNAudioTapModel::kMinimumSmoothingSpeed);
}

std::vector<TNAudioTapEffect> enabledOnly(std::vector<TNAudioTapEffect> effects)
{
    // The list on, off, on becomes two effects in the same order; the caller's list is untouched
    // because the parameter is a copy.
    std::erase_if(effects, [](const TNAudioTapEffect& effect) { return !effect.enabled; });
    return effects;
}

std::string describe(const TNAudioTapEffect& effect)
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(effect.node.get()));
    return std::string("TNAudioTapEffect(node: ") + address + ", enabled: " + TNAudioDescription(effect.enabled) + ")";
}

} // namespace

TNAudioTapModel::TNAudioTapModel(float volume, bool boost, std::vector<TNAudioTapEffect> effects, std::string sourceName,
    bool allBypassed, bool keepAlive)
    : m_volume(volume)
    , m_boost(boost)
    , m_effects(enabledOnly(std::move(effects)))
    , m_sourceName(std::move(sourceName))
    , m_allBypassed(allBypassed)
    , m_keepAlive(keepAlive)
    , m_volumeSmoothingSpeed(smoothingSpeed())
{
}

// Written by hand because std::atomic cannot be copied; a new field must be added here, in the
// assignment and, if it matters for applying a model, in the comparison.
TNAudioTapModel::TNAudioTapModel(const TNAudioTapModel& other)
    : m_volume(other.volume())
    , m_boost(other.m_boost)
    , m_effects(other.m_effects)
    , m_sourceName(other.m_sourceName)
    , m_allBypassed(other.m_allBypassed)
    , m_keepAlive(other.m_keepAlive)
    , m_volumeSmoothingSpeed(other.m_volumeSmoothingSpeed)
{
}

TNAudioTapModel& TNAudioTapModel::operator=(const TNAudioTapModel& other)
{
    setVolume(other.volume());
    m_boost = other.m_boost;
    m_effects = other.m_effects;
    m_sourceName = other.m_sourceName;
    m_allBypassed = other.m_allBypassed;
    m_keepAlive = other.m_keepAlive;
    m_volumeSmoothingSpeed = other.m_volumeSmoothingSpeed;
    return *this;
}

bool operator==(const TNAudioTapModel& a, const TNAudioTapModel& b)
{
    // Volumes 0.5 and 0.50005 count as equal, 0.5 and 0.501 do not. A NaN volume makes a model
    // unequal even to itself.
    return a.m_boost == b.m_boost && std::fabs(a.volume() - b.volume()) < TNAudioTapModel::kVolumeTolerance
        && a.m_sourceName == b.m_sourceName && a.m_effects == b.m_effects && a.m_allBypassed == b.m_allBypassed
        && a.m_keepAlive == b.m_keepAlive;
}

std::string TNAudioTapModel::description() const
{
    std::string effects = "[";
    // The string holds just the bracket before the first effect, so its size of 1 means no
    // separator yet.
    for (const auto& effect : m_effects)
        effects += (effects.size() > 1 ? ", " : "") + describe(effect);
    effects += "]";
    return "\n\nsourceName: " + m_sourceName + "\nvolume: " + TNAudioDescription(volume()) + "\nboost: " + TNAudioDescription(m_boost)
        + "\neffects: " + effects + "\nkeepAlive: " + TNAudioDescription(m_keepAlive) + "\n\n";
}
