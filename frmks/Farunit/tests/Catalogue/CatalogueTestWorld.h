// CatalogueTestWorld: a scratch settings directory and a registry of the built-in units, for catalogue tests.
#pragma once

#include "VLAUDescriptor.h"

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <memory>

// Descriptors are interned for the process and keep the component they
// found, so every test of the process shares one registry, and each test uses
// uids of its own where it changes a descriptor. The scan is not run: its
// tests make their own scanners.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const auto& registry = *new std::shared_ptr<platform::audiotoolbox::ComponentRegistry>(
            platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
        m_registry = registry;
        platform::audiotoolbox::ComponentRegistry::setCurrent(m_registry);
        VLAUDescriptor::setScannerPath(std::nullopt);
    }

    platform::defaults::testing::ScratchDirectory m_settings;
    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
};
