// UnitPolicyForTests: a policy list of one unit, written to a scratch folder and made the framework's, for tests of
// what a unit's policy changes.
#pragma once

#include "VLAUDescriptor+VLAUPresets.h"

#include "platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Undone by VLAUSetPolicyResourcePaths(std::nullopt, std::nullopt).
inline void VLAUUsePolicyForTests(const std::filesystem::path& folder, const char* uid, platform::foundation::Dictionary entry)
{
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    const auto path = folder / "policy.plist";
    auto data = platform::foundation::PropertyList::write(Value(Dictionary {{uid, Value(std::move(entry))}}),
        platform::foundation::PropertyListFormat::XML);
    ASSERT_TRUE(data);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data->bytes().data()),
        static_cast<std::streamsize>(data->size()));
    VLAUSetPolicyResourcePaths(path.string(), std::nullopt);
}
