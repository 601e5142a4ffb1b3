// ErrorValueTests: messages kept in the user info, the platform's stock text, and the %@ form.
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(ErrorValue, KeepsItsMessageInTheUserInfo)
{
    ErrorValue error(platform::Error {"HDXErrorDomain", -1, "invalid argument"});
    ASSERT_NE(error.userInfo(), nullptr);
    EXPECT_EQ(*error.userInfo()->find(ErrorValue::kLocalizedDescriptionKey), Value("invalid argument"));
    EXPECT_EQ(error.message(), "invalid argument");
    EXPECT_EQ(error.toError(), (platform::Error {"HDXErrorDomain", -1, "invalid argument"}));
}

TEST(ErrorValue, FallsBackToThePlatformsText)
{
    ErrorValue bare("D", 3);
    EXPECT_EQ(bare.userInfo(), nullptr);
    EXPECT_EQ(bare.message(), "The operation couldn\u2019t be completed. (D error 3.)");
    EXPECT_EQ(bare.description(), "Error Domain=D Code=3 \"The operation couldn\u2019t be completed. (D error 3.)\"");
    // A user info without a description keeps the stock message.
    ErrorValue other("D", 3, Dictionary {{"k", 1}});
    EXPECT_EQ(other.message(), bare.message());
    EXPECT_NE(Value(other), Value(bare));
}
