// OrderingRulesTests: the display order of devices rule by rule, applications by name and members first, ties in input order.
#include "OrderingRules.h"

#include <gtest/gtest.h>

#include "LocalizedStandardCompare.h"

namespace {

// "Café" composed and decomposed: different strings, one name to the collation.
const std::string kComposed = "Caf\u00e9";
const std::string kDecomposed = "Cafe\u0301";

// Builds a plain output. Rows that give only a name share identifier 1, so nothing but the name
// can order them.
DisplayOrderKey output(std::string name, uint32_t id = 1)
{
    return {.isOutput = true, .displayName = std::move(name), .deviceID = id};
}

} // namespace

TEST(OrderingRules, LocalizedStandardCompareReadsNumbersByValue)
{
    struct Row {
        const char* a;
        std::string b;
        std::weak_ordering order;
        std::weak_ordering ignoringCase;
    };
    // Digits compare as numbers, so 9 comes before 10 although the character '1' sorts before '9'.
    // Letters count before case: "a" precedes "B" despite its higher code. Case only breaks a tie,
    // putting "Desk" after "desk" in one function and level with it in the other. An accent still
    // separates "Cafe" from "Café" in both.
    const Row rows[] = {
        {"Speaker 9", "Speaker 10", std::weak_ordering::less, std::weak_ordering::less},
        {"b", "A", std::weak_ordering::greater, std::weak_ordering::greater},
        {"a", "B", std::weak_ordering::less, std::weak_ordering::less},
        {"Caf\u00e9", kDecomposed, std::weak_ordering::equivalent, std::weak_ordering::equivalent},
        {"", "", std::weak_ordering::equivalent, std::weak_ordering::equivalent},
        {"", "a", std::weak_ordering::less, std::weak_ordering::less},
        {"Desk", "desk", std::weak_ordering::greater, std::weak_ordering::equivalent},
        {"Cafe", "Caf\u00e9", std::weak_ordering::less, std::weak_ordering::less},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " against " + row.b);
        EXPECT_TRUE(localizedStandardCompare(row.a, row.b) == row.order);
        EXPECT_TRUE(localizedStandardCompareIgnoringCase(row.a, row.b) == row.ignoringCase);
    }
}

// The order holds positions in the input, not device identifiers. Groups come first, then names,
// then identifiers, then input position, and each row sets one rule against the next.
TEST(OrderingRules, DevicesForDisplayRuleByRule)
{
    struct Row {
        const char* name;
        std::vector<DisplayOrderKey> keys;
        std::vector<size_t> order;
    };
    // In the mixed row the placeholder at 2 leads, then output 0, receiver 3 and input 1, although
    // the input's name "A" sorts first. Identifier 2147483649 has its top bit set; read as signed
    // it would be negative and wrongly come before 5. Identifiers are compared only between
    // identical strings, so in the last row the two composed names group at the first one's place
    // as 1 then 5, giving 2 and 0, and the decomposed name follows at 1 even though its identifier
    // 3 lies between them.
    const Row rows[] = {
        {"nothing", {}, {}},
        {"placeholders, outputs, receivers last among outputs, inputs",
            {output("B"), {.displayName = "A"}, {.isPlaceholder = true, .isOutput = true, .displayName = "D"},
                {.isOutput = true, .isNetworkReceiver = true, .displayName = "N"}},
            {2, 0, 3, 1}},
        {"a placeholder input before a plain output", {output("A"), {.isPlaceholder = true, .displayName = "Z"}}, {1, 0}},
        {"receivers before inputs of any name", {{.displayName = "A"}, {.isOutput = true, .isNetworkReceiver = true,
            .displayName = "Z"}}, {1, 0}},
        {"numbers in names by value", {output("Speaker 10"), output("Speaker 9")}, {1, 0}},
        {"names before identifiers", {output("Beta", 1), output("alpha", 9)}, {1, 0}},
        {"one name by identifier, unsigned", {output("Desk", 2147483649u), output("Desk", 5)}, {1, 0}},
        {"one name and one identifier by position", {output("Desk", 7), output("Desk", 7), output("Desk", 7)}, {0, 1, 2}},
        {"names alike keep their order whatever the identifiers", {output(kDecomposed, 9), output(kComposed, 1)}, {0, 1}},
        {"names alike go where each first appears, its devices by identifier",
            {output(kComposed, 5), output(kDecomposed, 3), output(kComposed, 1)}, {2, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(displayOrder(row.keys), row.order);
    }
}

// The two Zeta applications share a display name and differ in path. Their pointers are compared,
// so the result shows which of them came first.
TEST(OrderingRules, ApplicationsByDisplayNameKeepTiesInOrder)
{
    auto app = [](const char* path) { return MWApplicationReference::initWithPath(std::string(path)); };
    const auto zeta = app("/Applications/Zeta.app");
    const auto player10 = app("/Applications/Player 10.app");
    const auto player9 = app("/Applications/Player 9.app");
    const auto alpha = app("/Applications/alpha.app");
    const auto otherZeta = app("/Users/Shared/Zeta.app");
    EXPECT_EQ(sortedByDisplayName({zeta, player10, player9, alpha, otherZeta}),
        (std::vector {alpha, player9, player10, zeta, otherZeta}));
    // With the input turned round the result turns too, so the tie is settled by input order and
    // not by path.
    EXPECT_EQ(sortedByDisplayName({otherZeta, zeta}), (std::vector {otherZeta, zeta}));
    // A null reference is accepted and goes first.
    EXPECT_EQ(sortedByDisplayName({player9, nullptr}), (std::vector<std::shared_ptr<MWApplicationReference>> {nullptr, player9}));
    EXPECT_TRUE(sortedByDisplayName({}).empty());
}

// Membership goes by pointer, and both halves keep the order of the list. The set {d, b} therefore
// yields b before d, whatever order the set itself holds them in.
TEST(OrderingRules, MembersFirstOtherwiseAsTheyCame)
{
    const auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3),
               d = std::make_shared<int>(4);
    using List = std::vector<std::shared_ptr<int>>;
    struct Row {
        const char* name;
        std::set<std::shared_ptr<int>> members;
        List sorted;
    };
    // The last row's extra member is not in the list and must not be added to the result.
    const Row rows[] = {
        {"no members", {}, {a, b, c, d}},
        {"members among others", {d, b}, {b, d, a, c}},
        {"everything a member", {a, b, c, d}, {a, b, c, d}},
        {"a member not in the list", {std::make_shared<int>(5), c}, {c, a, b, d}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sortedMembersFirst(List {a, b, c, d}, row.members), row.sorted);
    }
    // An empty list stays empty even when there are members.
    EXPECT_TRUE(sortedMembersFirst(List {}, {a}).empty());
}
