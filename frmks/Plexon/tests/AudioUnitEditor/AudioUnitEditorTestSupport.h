// The generic Audio Unit editor's test units (a dozen parameters in three groups the unit names, two switches, one
// group over everything) registered once for the process, and a node of one of them loaded on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Nodes/NodesTestSupport.h"
#include "PXAudioUnitNode.h"
#include "PXGenericAUItems.h"
#include "QXModelTree.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

namespace generic_au_testing {

using platform::audiotoolbox::ComponentRecord;
using platform::audiotoolbox::ParameterDescription;

// Without the writable bit a parameter gets no row in the editor, which is why the output meter
// passes its own flags instead of the default kNamed.
constexpr UInt32 kWritable = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
constexpr UInt32 kNamed = kWritable | kAudioUnitParameterFlag_HasCFNameString;

// A clump of 0 means no group. For another number the clump flag is added to whatever flags the
// caller gives, so the meter lands in group 3 although its own flags don't mention a clump.
inline ParameterDescription parameter(UInt32 id, std::string name, UInt32 unit, float min, float max, float def,
    UInt32 clump = 0, std::string clumpName = {}, UInt32 flags = kNamed)
{
    ParameterDescription p;
    p.identifier = id;
    p.name = std::move(name);
    p.unit = unit;
    p.minimum = min;
    p.maximum = max;
    p.defaultValue = def;
    p.flags = flags | (clump ? kAudioUnitParameterFlag_HasClump : 0);
    p.clumpID = clump;
    p.clumpName = std::move(clumpName);
    return p;
}

// A dozen parameters in three groups the unit names, one read-only, and one of each row kind.
inline std::vector<ParameterDescription> groupedParameters()
{
    // The range 0 to 3 has four choices but only two strings, so 2 and 3 have to fall back to
    // numbers. The default of 1 selects "High pass".
    auto indexed = parameter(20, "Filter Mode", kAudioUnitParameterUnit_Indexed, 0, 3, 1, 1, "Filter");
    indexed.valueStrings = {"Low pass", "High pass"};
    // INT_MAX has no exact float: the conversion rounds it up to 2147483648, one more than an int
    // can hold, so code that counts the choices must not cast the maximum back unchecked.
    auto huge = parameter(21, "Output Slot", kAudioUnitParameterUnit_Indexed, 0, float(INT_MAX), 0, 3, "Output");
    // Twelve writable entries and the meter. "Filter Drive" and "Delay Width" come after the
    // Output entries on purpose of order: a group's members need not be adjacent, and grouping has
    // to gather them. The entry named just "Filter" has nothing left once its group's name is cut.
    return {
        parameter(1, "Mix", kAudioUnitParameterUnit_Percent, 0, 100, 50),
        parameter(10, "Filter Cutoff", kAudioUnitParameterUnit_Hertz, 20, 20000, 1000, 1, "Filter"),
        parameter(11, "Filter", kAudioUnitParameterUnit_Decibels, 0, 24, 0, 1, "Filter"),
        indexed,
        parameter(12, "Delay Time", 24, 1, 2000, 250, 2, "Delay"),
        parameter(13, "Delay Feedback", kAudioUnitParameterUnit_Percent, 0, 100, 30, 2, "Delay"),
        parameter(14, "Delay Sync", kAudioUnitParameterUnit_Boolean, 0, 1, 0, 2, "Delay"),
        parameter(15, "Output Gain", kAudioUnitParameterUnit_Decibels, -96, 24, 0, 3, "Output"),
        parameter(16, "Output Pan", 18, -1, 1, 0, 3, "Output"),
        huge,
        parameter(17, "Output Meter", kAudioUnitParameterUnit_Decibels, -96, 0, -96, 3, "Output",
            kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasCFNameString),
        parameter(18, "Filter Drive", kAudioUnitParameterUnit_Decibels, 0, 12, 0, 1, "Filter"),
        parameter(19, "Delay Width", kAudioUnitParameterUnit_Percent, 0, 100, 100, 2, "Delay"),
    };
}

// Copies the built-in gain unit's record and replaces its subtype, name, parameters and presets,
// so the remaining fields are still those of a registered unit. The array reference accepts
// exactly four characters and the terminator; a literal of another length does not compile.
inline ComponentRecord testUnit(const char (&subtype)[5], std::string name, std::vector<ParameterDescription> parameters)
{
    ComponentRecord record;
    for (const auto& builtIn : platform::audiotoolbox::builtInUnits()) {
        if (builtIn.description.componentSubType == kFourCC("gain"))
            record = builtIn;
    }
    record.description.componentSubType = kFourCC(subtype);
    record.name = std::move(name);
    record.parameters = std::move(parameters);
    // The copied presets belong to the gain unit's own parameters, which were just replaced.
    record.presets.clear();
    return record;
}

// Eight points a character, so widths can be worked out by hand.
inline double eightEach(const std::string& text)
{
    // size() counts bytes, so this holds for ASCII text: "Cutoff:" has 7 characters and is 56
    // points wide.
    return 8.0 * double(text.size());
}

// Registers the three test units once, makes them current for each test, and offers helpers that
// load a node, build its items and list their names.
class GenericAUItemsTest : public NodesTest {
protected:
    void SetUp() override
    {
        NodesTest::SetUp();
        // Descriptors are interned for the process and keep their component, so every test shares one registry.
        static const auto& registry = *[] {
            // Made during the first SetUp and never deleted, so it stays valid for descriptors
            // that live until the process ends. Leaving LV2 plug-ins out keeps the set of units
            // independent of what the machine has installed.
            auto made = new std::shared_ptr<platform::audiotoolbox::ComponentRegistry>(
                platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
            (*made)->registerComponent(testUnit("gnrc", "Tonara Tests: Generic Editor", groupedParameters()));
            (*made)->registerComponent(testUnit("swch", "Tonara Tests: Switches",
                {parameter(1, "On", kAudioUnitParameterUnit_Boolean, 0, 1, 0),
                    parameter(2, "Bypass", kAudioUnitParameterUnit_Boolean, 0, 1, 0)}));
            (*made)->registerComponent(testUnit("oneg", "Tonara Tests: One Group",
                {parameter(1, "Gain", kAudioUnitParameterUnit_Decibels, -12, 12, 0, 1, "All"),
                    parameter(2, "Trim", kAudioUnitParameterUnit_Decibels, -12, 12, 0, 1, "All")}));
            return made;
        }();
        // Run for each test, unlike the initializer above, so a test starts with this registry
        // whatever was current before it.
        platform::audiotoolbox::ComponentRegistry::setCurrent(registry);
        VLAUDescriptor::setEnableFarunitHosting(false);
    }
    void TearDown() override
    {
        // Work still queued runs while the base fixture is intact.
        world.runUntilIdle();
        NodesTest::TearDown();
    }

    // Takes a uid of type, manufacturer and subtype, such as "aufx.TnTs.swch" for the switches.
    // Gives null when no node could be made, so callers assert on it before going on.
    std::shared_ptr<PXAudioUnitNode> loadedNode(const char* uid)
    {
        auto node = makeNode<PXAudioUnitNode>(uid);
        if (!node)
            return nullptr;
        auto& instance = node->auInstance();
        // The audio unit arrives later on the virtual clock. Waiting for it and then for idle lets
        // the work that follows its arrival finish before the test looks at the node.
        world.runUntil([&] { return instance->audioUnit() != nullptr; });
        world.runUntilIdle();
        return node;
    }

    // The node must not be null. Both text widths are measured with eightEach, which makes the
    // layout numbers in the tests independent of fonts.
    std::optional<PXGenericAUItems> itemsOf(const std::shared_ptr<PXAudioUnitNode>& node)
    {
        return PXGenericAUItems::build(*node->auInstance(), node, {.labelWidth = eightEach, .readoutWidth = eightEach});
    }

    // Lists the direct children only, with groups in brackets; the members of a group need a call
    // of their own. Models of other kinds are skipped.
    static std::vector<std::string> namesBelow(const QXModelTree& tree)
    {
        std::vector<std::string> names;
        for (const auto& model : tree.subModels()) {
            if (auto item = std::dynamic_pointer_cast<PXGenericAUParameter>(model))
                names.push_back(item->name);
            else if (auto group = std::dynamic_pointer_cast<PXGenericAUGroup>(model))
                names.push_back("[" + group->name() + "]");
        }
        return names;
    }

    // As a member it exists before SetUp runs and is removed after TearDown.
    platform::defaults::testing::ScratchDirectory settings;
};

} // namespace generic_au_testing
