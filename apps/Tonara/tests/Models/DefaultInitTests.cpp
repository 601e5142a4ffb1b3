// DefaultInitTests: which types give an empty value, and that each is empty and of the receiving type.
#include "DefaultInit.h"

#include <gtest/gtest.h>

namespace {

// A dictionary class of its own: its empty value must be one of its own, not of the base.
class TaggedDictionary : public platform::foundation::Dictionary {
public:
    int tag = 7;
};

static_assert(DefaultInit<std::string> && DefaultInit<bool> && DefaultInit<CGRect> && DefaultInit<platform::foundation::Data>);
static_assert(DefaultInit<std::map<std::string, double>> && DefaultInit<std::unordered_map<int, std::string>>);
static_assert(DefaultInit<platform::foundation::Dictionary> && DefaultInit<TaggedDictionary>);
static_assert(DefaultInit<std::shared_ptr<TaggedDictionary>>);
// Having a default constructor is not enough: a number's zero is a value, not the absence of one.
static_assert(!DefaultInit<int> && !DefaultInit<double> && !DefaultInit<std::vector<int>> && !DefaultInit<std::shared_ptr<int>>);

} // namespace

TEST(DefaultInit, EachConformingTypeGivesItsEmptyValue)
{
    EXPECT_EQ(makeDefault<std::string>(), "");
    EXPECT_FALSE(makeDefault<bool>());
    const CGRect rect = makeDefault<CGRect>();
    EXPECT_EQ(rect.origin.x, 0);
    EXPECT_EQ(rect.origin.y, 0);
    EXPECT_EQ(rect.size.width, 0);
    EXPECT_EQ(rect.size.height, 0);
    EXPECT_TRUE((makeDefault<std::map<std::string, double>>().empty()));
    EXPECT_EQ(makeDefault<platform::foundation::Data>().size(), 0u);
    EXPECT_TRUE(makeDefault<platform::foundation::Dictionary>().empty());

    const TaggedDictionary value = makeDefault<TaggedDictionary>();
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(value.tag, 7);
    const std::shared_ptr<TaggedDictionary> first = makeDefault<std::shared_ptr<TaggedDictionary>>();
    const std::shared_ptr<TaggedDictionary> second = makeDefault<std::shared_ptr<TaggedDictionary>>();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "a new instance each time";
    EXPECT_TRUE(first->empty());
}
