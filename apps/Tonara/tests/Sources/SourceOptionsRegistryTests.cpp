// SourceOptionsRegistryTests: the per-source options as the user defaults hold them: the caller's default for a
// source never set, a read after a write answered without the defaults, entries that are no dictionaries dropped at
// the load and gone at the first write, the whole dictionary written back, the older key's value kept whatever its
// type, and two threads reading and writing at once.
#include "SourceOptionsRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class SourceOptions : public ::testing::Test {
protected:
    std::shared_ptr<platform::defaults::UserDefaults> suite() const
    {
        return platform::defaults::UserDefaults::suite(SourceOptionsRegistry::kSuiteName);
    }
    Dictionary stored() const
    {
        const auto value = suite()->objectForKey(SourceOptionsRegistry::kDefaultsKey);
        return value && value->dictionary() ? *value->dictionary() : Dictionary();
    }
    void store(Dictionary options) const
    {
        ASSERT_TRUE(suite()->setObject(SourceOptionsRegistry::kDefaultsKey, Value(std::move(options))));
    }

    // A settings folder of the test's own: the registry reads it afresh.
    platform::defaults::testing::ScratchDirectory defaults;
};

} // namespace

TEST_F(SourceOptions, ASourceNeverSetReadsTheCallersDefaultAndAWriteIsReadBackWithoutTheDefaults)
{
    EXPECT_FALSE(SourceOptionsRegistry::fallbackCaptureMode("music", false));
    EXPECT_TRUE(SourceOptionsRegistry::fallbackCaptureMode("music", true));
    SourceOptionsRegistry::setFallbackCaptureMode(true, "music");
    EXPECT_EQ(*stored().find("music")->dictionary()->find(SourceOptionsRegistry::kFallbackCaptureMode), Value(true));
    // Someone else changes the defaults: the registry keeps what it loaded and wrote.
    store(Dictionary {{"music", Value(Dictionary {{SourceOptionsRegistry::kFallbackCaptureMode, Value(false)}})}});
    EXPECT_TRUE(SourceOptionsRegistry::fallbackCaptureMode("music", false));
}

TEST_F(SourceOptions, EntriesThatAreNoDictionariesAreDroppedAndTheWholeDictionaryIsWrittenBack)
{
    store(Dictionary {
        {"broken", Value("not options")},
        {"numbered", Value(3)},
        {"video", Value(Dictionary {{SourceOptionsRegistry::kFallbackCaptureMode, Value(true)}})},
        {"typed", Value(Dictionary {{SourceOptionsRegistry::kFallbackCaptureMode, Value("yes")}})},
    });
    EXPECT_TRUE(SourceOptionsRegistry::fallbackCaptureMode("video", false));
    EXPECT_FALSE(SourceOptionsRegistry::fallbackCaptureMode("typed", false)) << "not a Boolean: the default";
    EXPECT_FALSE(SourceOptionsRegistry::fallbackCaptureMode("broken", false));
    SourceOptionsRegistry::setFallbackCaptureMode(true, "music");
    const Dictionary written = stored();
    EXPECT_FALSE(written.contains("broken")) << "dropped at the load, gone at the first write";
    EXPECT_FALSE(written.contains("numbered"));
    ASSERT_TRUE(written.contains("video")) << "every other source's entry written again";
    EXPECT_EQ(*written.find("video")->dictionary()->find(SourceOptionsRegistry::kFallbackCaptureMode), Value(true));
    EXPECT_TRUE(written.contains("typed"));
    EXPECT_TRUE(written.contains("music"));
}

TEST_F(SourceOptions, WritingIfAbsentKeepsAValueOfAnyType)
{
    store(Dictionary {{"typed", Value(Dictionary {{SourceOptionsRegistry::kFallbackCaptureMode, Value("yes")}})}});
    SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(true, "typed");
    EXPECT_EQ(*stored().find("typed")->dictionary()->find(SourceOptionsRegistry::kFallbackCaptureMode), Value("yes"));
    SourceOptionsRegistry::setFallbackCaptureMode(false, "set");
    SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(true, "set");
    EXPECT_FALSE(SourceOptionsRegistry::fallbackCaptureMode("set", true)) << "a value set since stays";
    SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(true, "new");
    EXPECT_TRUE(SourceOptionsRegistry::fallbackCaptureMode("new", false));
}

TEST_F(SourceOptions, TwoThreadsReadAndWriteAtOnce)
{
    std::atomic<bool> wrong {false};
    const auto work = [&](const std::string& prefix) {
        for (int index = 0; index < 200; ++index) {
            const std::string uid = prefix + std::to_string(index % 10);
            SourceOptionsRegistry::setFallbackCaptureMode(index % 2 == 0, uid);
            if (SourceOptionsRegistry::fallbackCaptureMode(uid, index % 2 != 0) != (index % 2 == 0))
                wrong = true;
        }
    };
    std::thread graphs(work, "graph");
    work("main");
    graphs.join();
    EXPECT_FALSE(wrong) << "each thread reads back what it wrote";
    const Dictionary written = stored();
    EXPECT_EQ(written.size(), 20u) << "no write lost the other thread's sources";
}
