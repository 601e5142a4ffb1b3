// BuiltInUnitsForTests: the one registry of built-in units a test process installs, with no scanner run.
#pragma once

#include "VLAUDescriptor.h"

#include "platform/AudioToolbox/ComponentRegistry.h"

#include <memory>

// Descriptors are interned for the process and keep the component they
// found, so every test of a process shares this registry; tests that change
// a descriptor use uids of their own. Lookups find no list of available units
// (the scan's own tests make scanners of their own).
inline std::shared_ptr<platform::audiotoolbox::ComponentRegistry> VLAUUseBuiltInUnitsForTests()
{
    using platform::audiotoolbox::ComponentRegistry;
    static const auto& registry = *new std::shared_ptr<ComponentRegistry>(
        ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    ComponentRegistry::setCurrent(registry);
    VLAUDescriptor::setScannerPath(std::nullopt);
    return registry;
}
