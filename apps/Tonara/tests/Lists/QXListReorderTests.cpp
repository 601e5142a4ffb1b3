// QXListReorderTests: the order a block move gives, and the gap a step up or down moves to.
#include "QXListReorder.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Thing has no equality of its own, so what can be compared is the pointer that holds it; `pick`
// therefore has to hand out the very objects in `all`.
struct Thing {
    char name;
};
using Things = std::vector<std::shared_ptr<Thing>>;

// A B C D, and the objects named by `names` among them.
struct Four {
    Things all{std::make_shared<Thing>(Thing{'A'}), std::make_shared<Thing>(Thing{'B'}), std::make_shared<Thing>(Thing{'C'}),
        std::make_shared<Thing>(Thing{'D'})};
    // Letters A to D give the pointers already in `all`, in the order asked; any other letter
    // gives a new object that is not in the array. That is how a case with X asks for a row the
    // list does not hold.
    Things pick(const std::string& names) const
    {
        Things picked;
        for (char name : names) {
            if (name >= 'A' && name <= 'D')
                picked.push_back(all[size_t(name - 'A')]);
            else
                picked.push_back(std::make_shared<Thing>(Thing{name}));
        }
        return picked;
    }
};

std::string names(const Things& things)
{
    std::string text;
    for (const auto& thing : things)
        text += thing->name;
    return text;
}

} // namespace

TEST(QXListReorder, TheBlockKeepsTheArraysOrderAndItsGapIsClamped)
{
    struct Row {
        const char* moving;
        long destination;
        const char* result;
    };
    // Destinations are gaps counted before the block is taken out: gap 3 of A B C D lies between C
    // and D, so B lands there as ACBD. Gap 2 is B's own lower edge and changes nothing; 99 counts
    // as 4 and -5 as 0.
    const Row rows[] = {
        {"B", 3, "ACBD"},
        {"B", 0, "BACD"},
        {"B", 2, "ABCD"},
        {"CA", 4, "BDAC"},
        {"B", 99, "ACDB"},
        {"B", -5, "BACD"},
        {"X", 0, "ABCD"},
        {"", 2, "ABCD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.moving) + " to " + std::to_string(row.destination));
        Four four;
        EXPECT_EQ(names(reorderedMovingObjects(four.all, four.pick(row.moving), row.destination)), row.result);
    }
}

TEST(QXListReorder, AStepGoesPastTheNeighbourAndOverRowsThatAreNoCandidates)
{
    struct Row {
        const char* name;
        std::vector<long> order;
        const char* moving;
        bool forward;
        std::optional<long> gap;
        const char* result; // After the move, when there is one.
    };
    // `order` holds the array positions of the rows that may be stepped over. With {0, 2, 3}, C up
    // passes A at position 0 and lands in gap 0, before the hidden B as well; with {-1, 0, 1, 7},
    // A down passes position 1 and lands in gap 2.
    const Row rows[] = {
        {"B down", {0, 1, 2, 3}, "B", true, 3, "ACBD"},
        {"B up", {0, 1, 2, 3}, "B", false, 0, "BACD"},
        {"B and C down", {0, 1, 2, 3}, "BC", true, 4, "ADBC"},
        {"D down: no neighbour", {0, 1, 2, 3}, "D", true, std::nullopt, ""},
        {"A up: no neighbour", {0, 1, 2, 3}, "A", false, std::nullopt, ""},
        {"C up over hidden B", {0, 2, 3}, "C", false, 0, "CABD"},
        {"nothing moving", {0, 1, 2, 3}, "X", true, std::nullopt, ""},
        {"positions out of range are no candidates", {-1, 0, 1, 7}, "A", true, 2, "BACD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Four four;
        const auto moving = four.pick(row.moving);
        const auto gap = stepDestination(four.all, row.order, moving, row.forward);
        EXPECT_EQ(gap, row.gap);
        if (gap) {
            EXPECT_EQ(names(reorderedMovingObjects(four.all, moving, *gap)), row.result);
        }
    }
}
