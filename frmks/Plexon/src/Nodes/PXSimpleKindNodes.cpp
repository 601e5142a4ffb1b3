/*
 * Connects the nodes' key paths to their typed getters and setters. A name a class does not know
 * goes on to PXNode; a known name with an unusable value returns false and changes nothing.
 */
#include "PXSimpleKindNodes.h"

#include <algorithm>
#include <cmath>

// std::clamp would hand a NaN straight back, since comparisons with NaN are false, so it is turned
// into 0 first.
void PXSyncNode::setDelay(float milliseconds)
{
    // NaN stays out of the delay line.
    const float kept = std::isnan(milliseconds) ? 0.0f : std::clamp(milliseconds, 0.0f, static_cast<float>(WLSyncNode::kMaxDelayMilliseconds));
    sync()->setDelay(kept);
}

void PXSyncNode::setDelayStepped(float milliseconds)
{
    // Adding 0.5 before the floor rounds halves up: 15 gives floor(2.0) * 10 = 20 and 14 gives
    // floor(1.9) * 10 = 10. setDelay() then applies the range.
    setDelay(std::floor(milliseconds / 10 + 0.5f) * 10);
}

std::optional<PXNode::Value> PXSyncNode::ownValueForKeyPath(const std::string& keyPath) const
{
    if (keyPath == "delay")
        return Value(delay());
    if (keyPath == "delayStepped")
        return Value(delayStepped());
    return PXNode::ownValueForKeyPath(keyPath);
}

bool PXSyncNode::setOwnValueForKeyPath(const Value& value, const std::string& keyPath)
{
    if (keyPath != "delay" && keyPath != "delayStepped")
        return PXNode::setOwnValueForKeyPath(value, keyPath);
    auto milliseconds = value.isNumber() ? value.floatValue() : std::nullopt;
    if (!milliseconds)
        return false;
    if (keyPath == "delay")
        setDelay(*milliseconds);
    else
        setDelayStepped(*milliseconds);
    return true;
}

std::optional<PXNode::Value> PXDerazUzodeNode::ownValueForKeyPath(const std::string& keyPath) const
{
    return keyPath == "magicOn" ? std::optional<Value>(Value(magicOn())) : PXNode::ownValueForKeyPath(keyPath);
}

bool PXDerazUzodeNode::setOwnValueForKeyPath(const Value& value, const std::string& keyPath)
{
    if (keyPath != "magicOn")
        return PXNode::setOwnValueForKeyPath(value, keyPath);
    // A string is refused before boolValue() gets to interpret it.
    auto on = value.isString() ? std::nullopt : value.boolValue();
    if (!on)
        return false;
    setMagicOn(*on);
    return true;
}

std::optional<PXNode::Value> PXSpeechDenoiseNode::ownValueForKeyPath(const std::string& keyPath) const
{
    return keyPath == "voiceNotDetected" ? std::optional<Value>(Value(voiceNotDetected())) : PXNode::ownValueForKeyPath(keyPath);
}
