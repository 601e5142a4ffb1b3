// HDXKeyPathTests: the key path grammar, valid and invalid texts.
#include "HDXKeyPath.h"

#include <gtest/gtest.h>

namespace {

using Components = std::vector<HDXKeyPath::Component>;

TEST(HDXKeyPath, ParsesNamesAndIndexes)
{
    struct Row { const char* text; Components components; };
    // C++ doubles each backslash: "a\\.b" is the text a\.b, whose escaped dot belongs to the
    // single name a.b. One trailing dot is accepted, a name may follow ] without a dot, and the
    // large index is the greatest int64_t.
    const Row rows[] = {
        {"a.b[2].c", {"a", "b", int64_t(2), "c"}},
        {"a\\.b", {"a.b"}},
        {"a\\\\b", {"a\\b"}},
        {"a.", {"a"}},
        {"a[0]b", {"a", int64_t(0), "b"}},
        {"a[0].b", {"a", int64_t(0), "b"}},
        {"[3]", {int64_t(3)}},
        {"a[1][2]", {"a", int64_t(1), int64_t(2)}},
        {"a]b", {"a]b"}},
        {"a[9223372036854775807]", {"a", int64_t(9223372036854775807)}},
        {"name with spaces.x", {"name with spaces", "x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto path = HDXKeyPath::parse(row.text);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->components, row.components);
    }
}

TEST(HDXKeyPath, RejectsInvalidTexts)
{
    // 9223372036854775808 is one past the greatest int64_t, so it must be refused rather than wrap
    // to a negative index. A dot is tolerated only after a component, hence "." fails although
    // "a." parses.
    const char* const texts[] = {"", ".a", "a..b", "a[", "a[]", "a[x]", "a[1", "a\\x", "a\\", "a[0]..b",
        "a[9223372036854775808]", "a[-1]", "."};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(HDXKeyPath::parse(text).has_value());
    }
}

} // namespace
