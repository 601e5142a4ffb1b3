// The node keeps its values as floats, which the effect reads back: compared as floats.
// The balance-or-pan effect (its two modes and values, description, fixed names, record) and the volume boost
// (levels, selection, the older record, the source's volume it pulls down, its Shortcuts parameter).
#include "EffectsTesting.h"

#include "QXModelBatch.h"
#include "platform/Concurrency/Task.h"

using namespace effectstesting;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using Mode = TNBalanceOrTNPanEffectModel::BalanceOrPan;

namespace {

// The cast needs kBalanceNodeUID to make a TNBalanceOrTNPanEffectModel, a mapping the first test
// below asserts; any other class would come back as null.
std::shared_ptr<TNBalanceOrTNPanEffectModel> balanceEffect()
{
    return std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(effect(kBalanceNodeUID));
}

std::shared_ptr<TNVolumeOverdriveEffectModel> boostEffect()
{
    return std::dynamic_pointer_cast<TNVolumeOverdriveEffectModel>(effect(kVolumeNodeUID));
}

// Reads the graph node directly, past the effect's own accessors, so a test sees what the node
// holds and not what the model remembers. A missing key or a value that is no number gives -99,
// which lies outside the range of -1 to 1 and so cannot pass for a real balance or pan.
double nodeValue(const TNEffectModel& model, const char* key)
{
    std::optional<Value> value = model.node()->graphNode()->valueForKey(key);
    return value ? value->doubleValue().value_or(-99) : -99;
}

// Both fixtures are empty: they give each group of tests its own suite name, while the set-up
// comes from EffectTest.
class BalanceOrPan : public EffectTest { };
class VolumeBoost : public EffectTest { };

TEST_F(BalanceOrPan, EitherKindMakesABalanceEffectNamedByItsMode)
{
    // The kind asked for does not choose the mode. Even an effect made from kPanNodeUID starts in
    // balance mode, on the balance node's descriptor.
    for (const char* kind : {kBalanceNodeUID, kPanNodeUID}) {
        SCOPED_TRACE(kind);
        auto made = std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(effect(kind));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->currentMode(), Mode::balance);
        EXPECT_EQ(made->descriptor()->uid(), kBalanceNodeUID);
        EXPECT_EQ(made->name(), "Balance");
        made->setName("Mine");
        EXPECT_EQ(made->name(), "Balance") << "no name of the user's own";
        EXPECT_EQ(made->presetGroup()->qxBaseName(), "BalanceOrPan");
        // The effect answers false for both of its own kinds and true for the equaliser, so
        // matchesDescriptor is not a plain comparison of identifiers.
        for (const char* offered : {kBalanceNodeUID, kPanNodeUID})
            EXPECT_FALSE(made->matchesDescriptor(*TNEffectDescriptor(offered))) << offered << " stays unavailable in the menu";
        EXPECT_TRUE(made->matchesDescriptor(*TNEffectDescriptor(kEqualizer10NodeUID)));
    }
}

TEST_F(BalanceOrPan, TheDescriptionSaysTheSideAndPercent)
{
    struct Row {
        double value;
        const char* text;
    };
    // The percentage is rounded before the text is chosen: -0.004 is 0.4%, which rounds to 0 and
    // reads as centred with no side, while -0.006 is 0.6% and becomes 1% left. At the other end
    // 0.996 rounds up to 100%.
    const Row rows[] = {{0, "Centered"}, {-0.004, "Centered"}, {-0.006, "Left, 1%"}, {0.35, "Right, 35%"}, {-1, "Left, 100%"},
        {0.996, "Right, 100%"}};
    auto balance = balanceEffect();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        balance->setValue(row.value);
        EXPECT_EQ(balance->axValueDescription(), row.text);
    }
}

TEST_F(BalanceOrPan, SwitchingModesKeepsEachModesValueOnItsOwnNode)
{
    auto balance = balanceEffect();
    // setValue goes to the value of the current mode, so this 0.4 belongs to balance and the -0.25
    // set after the switch belongs to pan.
    balance->setValue(0.4);
    EXPECT_FLOAT_EQ(nodeValue(*balance, "balance"), 0.4);
    balance->setMode(Mode::pan);
    EXPECT_EQ(balance->descriptor()->uid(), kPanNodeUID);
    EXPECT_EQ(balance->name(), "Pan");
    EXPECT_FLOAT_EQ(nodeValue(*balance, "pan"), 0.0) << "the pan value, 0 the first time";
    balance->setValue(-0.25);
    // Going back has to write the remembered 0.4 to the balance node, while -0.25 stays readable
    // through panValue although the pan node is no longer in use.
    balance->setMode(Mode::balance);
    EXPECT_EQ(balance->descriptor()->uid(), kBalanceNodeUID);
    EXPECT_FLOAT_EQ(nodeValue(*balance, "balance"), 0.4);
    EXPECT_FLOAT_EQ(balance->panValue(), -0.25);

    balance->setBalanceSliderValue(3);
    EXPECT_FLOAT_EQ(nodeValue(*balance, "balance"), 1.0) << "the slider never passes beyond a side";
    balance->setBalanceSliderValue(-3);
    EXPECT_FLOAT_EQ(nodeValue(*balance, "balance"), -1.0);
}

TEST_F(BalanceOrPan, TheRecordCarriesBothValuesAndTheMode)
{
    auto balance = balanceEffect();
    balance->setValue(0.3);
    balance->setMode(Mode::pan);
    balance->setValue(-0.6);
    // The record is taken in pan mode, so the balance value of 0.3 has to come from what the model
    // remembers; the node in use holds the pan value.
    Dictionary record = balance->plist({StorageContext::store()});
    EXPECT_FLOAT_EQ(*record.find("balance")->doubleValue(), 0.3f);
    EXPECT_FLOAT_EQ(*record.find("pan")->doubleValue(), -0.6f);
    EXPECT_EQ(*record.find("mode")->string(), "pan");

    // A new model built from the record must pick the pan node because of the stored mode, set it
    // to -0.6 and still remember 0.3 for balance.
    auto copy = StorableModel::make<TNBalanceOrTNPanEffectModel>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(copy);
    EXPECT_EQ((*copy)->currentMode(), Mode::pan);
    EXPECT_EQ((*copy)->descriptor()->uid(), kPanNodeUID);
    EXPECT_FLOAT_EQ(nodeValue(**copy, "pan"), -0.6);
    EXPECT_FLOAT_EQ((*copy)->balanceValue(), 0.3);

    struct Row {
        const char* label;
        Dictionary record;
        Mode mode;
        double balance;
    };
    // A missing or unknown mode falls back to balance, and a value of the wrong type to 0. Empty
    // older settings do not hide the -0.2 beside them. The last row takes its archive from the
    // copy above, whose pan node stands at -0.6: the mode outranks the archive, so neither that
    // node kind nor its value is taken over.
    const Row rows[] = {
        {"no values", {{"mode", Value("balance")}}, Mode::balance, 0},
        {"values of the wrong type", {{"balance", Value("left")}, {"pan", Value(true)}}, Mode::balance, 0},
        {"a mode of no case", {{"mode", Value("surround")}, {"balance", Value(0.5)}}, Mode::balance, 0.5},
        {"empty older settings", {{"nodeSettings", Value(Dictionary{})}, {"balance", Value(-0.2)}}, Mode::balance, -0.2},
        {"a pan archive for a balance mode", {{"mode", Value("balance")}, {"nodeArchive", (*copy)->node()->archive()}},
            Mode::balance, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto read = balanceEffect();
        // Decoding succeeds for every row: bad fields are replaced by defaults and do not make the
        // record fail.
        EXPECT_TRUE(read->decode(row.record, {LoadContext::load()}));
        EXPECT_EQ(read->currentMode(), row.mode);
        EXPECT_EQ(read->descriptor()->uid(), kBalanceNodeUID) << "the node is always the mode's kind";
        EXPECT_FLOAT_EQ(read->balanceValue(), row.balance);
        EXPECT_FLOAT_EQ(nodeValue(*read, "balance"), row.balance);
    }
}

TEST_F(VolumeBoost, LevelsAndTheirSelection)
{
    struct Row {
        double factor;
        int level;
        const char* text;
    };
    // The floor is held within 1 to 4: 2.7 gives 2, 0.5 floors to 0 and is raised to 1, and 7 is
    // lowered to 4.
    const Row rows[] = {{0.5, 1, "1x"}, {1, 1, "1x"}, {2.7, 2, "2x"}, {3.0, 3, "3x"}, {3.5, 3, "3x"}, {4.0, 4, "4x"}, {7, 4, "4x"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.factor);
        EXPECT_EQ(TNVolumeOverdriveEffectModel::boostLevel(row.factor), row.level) << "by the floor of the factor";
    }
    auto boost = boostEffect();
    EXPECT_EQ(boost->name(), "Volume Overdrive");
    EXPECT_EQ(boost->presetGroup()->qxBaseName(), "Volume");
    struct Selection {
        const char* text;
        float factor;
        const char* description;
    };
    // One effect runs through all the rows, so their order matters. "5x" comes straight after "4x"
    // and must bring the factor back to 1, which shows that an unknown text resets the boost and
    // does not leave the last one standing.
    const Selection selections[] = {{"2x", 2, "2x Boost selected"}, {"4x", 4, "4x Boost selected"}, {"5x", 1, "1x Boost selected"},
        {"", 1, "1x Boost selected"}, {"3x", 3, "3x Boost selected"}};
    for (const Selection& row : selections) {
        SCOPED_TRACE(row.text);
        boost->selectOverdrive(row.text);
        EXPECT_EQ(boost->nodeOverdrive(), row.factor);
        EXPECT_EQ(boost->axValueDescription(), row.description);
        EXPECT_EQ(boost->overdrive1x(), row.factor == 1);
        EXPECT_EQ(boost->overdrive3x(), row.factor == 3);
    }
}

TEST_F(VolumeBoost, AnOlderOverdriveIsTakenButNotForUndo)
{
    struct Row {
        const char* label;
        Dictionary record;
        LoadContexts contexts;
        float factor;
    };
    // The older "overdrive" key counts in a load without "nodeSettings". The undo context ignores
    // the same 3.0, and even an empty "nodeSettings" dictionary is enough to hold the key back;
    // the factor then stays at 1.
    const Row rows[] = {
        {"older record", {{"overdrive", Value(3.0)}}, {LoadContext::load()}, 3},
        {"older record for undo", {{"overdrive", Value(3.0)}}, {LoadContext::undoRedo()}, 1},
        {"older settings present", {{"overdrive", Value(3.0)}, {"nodeSettings", Value(Dictionary{})}}, {LoadContext::load()}, 1},
        {"a boost that is no number", {{"overdrive", Value("loud")}}, {LoadContext::load()}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto boost = boostEffect();
        EXPECT_TRUE(boost->decode(row.record, row.contexts));
        EXPECT_EQ(boost->nodeOverdrive(), row.factor);
    }
    auto boost = boostEffect();
    boost->selectOverdrive("2x");
    Dictionary record = boost->plist({StorageContext::store()});
    EXPECT_EQ(record.find("totalGain")->doubleValue(), 2.0) << "the factor, under that key";
    auto copy = StorableModel::make<TNVolumeOverdriveEffectModel>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(copy);
    EXPECT_EQ((*copy)->nodeOverdrive(), 2.0f) << "a current record's node carries the factor";
}

TEST_F(VolumeBoost, ChangesPullTheSourcesVolumeDownOnTheNextTurnOrFlush)
{
    auto boost = boostEffect();
    auto host = hostWith({boost});
    // Lets work queued while hosting the effect finish before the pulls are counted, so that the
    // count below covers the boost change alone.
    world.runUntilIdle();
    // The volume starts above the new maximum of 2, so that a pull has something to lower.
    host->volume = 3.5;
    host->rangeMax = 2;
    const int pulls = host->volumePulls;
    boost->selectOverdrive("2x");
    EXPECT_EQ(host->volume, 3.5) << "never at once";
    world.runUntilIdle();
    EXPECT_EQ(host->volume, 2.0);
    EXPECT_EQ(host->volumePulls, pulls + 1);

    host->rangeMax = 1;
    // Within the batch the change is held and the volume stays at 2.0. It drops to 1.0 when the
    // batch ends, with no turn of the world run in between.
    performModelChangeBatch([&] {
        boost->setEnabled(false);
        EXPECT_EQ(host->volume, 2.0);
    });
    EXPECT_EQ(host->volume, 1.0) << "held delivery: at the flush";

    host->volume = 3;
    // Removal acts at once: the volume of 3 is down to 1 without running the world.
    boost->removeFromParent();
    EXPECT_EQ(host->volume, 1.0) << "removal pulls the volume to 1";
    EXPECT_TRUE(host->currentEffects().empty());
}

// The parameters are taken by value, so the coroutine holds its own reference to the model and its
// own entity while setParameter is suspended.
platform::concurrency::Async<void> setBoost(std::shared_ptr<TNEffectModel> model, EffectParameterEntity entity, double value)
{
    co_await model->setParameter(entity, value);
}

TEST_F(VolumeBoost, ShortcutsSetTheLevel)
{
    auto boost = boostEffect();
    std::vector<EffectParameterEntity> entities = boost->parameterEntities();
    ASSERT_EQ(entities.size(), 2u) << "the node's first parameter, then the boost";
    const EffectParameterEntity overdrive = entities.back();
    EXPECT_EQ(overdrive.id.parameter, "smartOverdrive");
    EXPECT_EQ(overdrive.name, "Overdrive");
    EXPECT_EQ(overdrive.minimum, 1);
    EXPECT_EQ(overdrive.maximum, 4);
    struct Row {
        double value;
        float factor;
    };
    // Values outside the entity's range of 1 to 4 are brought to its nearest end, and those within
    // it are floored, so 2.9 sets 2.
    for (const Row& row : {Row{2.9, 2}, Row{7, 4}, Row{0.2, 1}, Row{3, 3}}) {
        SCOPED_TRACE(row.value);
        auto task = platform::concurrency::runTask(setBoost, std::static_pointer_cast<TNEffectModel>(boost), overdrive, row.value);
        // The task needs the world's turns to advance. Reading the node before it has finished
        // could still show the factor of the row before.
        world.runUntil([&] { return task.isFinished(); });
        EXPECT_EQ(boost->nodeOverdrive(), row.factor);
    }
}

} // namespace
