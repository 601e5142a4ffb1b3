// ObjectValueTests: objects inside values compare by identity or by their own kind, and no writer takes one.
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

namespace {

// Overrides only the required name, and so shows the equality and hash that an object gets by
// default.
struct Action : ObjectValue {
    std::string objectTypeName() const override { return "action"; }
};

// A value object of its own kind: equal when its contents are.
struct Swatch : ObjectValue {
    explicit Swatch(uint32_t rgb) : rgb(rgb) { }
    std::string objectTypeName() const override { return "swatch"; }
    bool isEqualToObject(const ObjectValue& other) const override
    {
        // An object of another kind makes the cast null, which counts as unequal and not as an
        // error.
        auto* swatch = dynamic_cast<const Swatch*>(&other);
        return swatch && swatch->rgb == rgb;
    }
    // Equal swatches have equal rgb and so equal hashes. Hashed containers such as the set further
    // down depend on that.
    size_t objectHash() const override { return rgb; }
    uint32_t rgb;
};

} // namespace

TEST(ObjectValue, EqualityIsIdentityUnlessTheKindSaysOtherwise)
{
    auto action = std::make_shared<Action>();
    struct Row {
        const char* name;
        Value a, b;
        bool equal;
    };
    // The swatches of one colour are two separate allocations, so they can be equal only through
    // the override. The two actions are just as alike but have no override, and stay different.
    const Row rows[] = {
        {"the same action", Value(action), Value(action), true},
        {"two actions alike", Value(std::make_shared<Action>()), Value(std::make_shared<Action>()), false},
        {"an action and a text", Value(action), Value("action"), false},
        {"an action and null", Value(action), Value(), false},
        {"swatches of one colour", Value(std::make_shared<Swatch>(0x336699)), Value(std::make_shared<Swatch>(0x336699)), true},
        {"swatches of two colours", Value(std::make_shared<Swatch>(1)), Value(std::make_shared<Swatch>(2)), false},
        {"a swatch and an action", Value(std::make_shared<Swatch>(1)), Value(action), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        // Tried in both directions because the left operand may decide whose comparison runs: for
        // a swatch and an action that is the override one way and the default the other.
        EXPECT_EQ(row.b == row.a, row.equal);
        if (row.equal) {
            // Checked for equal rows only, since unequal values may share a hash.
            EXPECT_EQ(row.a.hash(), row.b.hash());
        }
    }
    // Ordered consistently, so that sorting a list that holds objects is sound.
    Value first(std::make_shared<Action>()), second(std::make_shared<Action>());
    EXPECT_TRUE(first.compare(second) != 0);
    // Which of the two comes first is left open; it only has to be the same answer from both
    // sides.
    EXPECT_EQ(first.compare(second) < 0, second.compare(first) > 0);
    // Copying the value does not copy the object, so both refer to the same action.
    EXPECT_TRUE(first.compare(Value(first)) == 0);
    // As keys and members, by the same rule.
    Set members{Value(std::make_shared<Swatch>(7)), Value(std::make_shared<Swatch>(7)), Value(action), Value(std::make_shared<Action>())};
    // Four values go in: the two swatches of 7 fold into one, the two distinct actions both stay.
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(Value(action).objectAs<Action>(), action);
    // Asking for the wrong kind gives null, so the result has to be tested before use.
    EXPECT_EQ(Value(action).objectAs<Swatch>(), nullptr);
    // An empty pointer becomes the null value and not an object value that holds nothing.
    EXPECT_TRUE(Value(std::shared_ptr<Action>()).isNull());
}

TEST(ObjectValue, EveryWriterRefusesAnObjectNamingWhereItSits)
{
    auto action = std::make_shared<Action>();
    struct Row {
        const char* name;
        Value value;
        std::string where;
    };
    // The expected path joins dictionary keys and array indices with dots, counting from 0. In the
    // last row the action sits in the second child view, under "nsClass", which gives
    // qxChildViews.1.nsClass. At the top there is no path, so the message speaks of the value
    // itself and names its kind.
    const Row rows[] = {
        {"at the top", Value(action), "the value is an object (action)"},
        {"under a key", Value(Dictionary{{"title", "Play"}, {"qxBuilderAction", Value(action)}}), "'qxBuilderAction'"},
        {"in a nested array",
            Value(Dictionary{{"qxChildViews", Array{Value(Dictionary{}), Value(Dictionary{{"nsClass", Value(action)}})}}}),
            "'qxChildViews.1.nsClass'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto plist = PropertyList::write(row.value, PropertyListFormat::XML);
        ASSERT_FALSE(plist.ok());
        // Matched as a part of the message, which leaves each writer free to word the rest in its
        // own way.
        EXPECT_NE(plist.error().message.find(row.where), std::string::npos) << plist.error().message;
        auto binary = PropertyList::write(row.value, PropertyListFormat::Binary);
        ASSERT_FALSE(binary.ok());
        EXPECT_NE(binary.error().message.find(row.where), std::string::npos) << binary.error().message;
        auto json = JSON::write(row.value);
        ASSERT_FALSE(json.ok());
        EXPECT_NE(json.error().message.find(row.where), std::string::npos) << json.error().message;
        // The archiver has to refuse as well, although its format could describe instances of
        // classes.
        auto archive = KeyedArchiver::archivedData(row.value, PropertyListFormat::Binary);
        ASSERT_FALSE(archive.ok());
        EXPECT_NE(archive.error().message.find(row.where), std::string::npos) << archive.error().message;
    }
    // The same markup without the object writes as before.
    EXPECT_TRUE(JSON::write(Value(Dictionary{{"title", "Play"}})).ok());
}
