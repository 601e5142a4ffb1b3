// CatalogueTestWorld: a scratch settings directory and a registry of the built-in units, for catalogue tests.
#pragma once

#include "testing/BuiltInUnitsForTests.h"

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <memory>

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { m_registry = VLAUUseBuiltInUnitsForTests(); }

    platform::defaults::testing::ScratchDirectory m_settings;
    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
};
