// ModelBaseAcceptanceTests: what the models rely on of the outside toolkit's model base, checked against it.
#include <atomic>

#include <gtest/gtest.h>

#include "ModelTreeTesting.h"
#include "QXModelBatch.h"
#include "QXInfo.h"
#include "QXModelFace.h"
#include "QXModelUpdating.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace treetest;
using platform::testing::World;

namespace {

// root > middle > leaf, each observed for commits, the root also for changes.
class ThreeLevels : public testing::Test {
protected:
    // The tree is joined before any recorder is added, so whatever the joining announces goes
    // unrecorded and each test starts with an empty log.
    void SetUp() override
    {
        root->addSubModel(middle);
        middle->addSubModel(leaf);
        for (auto& [model, recorder] : {std::pair{root, &rootRecorder}, {middle, &middleRecorder}, {leaf, &leafRecorder}})
            model->addCommitObserver(*recorder);
        root->addChangeObserver(rootRecorder);
        // With change observers at both ends of the tree, a test can tell a change that stays with
        // its model from one that climbs: the root's recorder would log it.
        leaf->addChangeObserver(leafRecorder);
    }

    // First of the members, so it exists before the models are made and outlives them when the
    // fixture is destroyed in reverse order.
    World world;
    // Shared by the three recorders, which makes the order of calls across models visible. They
    // are constructed with it, so it has to be declared before them.
    std::vector<std::string> log;
    std::shared_ptr<Named> root = Named::make("root");
    std::shared_ptr<Named> middle = Named::make("middle");
    std::shared_ptr<Named> leaf = Named::make("leaf");
    Recorder rootRecorder{"root", log};
    Recorder middleRecorder{"middle", log};
    Recorder leafRecorder{"leaf", log};
};

// A model property kept in the box, as the application's models keep theirs.
class Volume : public QXModelTree {
public:
    // The box is handed the model with each write, which is how it can tell that model's observers
    // about a new value.
    void setLevel(double level) { m_level.set(level, *this); }
    double level() const { return m_level.get(); }

private:
    QXModelUpdating<double> m_level{1.0};
};

} // namespace

TEST_F(ThreeLevels, ACommitReachesTheCommitObserversOfEveryModelAboveNearestFirst)
{
    leaf->commitModel();
    EXPECT_EQ(log, (std::vector<std::string>{"leaf commit leaf", "middle commit leaf", "root commit leaf"}));
}

TEST_F(ThreeLevels, AChangeReachesOnlyTheModelsOwnObservers)
{
    leaf->modelChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"leaf change leaf"}));
}

TEST_F(ThreeLevels, ACommitOfAModelHungBelowAnotherReachesIt)
{
    auto hung = Named::make("hung");
    // This sets only the link upwards. The middle model still lists the leaf as its one sub-model,
    // yet the commit climbs by that link and reaches middle and root.
    hung->setSuperModel(middle);
    EXPECT_TRUE(middle->subModels().size() == 1);
    hung->commitModel();
    EXPECT_EQ(log, (std::vector<std::string>{"middle commit hung", "root commit hung"}));
}

TEST_F(ThreeLevels, OneRemovalEndsBothKindsAndAnUnknownOneIsHarmless)
{
    // The root's recorder was added twice, for commits and for changes. After this one call
    // neither the root's change nor the leaf's commit reaches it, while leaf and middle still log
    // theirs.
    root->removeObserver(rootRecorder);
    Recorder stranger("stranger", log);
    root->removeObserver(stranger);
    root->modelChanged();
    leaf->commitModel();
    EXPECT_EQ(log, (std::vector<std::string>{"leaf commit leaf", "middle commit leaf"}));
}

TEST_F(ThreeLevels, TheBoxTellsTheModelsObserversOfAChangeMadeOnTheMainThreadOnly)
{
    auto volume = std::make_shared<Volume>();
    volume->adoptUID("volume");
    volume->addChangeObserver(rootRecorder);
    volume->setLevel(0.5);
    // Writing the value already held announces nothing: the step from 1.0 to 0.5 gives the single
    // entry, and the repeat adds none.
    volume->setLevel(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"root change volume"}));

    auto queue = platform::dispatch::Queue::createSerial("models.acceptance");
    // Written on the queue's thread and read on this one, hence atomic.
    std::atomic<bool> written = false;
    queue->async([&] {
        volume->setLevel(0.25);
        written = true;
    });
    world.runUntil([&] { return written.load(); });
    // `written` turns true before the block has returned, and the block refers to locals of this
    // test. On a serial queue an empty `sync` comes back only once the earlier block is completely
    // done.
    queue->sync([] { });
    EXPECT_EQ(volume->level(), 0.25);
    // The value did change to 0.25, but the log keeps its one entry: a write off the main thread
    // is stored and not announced.
    EXPECT_EQ(log.size(), 1u);
}

TEST(ModelBase, SubModelsInsertAtAnIndexUpToTheCountWithTheirHooks)
{
    World world;
    auto parent = Named::make("parent");
    auto a = Named::make("a");
    auto b = Named::make("b");
    auto c = Named::make("c");
    parent->insertSubModel(a, 0);
    // Index 1 equals the count at this point, so it appends. The same index in the next line puts
    // b before c and moves c to 2.
    parent->insertSubModel(c, 1);
    parent->insertSubModel(b, 1);
    EXPECT_EQ(uidsOf(parent->subModels()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(b->superModel(), parent);
    EXPECT_EQ(b->hooks, (std::vector<std::string>{"added under parent as a sub-model"}));

    parent->removeSubModel(b);
    EXPECT_EQ(b->hooks.back(), "removed from parent as a sub-model");
    EXPECT_EQ(b->superModel(), nullptr);
    EXPECT_EQ(uidsOf(parent->subModels()), (std::vector<std::string>{"a", "c"}));
    parent->removeSubModel(b);
    // Removing a model that is no longer there runs no hook: the count stays at one added and one
    // removed.
    EXPECT_EQ(b->hooks.size(), 2u);
}

TEST(ModelBase, IdentityIsAFreshUIDUntilOneIsAdopted)
{
    World world;
    auto first = std::make_shared<QXModelTree>();
    auto second = std::make_shared<QXModelTree>();
    // The length of a UUID in text form: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(first->uid().size(), 36u);
    EXPECT_NE(first->uid(), second->uid());
    first->adoptUID("AAAAAAAA-0000-4000-8000-000000000001");
    EXPECT_EQ(first->uid(), "AAAAAAAA-0000-4000-8000-000000000001");
}

TEST(ModelBase, TheAnchoredSelectionOfAScope)
{
    World world;
    auto root = Named::make("root");
    auto scope = QXScope::registerScopeForRoot(*root);
    // Registering the same root again returns the scope it already has, so the selection in it
    // isn't replaced by a new one.
    EXPECT_EQ(QXScope::registerScopeForRoot(*root), scope);
    auto row = Named::make("row");
    root->addSubModel(row);
    std::shared_ptr<QXSelection> selection = row->selection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection, root->selection());

    selection->addUID("row");
    // No model in this tree has that UID. The selection keeps plain UIDs and doesn't ask whether a
    // model stands behind them.
    selection->addUID("other");
    EXPECT_TRUE(selection->isSelectedUID("other"));
    EXPECT_TRUE(row->isSelected());
    selection->removeUID("row");
    EXPECT_FALSE(row->isSelected());
    // "other" is still selected here; choosing an anchor replaces the whole selection, which is
    // why only "row" is left.
    selection->selectAsAnchor("row");
    EXPECT_EQ(selection->anchorUID(), "row");
    EXPECT_EQ(selection->selectedUIDs(), (std::vector<std::string>{"row"}));
    selection->clear();
    EXPECT_TRUE(selection->selectedUIDs().empty());

    auto outside = Named::make("outside");
    EXPECT_EQ(outside->selection(), nullptr);
}

TEST(ModelBase, StylesAppendToTheBasesAndAFaceShowsItsModel)
{
    World world;
    auto model = Named::make("model");
    std::vector<std::string> baseStyles = QXModelTree().styles();
    std::vector<std::string> styles = model->styles();
    ASSERT_FALSE(styles.empty());
    EXPECT_EQ(styles.back(), "named");
    // A model's own styles come after those of its base, which stay in front in their order.
    EXPECT_TRUE(std::equal(baseStyles.begin(), baseStyles.end(), styles.begin()));

    auto face = std::make_shared<QXModelFace>(model);
    EXPECT_EQ(face->model(), model);
}

TEST(ModelBase, ABatchDefersItsActionsUntilItEnds)
{
    World world;
    std::vector<std::string> order;
    // Outside a batch the action is refused and does not run, so a caller that gets false has to
    // do the work itself.
    EXPECT_FALSE(deferModelChangeAction([&] { order.push_back("never"); }));
    performModelChangeBatch([&] {
        EXPECT_TRUE(QXModelBatch::isHeld());
        EXPECT_TRUE(deferModelChangeAction([&] { order.push_back("deferred"); }));
        // Added after the deferred action was handed over and still first in the result, as that
        // action waits for the end of the body.
        order.push_back("body");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"body", "deferred"}));
    EXPECT_FALSE(QXModelBatch::isHeld());
}

TEST(ModelBase, InfosByKeyWithTheirChildrenAndStoredValues)
{
    using platform::foundation::Array;
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary{{"ModelsAcceptanceEQPresets",
        Value(Dictionary{{"qxDefaultPresets", Value(Array{Value(Dictionary{{"presetName", Value("Warm")}}), Value(7),
                              Value(Dictionary{{"presetName", Value("Bright")}})})},
            {"presetName", Value("Flat")}})}})));

    EXPECT_EQ(QXInfo::infoForKey("ModelsAcceptanceNoSuchInfo"), nullptr);
    std::shared_ptr<QXInfo> info = QXInfo::infoForKey("ModelsAcceptanceEQPresets");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->objectForKey("presetName"), nullptr);
    EXPECT_EQ(*info->objectForKey("presetName"), Value("Flat"));
    // A missing key in an info that exists gives null, just as an unknown info does, so both steps
    // need a check before dereferencing.
    EXPECT_EQ(info->objectForKey("presetValues"), nullptr);

    std::optional<std::vector<std::shared_ptr<QXInfo>>> presets = info->childInfoArrayForKey("qxDefaultPresets");
    ASSERT_TRUE(presets.has_value());
    // Three entries were stored, but the number 7 is no dictionary and is skipped. "Bright"
    // therefore has index 1 among the children and not 2.
    ASSERT_EQ(presets->size(), 2u);
    EXPECT_EQ(*(*presets)[1]->objectForKey("presetName"), Value("Bright"));
    // A key that holds something other than an array gives no value, the same as a missing key;
    // neither gives an empty list.
    EXPECT_EQ(info->childInfoArrayForKey("presetName"), std::nullopt);
    EXPECT_EQ(info->childInfoArrayForKey("missing"), std::nullopt);
}
