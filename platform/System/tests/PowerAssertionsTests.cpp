// PowerAssertionsTests: the scripted assertion table, its answer's shape and its failures.
#include "platform/System/PowerAssertions.h"

#include <gtest/gtest.h>

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Array;
using platform::foundation::Value;
using namespace platform::iokit;

TEST(PowerAssertions, AnswersEachProcessRecordsUnderItsPidUntilMadeToFail)
{
    // The table is static, so records set earlier in the same process would otherwise count in the
    // size check below.
    PowerAssertions::reset();
    // The pid is given twice: once as the key of the list, once for the record's AssertPID. The
    // optional last argument, 42, becomes AssertionOnBehalfOfPID.
    PowerAssertions::setAssertions(41, {PowerAssertions::record(41, "PreventUserIdleSystemSleep", "com.apple.audio.AudioTap", 42)});
    PowerAssertions::setAssertions(43, {PowerAssertions::record(43, "NoIdleSleepAssertion", "Recording")});
    PowerAssertions::setAssertions(44, {Value(7)});
    PowerAssertions::setAssertions(44, {});
    auto answer = PowerAssertions::copyAssertionsByProcess();
    EXPECT_EQ(answer.status, kIOReturnSuccess);
    ASSERT_TRUE(answer.assertionsByProcess && answer.assertionsByProcess->dictionary());
    // This reference and the pointers found through it come from answer, which is assigned again
    // after setFailure; don't use them past that point.
    const auto& byProcess = *answer.assertionsByProcess->dictionary();
    EXPECT_EQ(byProcess.size(), 2u) << "an empty list removes the pid";
    const Value* records = byProcess.find(Value(41));
    ASSERT_TRUE(records && records->array() && records->array()->size() == 1);
    const auto& record = *(*records->array())[0].dictionary();
    EXPECT_EQ(record.find("AssertPID")->intValue(), 41);
    EXPECT_EQ(record.find("AssertionOnBehalfOfPID")->intValue(), 42);
    EXPECT_EQ(*record.find("AssertType")->string(), "PreventUserIdleSystemSleep");
    EXPECT_EQ(*record.find("AssertName")->string(), "com.apple.audio.AudioTap");
    // Without the last argument to record the key is absent, not zero.
    EXPECT_FALSE((*byProcess.find(Value(43))->array())[0].dictionary()->contains("AssertionOnBehalfOfPID"));

    PowerAssertions::setFailure(kIOReturnError);
    answer = PowerAssertions::copyAssertionsByProcess();
    EXPECT_EQ(answer.status, kIOReturnError);
    EXPECT_FALSE(answer.assertionsByProcess);
    // The failure is lifted first so that the raw answer can show; it comes back unchanged even
    // though it is no dictionary.
    PowerAssertions::setFailure(std::nullopt);
    PowerAssertions::setRawAnswer(Value("not a dictionary"));
    EXPECT_EQ(PowerAssertions::copyAssertionsByProcess().assertionsByProcess, Value("not a dictionary"));
    // This drops the raw answer too, leaving an empty dictionary rather than no value.
    PowerAssertions::reset();
    EXPECT_EQ(PowerAssertions::copyAssertionsByProcess().assertionsByProcess->dictionary()->size(), 0u);
}
