// QXModelFilterTests: which models a filter shows, in which order, with and without a text.
#include "QXModelFilter.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXScope.h"
#include "QXTestModels.h"

using qxtest::Group;
using qxtest::Node;
using qxtest::Recorder;
using qxtest::uidsOf;
using Uids = std::vector<std::string>;

namespace {

// root
//   dynamics (group, answers nothing)
//     compressor
//     limiter
//   eq
//     eq-band
//     lowcut
//   reverb
class FilterTree : public testing::Test {
protected:
    void SetUp() override
    {
        root = Node::make("root");
        auto dynamics = Group::make("dynamics");
        dynamics->addSubModel(Node::make("compressor"));
        dynamics->addSubModel(Node::make("limiter"));
        auto eq = Node::make("eq");
        eq->addSubModel(Node::make("eq-band"));
        eq->addSubModel(Node::make("lowcut"));
        root->addSubModel(dynamics);
        root->addSubModel(eq);
        root->addSubModel(Node::make("reverb"));
        filter = std::make_shared<QXModelFilter>();
        filter->setRoot(root);
    }

    platform::testing::World world;
    std::shared_ptr<Node> root;
    std::shared_ptr<QXModelFilter> filter;
};

} // namespace

TEST_F(FilterTree, ShowsMatchesWithTheirParentsDepthFirstParentsFirst)
{
    struct Row {
        const char* name;
        const char* text;
        bool descends;
        Uids shown;
    };
    const Row rows[] = {
        {"no text shows everything", "", true,
            {"dynamics", "compressor", "limiter", "eq", "eq-band", "lowcut", "reverb"}},
        {"white space filters nothing", "  ", true,
            {"dynamics", "compressor", "limiter", "eq", "eq-band", "lowcut", "reverb"}},
        {"a leaf brings the group above it", "lim", true, {"dynamics", "limiter"}},
        {"a matching parent shows only the children that match", "eq", true, {"eq", "eq-band"}},
        {"a top-level leaf alone", "r", true, {"reverb"}},
        {"a parent shown for its child only", "low", true, {"eq", "lowcut"}},
        {"a group that answers nothing is never shown alone", "dyn", true, {}},
        {"nothing matches", "x", true, {}},
        {"without descending only the top level", "", false, {"dynamics", "eq", "reverb"}},
        {"without descending, matches of the top level", "re", false, {"reverb"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        filter->setDescends(row.descends);
        filter->setFilterText(row.text);
        EXPECT_EQ(uidsOf(filter->matchingModels()), row.shown);
        EXPECT_EQ(filter->hasMatches(), !row.shown.empty());
    }
}

TEST_F(FilterTree, WithoutATextTheScopeDecidesWhatIsOpenAndATextOpensEveryParentOfAMatch)
{
    auto scope = QXScope::registerScopeForRoot(*root);
    scope->setExpanded("dynamics", false);
    EXPECT_EQ(uidsOf(filter->matchingModels()), (Uids{"dynamics", "eq", "eq-band", "lowcut", "reverb"}));
    filter->setFilterText("comp");
    EXPECT_EQ(uidsOf(filter->matchingModels()), (Uids{"dynamics", "compressor"}));
    filter->clearFilterText();
    EXPECT_FALSE(filter->isFiltering());
    EXPECT_FALSE(scope->isExpanded("dynamics"));  // Filtering never changed the expansion itself.
}

TEST_F(FilterTree, AScopeSetOnTheFilterDecidesAndItsChangesAreTheFiltersOwn)
{
    auto treeScope = QXScope::registerScopeForRoot(*root);
    treeScope->setExpanded("eq", false);
    auto listScope = QXScope::registerScopeForRoot(*Node::make("list"));
    listScope->setExpanded("dynamics", false);
    filter->setScope(listScope);
    EXPECT_EQ(uidsOf(filter->matchingModels()), (Uids{"dynamics", "eq", "eq-band", "lowcut", "reverb"}));
    std::vector<std::string> log;
    Recorder observer("o", log);
    filter->adoptUID("filter");
    filter->addChangeObserver(observer);
    listScope->setExpanded("dynamics", true);
    EXPECT_EQ(log, (std::vector<std::string>{"o change filter"}));
    filter->setScope(nullptr);
    EXPECT_EQ(uidsOf(filter->matchingModels()), (Uids{"dynamics", "compressor", "limiter", "eq", "reverb"}));
}

TEST_F(FilterTree, ObserversHearEachRealChangeOfTheFilter)
{
    std::vector<std::string> log;
    Recorder observer("o", log);
    filter->adoptUID("filter");
    filter->addChangeObserver(observer);
    filter->setFilterText("a");
    filter->setFilterText("a");
    filter->setDescends(false);
    filter->clearFilterText();
    filter->setRoot(root);
    EXPECT_EQ(log.size(), 3u);
}

TEST(QXModelFilter, AFilterWithoutARootShowsNothing)
{
    platform::testing::World world;
    QXModelFilter filter;
    EXPECT_TRUE(filter.matchingModels().empty());
    auto root = Node::make("r");
    root->addSubModel(Node::make("a"));
    filter.setRoot(root);
    root.reset();  // Held weakly.
    EXPECT_TRUE(filter.matchingModels().empty());
}
