// ObjectAssociationsTests: values attached to shared objects by key, removed by null and released with their objects.
#include "platform/ObjectRuntime/ObjectAssociations.h"

#include <gtest/gtest.h>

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

TEST(ObjectAssociations, AnObjectsValuesAreReleasedOnceItIsGone)
{
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> watched = value;
    {
        auto layer = std::make_shared<int>(1);
        ObjectAssociations::set(layer, &kMarker, std::move(value));
    }
    // Any later change of an association prunes the objects that are gone.
    auto survivor = std::make_shared<int>(2);
    ObjectAssociations::set(survivor, &kOther, std::make_shared<int>(3));
    EXPECT_TRUE(watched.expired());
    ObjectAssociations::set(survivor, &kOther, nullptr);
}
