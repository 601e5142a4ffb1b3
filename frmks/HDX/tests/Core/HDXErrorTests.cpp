// HDXErrorTests: errors of the library's one domain.
#include "HDXError.h"

#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

namespace {

TEST(HDXError, ErrorWithStringCarriesDomainCodeAndMessage)
{
    const platform::Error error = hdx_errorWithString("unarchive failed");
    EXPECT_EQ(error.domain, "HDXErrorDomain");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.message, "unarchive failed");

    // As an error value (the form archives carry) its user info is the one
    // localized-description entry.
    const platform::foundation::ErrorValue value(error);
    ASSERT_NE(value.userInfo(), nullptr);
    EXPECT_EQ(*value.userInfo(),
        (platform::foundation::Dictionary{{platform::foundation::ErrorValue::kLocalizedDescriptionKey, "unarchive failed"}}));
}

TEST(HDXError, ErrorWithFormatEqualsErrorWithTheFormattedText)
{
    EXPECT_EQ(hdx_errorWithFormat("%@ vs %@", std::string("left"), "right"), hdx_errorWithString("left vs right"));
    EXPECT_EQ(hdx_errorWithFormat("channel %u of %d", 3u, 2), hdx_errorWithString("channel 3 of 2"));
}

} // namespace
