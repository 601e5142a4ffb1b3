// ModelTreeHelpersTests: slot-keeping sorts of sub-models, anchoring and revealing in the tree's selection, the undo bridge.
#include "ModelTreeHelpers.h"

#include <gtest/gtest.h>

#include "ModelTreeTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "platform/Dispatch/testing/World.h"

using namespace treetest;
using platform::testing::World;

TEST(SortSubModels, NamedModelsTradeTheirSlotsAndTheRestStay)
{
    struct Row {
        const char* name;
        std::vector<std::string> order;
        std::vector<std::string> expected;
        bool announced;
    };
    // Each row starts from a, x, b, y, c. Naming c and a frees slots 0 and 4, which are filled
    // again in the named order: c goes to 0, a to 4, and x, b and y keep their places. Where the
    // result equals the start, no change is to be announced.
    const Row rows[] = {
        {"two of five", {"c", "a"}, {"c", "x", "b", "y", "a"}, true},
        {"every one in the current order", {"a", "x", "b", "y", "c"}, {"a", "x", "b", "y", "c"}, false},
        {"the named ones already in order", {"a", "c"}, {"a", "x", "b", "y", "c"}, false},
        {"all reversed", {"c", "y", "b", "x", "a"}, {"c", "y", "b", "x", "a"}, true},
        {"a model of another tree is ignored", {"c", "stranger", "a"}, {"c", "x", "b", "y", "a"}, true},
        {"nothing named", {}, {"a", "x", "b", "y", "c"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto parent = Named::make("parent");
        std::map<std::string, std::shared_ptr<QXModelBase>> byUID;
        for (const char* uid : {"a", "x", "b", "y", "c"}) {
            byUID[uid] = Named::make(uid);
            parent->addSubModel(byUID[uid]);
        }
        // Made but never added to the parent, so it has no slot there to trade.
        byUID["stranger"] = Named::make("stranger");
        std::vector<std::shared_ptr<QXModelBase>> order;
        for (const std::string& uid : row.order)
            order.push_back(byUID[uid]);
        std::vector<std::string> log;
        Recorder recorder("parent", log);
        // Added after the sub-models are in place, so the log holds only what the sort itself
        // announces.
        parent->addChangeObserver(recorder);

        sortSubModels(*parent, order);
        EXPECT_EQ(uidsOf(parent->subModels()), row.expected);
        // Only whether something was announced is compared, not how often.
        EXPECT_EQ(!log.empty(), row.announced);
    }
}

TEST(ModelTreeSelection, AnchorsAndRevealsThroughTheTreesSelection)
{
    World world;
    auto root = Named::make("root");
    QXScope::registerScopeForRoot(*root);
    auto row = Named::make("row");
    auto other = Named::make("other");
    root->addSubModel(row);
    root->addSubModel(other);
    // Selected beforehand to show that anchoring "row" replaces the selection and doesn't add to
    // it.
    root->selection()->addUID("other");

    selectModelAsAnchor(*row);
    EXPECT_EQ(root->selection()->anchorUID(), "row");
    EXPECT_EQ(root->selection()->selectedUIDs(), (std::vector<std::string>{"row"}));
    EXPECT_TRUE(row->isSelected());

    // The last revealed UID is kept outside the models and survives from one test to the next, so
    // an old value has to go before the check means anything.
    clearLastRevealedUID();
    revealModel(*other);
    EXPECT_EQ(lastRevealedUID(), "other");
    // Revealing writes to two places: the UID remembered for all trees, and the one in this tree's
    // own selection.
    EXPECT_EQ(root->selection()->revealUID(), "other");
    clearLastRevealedUID();
    EXPECT_EQ(lastRevealedUID(), std::nullopt);
}

TEST(ModelTreeSelection, AModelOutsideAnyScopeIsOnlyRemembered)
{
    World world;
    auto loose = Named::make("loose");
    // There is no selection to write to, so this has no effect and must not fail. The reveal that
    // follows still records the UID, because that record needs no scope.
    selectModelAsAnchor(*loose);
    revealModel(*loose);
    EXPECT_EQ(lastRevealedUID(), "loose");
    EXPECT_EQ(loose->selection(), nullptr);
    // Clears the remembered UID, which would otherwise still be there for whichever test runs
    // next.
    clearLastRevealedUID();
}

TEST(ModelUndoBridge, HeldUnderItsKeyAndNoneWithoutOne)
{
    // The smallest bridge that can be created; these checks compare only which object is held and
    // never call it.
    struct Bridge : UndoBridge {
        void resetBaseline() override { }
    };
    World world;
    auto model = Named::make("model");
    EXPECT_EQ(undoBridgeOfModel(*model), nullptr);
    auto bridge = std::make_shared<Bridge>();
    setUndoBridgeOfModel(*model, bridge);
    EXPECT_EQ(undoBridgeOfModel(*model), bridge);
    // The address of a local variable serves as a key that nothing else has. An object of another
    // type stored under it must not be returned as the bridge.
    model->setAssociatedObject(reinterpret_cast<const void*>(&bridge), std::make_shared<int>(1));
    EXPECT_EQ(undoBridgeOfModel(*model), bridge) << "other keys hold other things";
    // Setting null takes the bridge away, after which the model answers like one that never had
    // any.
    setUndoBridgeOfModel(*model, nullptr);
    EXPECT_EQ(undoBridgeOfModel(*model), nullptr);

    auto plain = std::make_shared<QXModelTree>();
    EXPECT_EQ(undoBridgeOfModel(*plain), nullptr);
}
