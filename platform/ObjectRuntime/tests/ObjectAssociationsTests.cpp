// ObjectAssociationsTests: values attached to shared objects by key, removed by null and released with their objects.
#include "platform/ObjectRuntime/ObjectAssociations.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::runtime;

namespace {
const char kMarker = 0;
const char kOther = 0;
} // namespace

TEST(ObjectAssociations, ValuesAreKeptPerObjectAndKeyAndNullRemovesThem)
{
    auto layer = std::make_shared<int>(1), other = std::make_shared<int>(2);
    auto value = std::make_shared<bool>(true);
    ObjectAssociations::set(layer, &kMarker, value);
    EXPECT_EQ(ObjectAssociations::get(layer, &kMarker), value);
    EXPECT_EQ(ObjectAssociations::get(layer, &kOther), nullptr);
    EXPECT_EQ(ObjectAssociations::get(other, &kMarker), nullptr);
    ObjectAssociations::set(layer, &kMarker, nullptr);
    EXPECT_EQ(ObjectAssociations::get(layer, &kMarker), nullptr);
    EXPECT_EQ(ObjectAssociations::get(nullptr, &kMarker), nullptr);
}

TEST(ObjectAssociations, TheValuesOfObjectsGoneAreReleasedAsTheTableGrows)
{
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> watched = value;
    {
        auto layer = std::make_shared<int>(1);
        ObjectAssociations::set(layer, &kMarker, std::move(value));
    }
    // Attaching to new objects sweeps the ones gone once the table has doubled.
    std::vector<std::shared_ptr<int>> survivors;
    for (int i = 0; i < 64 && !watched.expired(); ++i) {
        survivors.push_back(std::make_shared<int>(i));
        ObjectAssociations::set(survivors.back(), &kOther, std::make_shared<int>(i));
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_NE(ObjectAssociations::get(survivors.front(), &kOther), nullptr) << "the living keep theirs";
    for (const auto& survivor : survivors)
        ObjectAssociations::set(survivor, &kOther, nullptr);
}
