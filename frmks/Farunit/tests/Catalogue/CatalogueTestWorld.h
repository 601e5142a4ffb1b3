// CatalogueTestWorld: a scratch settings directory and a registry of the built-in units, for catalogue tests.
#pragma once

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <memory>

// Descriptors are interned for the process, so each test uses uids of its
// own or runs in its own process (as under ctest).
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_registry = platform::audiotoolbox::ComponentRegistry::create(
            {.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}});
        platform::audiotoolbox::ComponentRegistry::setCurrent(m_registry);
    }
    void TearDown() override { platform::audiotoolbox::ComponentRegistry::setCurrent(nullptr); }

    platform::defaults::testing::ScratchDirectory m_settings;
    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
};
