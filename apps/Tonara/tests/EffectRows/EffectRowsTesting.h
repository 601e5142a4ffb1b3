// What the picker's tests share: the test units as the catalogue, a settings folder of their own, and kinds made up
// for ordering and policy cases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EffectMenu.h"
#include "PXNodeDescriptor.h"
#include "TNEffectKinds.h"
#include "VLAUDescriptor.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace effectrowstesting {

// A unit kind with the name, vendor and uid a case needs; never resolved by uid.
class MadeUpKind : public PXNodeDescriptor {
public:
    MadeUpKind(std::string uid, std::string name, std::string vendor, bool valid = true)
        : PXNodeDescriptor(nullptr)
        , m_uid(std::move(uid))
        , m_name(std::move(name))
        , m_vendor(std::move(vendor))
        , m_valid(valid)
    {
    }
    bool valid() const override { return m_valid; }
    std::string uid() const override { return m_uid; }
    std::string name() const override { return m_name; }
    std::string vendor() const override { return m_vendor; }
    bool isBuiltin() const override { return false; }
    std::optional<std::filesystem::path> userPresetsURL() const override { return std::nullopt; }
    std::string presetExtension() const override { return "aupreset"; }

private:
    std::string m_uid;
    std::string m_name;
    std::string m_vendor;
    bool m_valid;
};

inline std::shared_ptr<PXNodeDescriptor> madeUp(std::string uid, std::string name, std::string vendor = "Acme")
{
    return std::make_shared<MadeUpKind>(std::move(uid), std::move(name), std::move(vendor));
}

inline const std::shared_ptr<platform::audiotoolbox::ComponentRegistry>& testUnits()
{
    static const auto& registry = *new std::shared_ptr<platform::audiotoolbox::ComponentRegistry>(
        platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    return registry;
}

inline std::vector<std::string> ids(const std::vector<EffectListNode>& nodes)
{
    std::vector<std::string> result;
    for (const EffectListNode& node : nodes)
        result.push_back(node.id);
    return result;
}

class EffectRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::audiotoolbox::ComponentRegistry::setCurrent(testUnits());
        VLAUDescriptor::setEnableFarunitHosting(false);
        effect_menu_testing::reset();
        // The catalogue lists no units until its first scan has answered.
        world.runUntil([] {
            const auto all = PXNodeDescriptor::availableNodes();
            return std::any_of(all.begin(), all.end(), [](const auto& kind) { return !kind->isBuiltin(); });
        });
        effect_menu_testing::reset();
    }
    void TearDown() override
    {
        world.runUntilIdle();
        effect_menu_testing::reset();
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
};

} // namespace effectrowstesting
