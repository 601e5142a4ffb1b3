// RLYUserDefaultsTests: registered values, the fixed chunk size, writes only on change and the reset.
#include "RLYUserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using platform::foundation::Value;

namespace {

// Suites are written by replacing their file, so each write gives it a new inode.
ino_t fileIdentity(const RLYUserDefaults& defaults)
{
    struct stat status{};
    // A suite that has not been written yet may have no file; 0 then stands for its identity.
    if (::stat(defaults.suite()->path().c_str(), &status) != 0)
        return 0;
    return status.st_ino;
}

} // namespace

TEST(RLYUserDefaults, FreshSuiteAnswersTheRegisteredValuesWithoutStoringThem)
{
    // Declared before the defaults in each test, so it is destroyed after them.
    platform::defaults::testing::ScratchDirectory scratch;
    auto defaults = RLYUserDefaults::initWithSuiteName(RLYUserDefaultsSuiteName);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->renderLatency(), 2.0);
    EXPECT_EQ(defaults->renderChunkSize(), 8192u);
    EXPECT_FALSE(defaults->legacyGroupedAirPlay());
    EXPECT_FALSE(defaults->legacyAirPlay());
    EXPECT_EQ(defaults->graphLatency(), 0.0);
    EXPECT_EQ(defaults->objectForKey("prioritizeSync"), Value(false));
    // The reads above were answered from the registered values, and none of them may leave a
    // stored copy behind.
    EXPECT_TRUE(defaults->suite()->dictionaryRepresentation().empty());
    // None of these can name a file inside a directory: two are empty or mean the directory
    // itself, one its parent, and the last contains a separator. Creation then gives no object, as
    // it does without a name.
    for (const char* name : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RLYUserDefaults::initWithSuiteName(std::string(name)));
    }
    EXPECT_FALSE(RLYUserDefaults::initWithSuiteName(std::nullopt));
}

TEST(RLYUserDefaults, ChunkSizeStaysAt8192WhateverIsSet)
{
    platform::defaults::testing::ScratchDirectory scratch;
    auto defaults = RLYUserDefaults::initWithSuiteName(RLYUserDefaultsSuiteName);
    // The argument is ignored, but the call still stores 8192, because the suite holds no chunk
    // size yet.
    defaults->setRenderChunkSize(512);
    EXPECT_EQ(defaults->renderChunkSize(), 8192u);
    EXPECT_EQ(defaults->suite()->objectForKey("_renderChunkSize"), Value(int64_t(8192)));
    // Writing to the suite directly goes around the setter. The getter must not pass on the 1024
    // it would find there, and the next setter call replaces it with 8192.
    ASSERT_TRUE(defaults->suite()->setObject("_renderChunkSize", Value(int64_t(1024))));
    EXPECT_EQ(defaults->renderChunkSize(), 8192u);
    defaults->setRenderChunkSize(8192);
    EXPECT_EQ(defaults->suite()->objectForKey("_renderChunkSize"), Value(int64_t(8192)));
    // The stored value is 8192 by now, so setting 1 asks for no change and the file must keep its
    // inode.
    const ino_t before = fileIdentity(*defaults);
    defaults->setRenderChunkSize(1);
    EXPECT_EQ(fileIdentity(*defaults), before);
}

TEST(RLYUserDefaults, SettersWriteOnlyChangesAndNaNEveryTime)
{
    platform::defaults::testing::ScratchDirectory scratch;
    auto defaults = RLYUserDefaults::initWithSuiteName(RLYUserDefaultsSuiteName);
    // Both values equal the registered ones. The comparison is made with what a getter would
    // answer, not with what is stored, so nothing is written although the suite is empty.
    defaults->setGraphLatency(0.0);
    defaults->setLegacyAirPlay(false);
    EXPECT_TRUE(defaults->suite()->dictionaryRepresentation().empty());

    defaults->setGraphLatency(1.5);
    defaults->setLegacyGroupedAirPlay(true);
    defaults->setRenderLatency(3.0);
    EXPECT_EQ(defaults->graphLatency(), 1.5);
    EXPECT_TRUE(defaults->legacyGroupedAirPlay());
    EXPECT_EQ(defaults->renderLatency(), 3.0);
    ino_t identity = fileIdentity(*defaults);
    // Setting 1.5 a second time is no change, so the file is not replaced.
    defaults->setGraphLatency(1.5);
    EXPECT_EQ(fileIdentity(*defaults), identity);

    // NaN is unequal to everything, itself included, so the test for a change succeeds even when
    // NaN is already stored. The second call therefore writes the file again and gives it a new
    // inode.
    defaults->setGraphLatency(std::nan(""));
    EXPECT_TRUE(std::isnan(defaults->graphLatency()));
    identity = fileIdentity(*defaults);
    defaults->setGraphLatency(std::nan(""));
    EXPECT_NE(fileIdentity(*defaults), identity);
}

TEST(RLYUserDefaults, RestoreStoresEveryRegisteredValueAndLeavesOtherKeys)
{
    platform::defaults::testing::ScratchDirectory scratch;
    auto defaults = RLYUserDefaults::initWithSuiteName(RLYUserDefaultsSuiteName);
    defaults->setLegacyAirPlay(true);
    ASSERT_TRUE(defaults->suite()->setObject("somethingElse", Value("kept")));
    // The reset writes the registered values into the suite instead of deleting the stored ones,
    // so "prioritizeSync", which was not set here, is stored afterwards as well.
    defaults->restoreDefaults();
    EXPECT_FALSE(defaults->legacyAirPlay());
    EXPECT_EQ(defaults->suite()->objectForKey("prioritizeSync"), Value(false));
    EXPECT_EQ(defaults->suite()->objectForKey("_renderLatency"), Value(2.0));
    EXPECT_EQ(defaults->suite()->objectForKey("somethingElse"), Value("kept"));
    // Six registered values and "somethingElse". Registering another value changes this number.
    EXPECT_EQ(defaults->suite()->dictionaryRepresentation().size(), 7u);
}
