// FavoritesFirstTests: favourites lead the source list, each group in the order it came.
#include "FavoritesFirst.h"

#include <gtest/gtest.h>

#include "SourceTesting.h"
#include "TNAppModelSource.h"

namespace {

using Sources = std::vector<std::shared_ptr<TNAppModelSource>>;

// Sets favourite flags on five sources and checks that sortedFavoritesFirst splits them without
// reordering either group. Results are compared by shared pointer, so the very same objects must
// come back.
class FavoritesFirst : public sourcetesting::SourceTest { };

} // namespace

TEST_F(FavoritesFirst, EachGroupKeepsItsOrder)
{
    Sources made;
    for (int i = 0; i < 5; ++i)
        made.push_back(TNAppModelSource::create());
    const auto& [a, b, c, d, e] = std::tie(made[0], made[1], made[2], made[3], made[4]);

    struct Row {
        const char* name;
        std::vector<bool> faved;
        Sources sorted;
    };
    const Row rows[] = {
        {"no favourites", {false, false, false, false, false}, {a, b, c, d, e}},
        {"favourites among others", {false, true, false, true, false}, {b, d, a, c, e}},
        {"the last alone", {false, false, false, false, true}, {e, a, b, c, d}},
        {"all favourites", {true, true, true, true, true}, {a, b, c, d, e}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every flag is written for each row, so none is left over from the row before.
        for (size_t i = 0; i < made.size(); ++i)
            made[i]->setFaved(row.faved[i]);
        EXPECT_EQ(sortedFavoritesFirst(made), row.sorted);
    }
    // The last row left a as a favourite, so it moves ahead of the null entry, which counts as no
    // favourite and is kept.
    EXPECT_EQ(sortedFavoritesFirst({nullptr, a}), (Sources {a, nullptr}));
    EXPECT_TRUE(sortedFavoritesFirst({}).empty());
}
