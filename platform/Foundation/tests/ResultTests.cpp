// ResultTests: values and errors through Result<T>, and the fatal misuse.
#include "platform/Foundation/Result.h"

#include <gtest/gtest.h>

#include <string>

using platform::Error;
using platform::Result;

namespace {

Result<int> parsePositive(int input)
{
    // Zero fails like the negatives: 0 and -1 both give the error, while 3 comes back as the
    // value.
    if (input <= 0)
        return Error{"TestDomain", 7, "not positive"};
    return input;
}

} // namespace

TEST(Result, CarriesTheValueOrTheError)
{
    auto good = parsePositive(3);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 3);

    auto bad = parsePositive(-1);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), (Error{"TestDomain", 7, "not positive"}));
    // The fallback stands in for the missing value, so this read needs no ok() check first.
    EXPECT_EQ(bad.valueOr(42), 42);
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureIsFatal)
{
    auto bad = parsePositive(0);
    // The death test matches the message as a regular expression, hence the escaped parentheses.
    EXPECT_DEATH((void)bad.value(), "value\\(\\) of a failed Result");
}
