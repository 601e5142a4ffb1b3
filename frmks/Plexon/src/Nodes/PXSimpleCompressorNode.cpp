/*
 * Translates between a mode name and three amounts held by the graph's compressor node. No mode
 * name is stored here: mode() finds it by comparing the node's current amounts with one fixed
 * table, and setMode() copies a table row into the node. The key path "mode" reaches this pair,
 * and other key paths go on to PXNode.
 */
#include "PXSimpleCompressorNode.h"

#include <cmath>

bool areAlmostEqual(double a, double b, float tolerance)
{
    return std::fabs(static_cast<float>(a) - static_cast<float>(b)) < tolerance;
}

const std::array<PXCompressorMode, 5>& PXSimpleCompressorNode::modePresets()
{
    // The order matters twice: the menu lists the rows as they stand, and setMode() takes row 0 as
    // its fallback, so "Off" must stay first.
    static constexpr std::array<PXCompressorMode, 5> modes{{
        {"Off", 0.0f, 0.0f, 1.0f},
        {"Music", 1.0f, 0.0f, 1.0f},
        {"Movie", 0.7f, 0.3f, 1.0f},
        {"Voice", 0.8f, 0.3f, 1.0f},
        {"Radio", 0.9f, 1.0f, 0.88f},
    }};
    return modes;
}

std::string PXSimpleCompressorNode::mode() const
{
    auto node = compressor();
    for (const auto& mode : modePresets())
        if (areAlmostEqual(mode.push, node->push(), 0.00001f) && areAlmostEqual(mode.speed, node->speed(), 0.00001f)
            && areAlmostEqual(mode.makeup, node->makeup(), 0.00001f))
            return mode.name;
    return "Off";
}

void PXSimpleCompressorNode::setMode(const std::string& name)
{
    const PXCompressorMode* chosen = &modePresets()[0];
    for (const auto& mode : modePresets())
        if (name == mode.name)
            chosen = &mode;
    auto node = compressor();
    node->setPush(chosen->push);
    node->setSpeed(chosen->speed);
    node->setMakeup(chosen->makeup);
}

std::vector<std::string> PXSimpleCompressorNode::modeMenuItems()
{
    std::vector<std::string> titles;
    for (const auto& mode : modePresets())
        titles.push_back(mode.name);
    return titles;
}

std::optional<PXNode::Value> PXSimpleCompressorNode::ownValueForKeyPath(const std::string& key) const
{
    return key == "mode" ? std::optional<Value>(Value(mode())) : PXNode::ownValueForKeyPath(key);
}

bool PXSimpleCompressorNode::setOwnValueForKeyPath(const Value& value, const std::string& key)
{
    // A "mode" value that is not a string is left to PXNode.
    if (key == "mode" && value.string()) {
        setMode(*value.string());
        return true;
    }
    return PXNode::setOwnValueForKeyPath(value, key);
}
