// QXModelBaseTests: change and commit delivery, observers, hooks, identity and coalesced performs.
#include "QXModelBase.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXTestModels.h"

using namespace std::chrono_literals;
using qxtest::Node;
using qxtest::Recorder;

namespace {

// Removes itself from the model while it hears a change, and another observer with it.
class RemovingObserver : public QXModelObserver {
public:
    RemovingObserver(std::vector<std::string>& log, QXModelObserver& other) : m_log(log), m_other(other) { }
    void modelDidChange(QXModelBase& model) override
    {
        m_log.push_back("remover");
        model.removeObserver(*this);
        model.removeObserver(m_other);
    }

private:
    std::vector<std::string>& m_log;
    QXModelObserver& m_other;
};

} // namespace

TEST(QXModelBase, ChangeObserversHearBeforeModelChangedReturns)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto model = Node::make("m");
    Recorder first("first", log), second("second", log);
    model->addChangeObserver(first);
    model->addChangeObserver(second);
    model->addChangeObserver(first);  // Registered once.
    model->modelChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"first change m", "second change m"}));
}

TEST(QXModelBase, CommitReachesTheCommitObserversOfEveryAncestorNearestFirst)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto root = Node::make("root");
    auto middle = Node::make("middle");
    auto leaf = Node::make("leaf");
    root->addSubModel(middle);
    middle->addSubModel(leaf);
    Recorder atRoot("root-observer", log), atMiddle("middle-observer", log), atLeaf("leaf-observer", log);
    root->addCommitObserver(atRoot);
    middle->addCommitObserver(atMiddle);
    leaf->addCommitObserver(atLeaf);
    // A change observer of an ancestor hears nothing of a commit, nor of the leaf's change.
    Recorder changes("root-changes", log);
    root->addChangeObserver(changes);

    leaf->commitModel();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "leaf-observer commit leaf", "middle-observer commit leaf", "root-observer commit leaf"}));
    log.clear();
    leaf->modelChanged();
    EXPECT_TRUE(log.empty());
}

TEST(QXModelBase, CommitFollowsAModelHungBelowAnotherWithoutBeingASubModel)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto effect = Node::make("effect");
    auto node = Node::make("node");
    node->setSuperModel(effect);
    Recorder observer("effect-observer", log);
    effect->addCommitObserver(observer);
    node->commitModel();
    EXPECT_EQ(log, (std::vector<std::string>{"effect-observer commit node"}));
    EXPECT_TRUE(effect->subModels().empty());
}

TEST(QXModelBase, OneRemoveObserverEndsBothKindsAndAnUnknownObserverIsHarmless)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto model = Node::make("m");
    Recorder both("both", log), stranger("stranger", log);
    model->addChangeObserver(both);
    model->addCommitObserver(both);
    model->removeObserver(stranger);
    model->removeObserver(both);
    model->modelChanged();
    model->commitModel();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(model->hasChangeObserver(both));
    EXPECT_FALSE(model->hasCommitObserver(both));
}

TEST(QXModelBase, AnObserverRemovedDuringDeliveryIsNotCalledForTheRestOfIt)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto model = Node::make("m");
    Recorder later("later", log);
    RemovingObserver remover(log, later);
    model->addChangeObserver(remover);
    model->addChangeObserver(later);
    model->modelChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"remover"}));
}

TEST(QXModelBase, AnObserverThatWentAwayIsNeverCalled)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto model = Node::make("m");
    {
        Recorder shortLived("gone", log);
        model->addChangeObserver(shortLived);
        model->addCommitObserver(shortLived);
    }
    Recorder kept("kept", log);
    model->addChangeObserver(kept);
    model->modelChanged();
    model->commitModel();
    EXPECT_EQ(log, (std::vector<std::string>{"kept change m"}));
}

namespace {

// The exit status of a run of hooked posts: 0 when they went as they should.
int runHookedPosts()
{
    platform::testing::World world;
    static std::vector<std::string> log;
    bool first = QXModelBase::installPostHook(QXModelBase::Post::Changed, [](QXModelBase& model, const auto& original) {
        log.push_back("hook before " + model.uid());
        original();
        log.push_back("hook after " + model.uid());
    });
    // The first install stays: a second one changes nothing.
    bool second = QXModelBase::installPostHook(QXModelBase::Post::Changed, [](QXModelBase&, const auto&) {
        log.push_back("second hook");
    });
    bool committed = QXModelBase::installPostHook(QXModelBase::Post::Committed, [](QXModelBase& model, const auto&) {
        log.push_back("commit swallowed " + model.uid());
    });
    auto model = Node::make("m");
    Recorder observer("observer", log);
    model->addChangeObserver(observer);
    model->addCommitObserver(observer);
    model->modelChanged();
    model->commitModel();
    const std::vector<std::string> expected{"hook before m", "observer change m", "hook after m", "commit swallowed m"};
    for (const auto& line : log)
        std::fprintf(stderr, "%s\n", line.c_str());
    return first && !second && committed && log == expected ? 0 : 1;
}

} // namespace

// Hooks stay for the process, so this runs in a child of its own and reports by its exit.
TEST(QXModelBaseDeathTest, PostHooksSeeEveryPostAndCanCallTheOriginal)
{
    EXPECT_EXIT(std::exit(runHookedPosts()), testing::ExitedWithCode(0), "");
}

TEST(QXModelBase, UIDIsFreshAdoptableAndObservable)
{
    platform::testing::World world;
    auto a = std::make_shared<QXModelTree>();
    auto b = std::make_shared<QXModelTree>();
    EXPECT_EQ(a->uid().size(), 36u);
    EXPECT_NE(a->uid(), b->uid());
    std::vector<std::string> seen;
    auto token = a->observe("uid", platform::observation::Observable::New, [&](const auto& change) {
        seen.push_back(*change.newValue.template get<std::string>());
    });
    a->adoptUID("ABC");
    a->adoptUID("ABC");
    EXPECT_TRUE(a->setValueForKey(std::string("DEF"), "uid"));
    EXPECT_EQ(a->uid(), "DEF");
    EXPECT_EQ(seen, (std::vector<std::string>{"ABC", "DEF"}));
    EXPECT_EQ(*a->valueForKey("uid").get<std::string>(), "DEF");
}

TEST(QXModelBase, CoalescedPerformsRunOnceAtTheFirstCallsDeadline)
{
    platform::testing::World world;
    auto model = Node::make("m");
    int runs = 0;
    model->coalescePerformSelector("save", 0.5, [&] { ++runs; });
    world.advance(300ms);
    model->coalescePerformSelector("save", 0.5, [&] { runs += 100; });
    world.advance(199ms);
    EXPECT_EQ(runs, 0);
    world.advance(1ms);
    EXPECT_EQ(runs, 1);
    // Once run, the next call starts a new wait.
    model->coalescePerformSelector("save", 0.5, [&] { runs += 10; });
    world.advance(500ms);
    EXPECT_EQ(runs, 11);
}

TEST(QXModelBase, CoalescedPerformsAreCancelledByTheCallAndByTheModelsEnd)
{
    platform::testing::World world;
    int runs = 0;
    auto model = Node::make("m");
    model->coalescePerformSelector("a", 0.1, [&] { ++runs; });
    model->cancelCoalescedPerform("a");
    model->coalescePerformSelector("b", 0.1, [&] { ++runs; });
    model.reset();
    world.advance(1s);
    EXPECT_EQ(runs, 0);
}
