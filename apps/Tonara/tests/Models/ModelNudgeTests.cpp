// ModelNudgeTests: one step up or down for the selected models, blocks moving together.
#include "ModelNudge.h"

#include <string>

#include <gtest/gtest.h>

TEST(ReorderedForNudge, MovesTheSelectionOnePlace)
{
    struct Row {
        const char* name;
        std::vector<std::string> list;
        std::set<std::string> selected;
        bool up;
        std::vector<std::string> expected;
    };
    // A selected model trades places with an unselected neighbour and never with a selected one,
    // so the order within the selection is kept. With a and c going up in a, b, c, d, a has
    // nothing above it and stays, and c passes b: a, c, b, d. A block that touches the end stays
    // whole, and a selected name that isn't in the list, as in the last row, has no effect.
    const Row rows[] = {
        {"a block up", {"a", "b", "c", "d"}, {"b", "c"}, true, {"b", "c", "a", "d"}},
        {"the first up stays", {"a", "b", "c", "d"}, {"a"}, true, {"a", "b", "c", "d"}},
        {"the last block down stays", {"a", "b", "c", "d"}, {"c", "d"}, false, {"a", "b", "c", "d"}},
        {"a block down", {"a", "b", "c", "d"}, {"a", "b"}, false, {"c", "a", "b", "d"}},
        {"two apart up", {"a", "b", "c", "d"}, {"b", "d"}, true, {"b", "a", "d", "c"}},
        {"two apart down", {"a", "b", "c", "d"}, {"a", "c"}, false, {"b", "a", "d", "c"}},
        {"a block at the start with one behind it up", {"a", "b", "c", "d"}, {"a", "c"}, true, {"a", "c", "b", "d"}},
        {"nothing selected", {"a", "b", "c"}, {}, true, {"a", "b", "c"}},
        {"one model", {"a"}, {"a"}, false, {"a"}},
        {"no models", {}, {"a"}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reorderedForNudge(row.list, row.selected, row.up), row.expected);
    }
}
