// HDXPropertyAddressTests: rendering and identity, the "!siz" retry bound, short records and listeners.
#include "HDXPropertyAddress.h"
#include "HDXPropertyListener.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::coreaudio;

namespace {

// Puts a new HAL in place as the current one for the life of a scope. The destructor sets the
// current HAL to null rather than putting back an earlier one, so two of these must not overlap:
// the end of the inner one would leave the outer scope with no current HAL.
struct InstalledHAL {
    InstalledHAL() : hal(HAL::create()) { HAL::setCurrent(hal); }
    ~InstalledHAL() { HAL::setCurrent(nullptr); }
    std::shared_ptr<HAL> hal;
};

// The tests look at lengths and record counts, so the fill value carries no meaning.
StoredProperty bytes(size_t size)
{
    StoredProperty property;
    property.bytes.assign(size, 0x40);
    return property;
}

} // namespace

TEST(HDXPropertyAddress, RendersAndComparesAsItsDescription)
{
    EXPECT_EQ(HDXPropertyAddress::deviceSampleRate().description(), "nsrt:glob:0");
    // A zero selector or scope has no four characters to show, so each is rendered as eight zeros.
    EXPECT_EQ(HDXPropertyAddress().description(), "00000000:00000000:0");
    EXPECT_EQ(HDXPropertyAddress::deviceVolumeScalar(kAudioObjectPropertyScopeOutput, 2).description(), "volm:outp:2");
    EXPECT_TRUE(HDXPropertyAddress::deviceSampleRate() == std::string_view("nsrt:glob:0"));
    // The element is 0 here, so the expected value says nothing about how a nonzero element would
    // enter the hash.
    EXPECT_EQ(HDXPropertyAddress::deviceSampleRate().hash(), kFourCC("nsrt") ^ kFourCC("glob"));
    EXPECT_EQ(HDXPropertyAddress::deviceDuckOptOut().scope(), kAudioObjectPropertyScopeOutput);
    EXPECT_EQ(HDXPropertyAddress::deviceDeviceUID().selector(), kFourCC("uid "));
}

// Each read needs a size query first, and a property that grew in between makes that read fail and
// the pair start again. With two growths the size goes 8, 12, 16: the first two reads fail and the
// third returns 16 bytes. With three growths the third read fails as well, and the call gives up
// with no value instead of trying a fourth time.
TEST(HDXPropertyAddress, RetriesAGrowingPropertyAtMostTwice)
{
    struct Row {
        const char* name;
        int growths;
        bool readSucceeds;
        size_t reads;
    };
    const Row rows[] = {
        {"steady", 0, true, 1},
        {"grows once", 1, true, 2},
        {"grows twice", 2, true, 3},
        {"grows on every read", 3, false, 3},
    };
    const AudioObjectPropertyAddress address {kFourCC("test"), kAudioObjectPropertyScopeGlobal, 0};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new HAL for each row starts the call count at zero, which the exact read counts below
        // depend on.
        InstalledHAL installed;
        HAL& hal = *installed.hal;
        hal.setProperty(kAudioObjectSystemObject, address, bytes(8));
        int growths = row.growths;
        size_t size = 8;
        // The property grows between each size query and the read that follows it.
        hal.setCallObserver([&](const HALCallRecord& call) {
            // The address check ignores size queries for other properties, and the countdown lets
            // the property settle after the row's number of growths.
            if (call.call == HALCall::GetSize && call.address == address && growths > 0) {
                --growths;
                size += 4;
                hal.setProperty(kAudioObjectSystemObject, address, bytes(size));
            }
        });
        auto data = HDXPropertyAddress(kFourCC("test")).dataForObjectID(kAudioObjectSystemObject);
        EXPECT_EQ(data.has_value(), row.readSucceeds);
        if (data) {
            // The observer has kept size up to date, so this demands the grown length and not the
            // 8 bytes first reported.
            EXPECT_EQ(data->size(), size);
        }
        EXPECT_EQ(hal.callCount(kAudioObjectSystemObject, kFourCC("test"), HALCall::GetData), row.reads);
        // The observer holds references to growths and size. The HAL is declared before them and
        // so outlives them, which is why the observer is removed while they still exist.
        hal.setCallObserver(nullptr);
    }
}

// The counts are the length divided by the record size, rounded down: 16 bytes for a value range,
// 4 for a word, 40 for a basic stream and 56 for a ranged one. At 41 bytes that gives 2, 10, 1 and
// 0.
TEST(HDXPropertyAddress, ArrayReadsUseWholeRecordsOnly)
{
    struct Row {
        const char* name;
        size_t size;
        size_t ranges, words, basics, rangeds;
    };
    const Row rows[] = {
        {"empty", 0, 0, 0, 0, 0},
        {"12 bytes", 12, 0, 3, 0, 0},
        {"20 bytes", 20, 1, 5, 0, 0},
        {"41 bytes", 41, 2, 10, 1, 0},
        {"56 bytes", 56, 3, 14, 1, 1},
    };
    InstalledHAL installed;
    HDXPropertyAddress address(kFourCC("test"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        installed.hal->setProperty(kAudioObjectSystemObject, address.address(), bytes(row.size));
        auto data = address.dataForObjectID(kAudioObjectSystemObject);
        // A property of zero bytes still yields a value, an empty one, which is distinct from a
        // failed read. The assertion must stop the test here because the next line dereferences
        // the result.
        ASSERT_TRUE(data);
        // The raw read keeps the odd bytes at the end that the array reads drop.
        EXPECT_EQ(data->size(), row.size);
        EXPECT_EQ(address.valueRangeArrayForObjectID(kAudioObjectSystemObject).size(), row.ranges);
        EXPECT_EQ(address.uint32ArrayForObjectID(kAudioObjectSystemObject).size(), row.words);
        EXPECT_EQ(address.basicStreamArrayForObjectID(kAudioObjectSystemObject).size(), row.basics);
        EXPECT_EQ(address.rangedStreamArrayForObjectID(kAudioObjectSystemObject).size(), row.rangeds);
    }
}

TEST(HDXPropertyAddress, FailedReadsGiveTheirFallbacks)
{
    InstalledHAL installed;
    HDXPropertyAddress missing(kFourCC("none"));
    struct Row {
        const char* name;
        AudioObjectID object;
    };
    // The first two rows fail because of the object, the last because the system object lacks this
    // selector.
    const Row rows[] = {{"object 0", 0}, {"unknown object", 4242}, {"missing property", kAudioObjectSystemObject}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(missing.dataForObjectID(row.object));
        EXPECT_FALSE(missing.doubleForObjectID(row.object));
        EXPECT_TRUE(missing.uint32ArrayForObjectID(row.object).empty());
        // This read has no optional result: a failure comes back as the shared empty stream, so
        // callers must compare with it or check validity.
        EXPECT_EQ(missing.basicStreamForObjectID(row.object), HDXBasicStream::empty());
        EXPECT_FALSE(missing.rangedStreamForObjectID(row.object));
        EXPECT_FALSE(missing.getUInt32(nullptr, row.object));
        EXPECT_FALSE(missing.setUInt32(1, row.object));
    }
    // A null output pointer is accepted when the property exists, so the null passed in the loop
    // is not what makes those calls fail.
    EXPECT_TRUE(HDXPropertyAddress::hardwareSleepingIsAllowed().getUInt32(nullptr, kAudioObjectSystemObject));
}

TEST(HDXPropertyListener, DeliversPerAddressOrPerNotification)
{
    platform::testing::World world;
    InstalledHAL installed;
    auto target = std::make_shared<int>(0);
    std::vector<std::string> single;
    std::vector<size_t> multi;
    // The wildcards match all three changed addresses, and the block receives the concrete address
    // that changed, not this pattern.
    HDXPropertyAddress any(kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard);
    auto main = platform::dispatch::Queue::main();
    auto first = any.listenerWithObjectID(kAudioObjectSystemObject, main, target,
                        HDXPropertyAddress::Block([&](const std::shared_ptr<void>&, const HDXPropertyAddress& address) {
                            single.push_back(address.description());
                            // The address is recorded before the throw. The other two must still
                            // arrive, so an exception from one call may not end the delivery of
                            // the rest.
                            if (single.size() == 1)
                                throw std::runtime_error("first address");
                        }))
                     ->start();
    auto second = any.listenerWithObjectID(kAudioObjectSystemObject, main, target,
                         HDXPropertyAddress::MultiBlock([&](const std::shared_ptr<void>&, const std::vector<HDXPropertyAddress>& addresses) {
                             multi.push_back(addresses.size());
                         }))
                      ->start();
    // Starting a running listener again must not register it twice: a second registration would
    // show as an extra entry in multi and a count of 3.
    second->start();
    installed.hal->propertiesChanged(kAudioObjectSystemObject,
        {{kFourCC("dev#"), kAudioObjectPropertyScopeGlobal, 0}, {kFourCC("dOut"), kAudioObjectPropertyScopeGlobal, 0},
            {kFourCC("srst"), kAudioObjectPropertyScopeGlobal, 0}});
    // Both listeners deliver on the main queue, so the results can be checked once the world has
    // run its pending work.
    world.runUntilIdle();
    EXPECT_EQ(single, (std::vector<std::string> {"dev#:glob:0", "dOut:glob:0", "srst:glob:0"}));
    EXPECT_EQ(multi, std::vector<size_t> {3});
    EXPECT_EQ(installed.hal->listeners().count(kAudioObjectSystemObject), 2u);

    // A released target silences the listener without unregistering it.
    target.reset();
    installed.hal->restartService();
    world.runUntilIdle();
    EXPECT_EQ(single.size(), 3u);
    EXPECT_EQ(installed.hal->listeners().count(kAudioObjectSystemObject), 2u);
    first->stop();
    // A repeated stop is harmless. The second listener is never stopped explicitly, so the final
    // count of 0 also shows that releasing a listener unregisters it.
    first->stop();
    first.reset();
    second.reset();
    EXPECT_EQ(installed.hal->listeners().count(kAudioObjectSystemObject), 0u);
}
