// IOKitRegistryTests: class matching in registry order, property searches up the provider chain.
#include "platform/System/IOKitRegistry.h"

#include <gtest/gtest.h>

using namespace platform::iokit;

TEST(IOKitRegistry, MatchesClassesAndSuperclassesInRegistryOrder)
{
    auto registry = IOKitRegistry::create();
    IOKitServiceID host = registry->add({"IOUSBHostDevice", {"IOUSBDevice"}, {{"locationID", int64_t(0x14200000)}}, 0});
    IOKitServiceID other = registry->add({"AppleUSBDevice", {}, {}, host});
    IOKitServiceID second = registry->add({"IOUSBHostDevice", {}, {}, 0});
    EXPECT_EQ(registry->matchingServices("IOUSBHostDevice"), (std::vector<IOKitServiceID> {host, second}));
    EXPECT_EQ(registry->matchingServices("IOUSBDevice"), (std::vector<IOKitServiceID> {host}));
    EXPECT_EQ(registry->matchingServices("AppleUSBDevice"), (std::vector<IOKitServiceID> {other}));
    EXPECT_TRUE(registry->matchingServices("IOHIDUserDevice").empty());
}

TEST(IOKitRegistry, SearchesTheServiceThenItsProviders)
{
    auto registry = IOKitRegistry::create();
    IOKitServiceID host = registry->add({"IOUSBHostDevice", {}, {{"USB Serial Number", std::string("A1")}}, 0});
    IOKitServiceID device = registry->add({"AppleUSBDevice", {}, {{"USB Serial Number", std::string("B2")}}, host});
    IOKitServiceID engine = registry->add({"AppleUSBAudioEngine", {}, {}, device});
    struct Row {
        const char* name;
        IOKitServiceID from;
        std::optional<std::string> serial;
    };
    const Row rows[] = {
        {"nearest provider wins", engine, "B2"},
        {"own property", host, "A1"},
        {"unknown service", 0xDEAD, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto found = registry->searchPropertyInParents(row.from, "USB Serial Number");
        EXPECT_EQ(found ? std::optional<std::string>(std::get<std::string>(*found)) : std::nullopt, row.serial);
    }
    EXPECT_FALSE(registry->property(engine, "USB Serial Number"));

    registry->remove(device);
    EXPECT_EQ(registry->parent(engine), 0u);
    EXPECT_FALSE(registry->searchPropertyInParents(engine, "USB Serial Number"));
}
