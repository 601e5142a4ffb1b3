// QXModelTreeTests: sub-models in order, their hooks, moves between trees, sorting and faces.
#include "QXModelTree.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXModelFace.h"
#include "QXTestModels.h"

using qxtest::Node;
using qxtest::Recorder;
using qxtest::uidsOf;

// Exercises a tree of models built from Node helpers, checking the order of sub-models, the hooks
// run on a model as it enters or leaves a tree, change announcements, sorting, lookup by uid and
// ownership. Each test makes its own World first, builds nodes by uid, changes the tree through
// the parent and then compares uid lists, the strings kept in a node's hooks or a Recorder's log.
// A last test puts a QXModelFace in front of a model and follows whose changes it passes on.
TEST(QXModelTree, InsertionPlacesAtTheIndexAndRunsTheHooksWithSuperModelSet)
{
    struct Row {
        const char* name;
        std::vector<size_t> indices;  // Where a, b and c go, in turn.
        std::vector<std::string> order;
    };
    const Row rows[] = {
        {"appending", {0, 1, 2}, {"a", "b", "c"}},
        {"each in front", {0, 0, 0}, {"c", "b", "a"}},
        {"into the middle", {0, 1, 1}, {"a", "c", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto parent = Node::make("p");
        std::vector<std::shared_ptr<Node>> children{Node::make("a"), Node::make("b"), Node::make("c")};
        // Each index is read against the list as it then stands. For "into the middle", a goes to
        // 0, b to 1, and c to 1 again, which pushes b to 2 and gives a, c, b.
        for (size_t i = 0; i < children.size(); ++i)
            parent->insertSubModel(children[i], row.indices[i]);
        EXPECT_EQ(uidsOf(parent->subModels()), row.order);
        for (const auto& child : children) {
            EXPECT_EQ(child->superModel(), parent);
            // Exactly one entry: inserting a later sibling in front of a child moves it but runs
            // no hook on it again.
            EXPECT_EQ(child->hooks, (std::vector<std::string>{"added under p"}));
        }
    }
}

TEST(QXModelTree, RemovalRunsTheHookBeforeAndClearsTheSuperModel)
{
    platform::testing::World world;
    auto parent = Node::make("p");
    auto child = Node::make("c");
    parent->addSubModel(child);
    parent->removeSubModel(child);
    // The removal entry still names the parent, although superModel() is null once the call has
    // returned.
    EXPECT_EQ(child->hooks, (std::vector<std::string>{"added under p", "removed from p"}));
    EXPECT_EQ(child->superModel(), nullptr);
    EXPECT_TRUE(parent->subModels().empty());
    // Removing what is not a sub-model changes nothing and runs no hook.
    parent->removeSubModel(child);
    parent->removeSubModel(nullptr);
    EXPECT_EQ(child->hooks.size(), 2u);
}

TEST(QXModelTree, AModelMovesBetweenTreesAndWithinOne)
{
    platform::testing::World world;
    auto left = Node::make("left");
    auto right = Node::make("right");
    auto a = Node::make("a"), b = Node::make("b"), c = Node::make("c");
    left->addSubModel(a);
    left->addSubModel(b);
    left->addSubModel(c);
    // The model is not removed from its old parent first; adding it elsewhere does that, so the
    // hooks must show the removal from left before the addition to right.
    right->addSubModel(b);
    EXPECT_EQ(uidsOf(left->subModels()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(uidsOf(right->subModels()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(b->hooks, (std::vector<std::string>{"added under left", "removed from left", "added under right"}));
    // Within one tree the index counts the list as it stands before the move.
    left->insertSubModel(a, 2);
    // The list was a, c. Index 2 means behind c in that list; once a is taken out only c is left,
    // so a lands at position 1, not 2.
    EXPECT_EQ(uidsOf(left->subModels()), (std::vector<std::string>{"c", "a"}));
}

TEST(QXModelTree, SubModelChangesAreAnnouncedAsChangesOfTheParent)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto parent = Node::make("p");
    // The log is declared before the observer that writes into it, so it is still there when the
    // observer goes.
    Recorder observer("o", log);
    parent->addChangeObserver(observer);
    auto a = Node::make("a"), b = Node::make("b");
    parent->addSubModel(a);
    parent->addSubModel(b);
    // The operands are swapped, so the sort runs downwards by uid and puts b before a.
    parent->sortUsingComparator([](const QXModelBase& x, const QXModelBase& y) { return y.uid() <=> x.uid(); });
    EXPECT_EQ(uidsOf(parent->subModels()), (std::vector<std::string>{"b", "a"}));
    // A sort that changes nothing announces nothing.
    parent->sortUsingComparator([](const QXModelBase& x, const QXModelBase& y) { return y.uid() <=> x.uid(); });
    parent->removeSubModel(a);
    // Four entries: two additions, the first sort and the removal.
    EXPECT_EQ(log, (std::vector<std::string>(4, "o change p")));
}

TEST(QXModelTree, SortIsStableForEqualModels)
{
    platform::testing::World world;
    auto parent = Node::make("p");
    for (const char* name : {"b1", "a1", "b2", "a2"})
        parent->addSubModel(Node::make(name));
    // Only the first letter is compared, so b1 ties with b2 and a1 with a2; each pair must keep
    // the order in which it was added.
    parent->sortUsingComparator([](const QXModelBase& x, const QXModelBase& y) { return x.uid()[0] <=> y.uid()[0]; });
    EXPECT_EQ(uidsOf(parent->subModels()), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

TEST(QXModelTree, LookupByUIDSearchesDepthFirst)
{
    platform::testing::World world;
    auto root = Node::make("root");
    auto group = Node::make("group");
    auto deep = Node::make("deep");
    root->addSubModel(group);
    group->addSubModel(deep);
    EXPECT_EQ(root->modelWithUID("deep"), deep);
    // The search takes in the model it starts from, not only those below it.
    EXPECT_EQ(root->modelWithUID("root"), root);
    EXPECT_EQ(root->modelWithUID("missing"), nullptr);
    EXPECT_EQ(root->modelWithUID(""), nullptr);
}

TEST(QXModelTree, TheTreeKeepsItsSubModelsButNotTheModelAbove)
{
    platform::testing::World world;
    std::weak_ptr<Node> weakParent;
    std::shared_ptr<Node> child = Node::make("c");
    {
        auto parent = Node::make("p");
        parent->addSubModel(child);
        weakParent = parent;
    }
    // The local pointer was the parent's only outside owner. A child holding its parent strongly
    // would form a cycle, and the parent would outlive the block.
    EXPECT_TRUE(weakParent.expired());
    EXPECT_EQ(child->superModel(), nullptr);
}

TEST(QXModelFace, AFaceAnnouncesItsModelsChangesAsItsOwn)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto first = Node::make("first");
    auto second = Node::make("second");
    auto face = std::make_shared<QXModelFace>(first);
    face->adoptUID("face");
    Recorder observer("o", log);
    face->addChangeObserver(observer);
    first->modelChanged();
    face->setModel(second);
    first->modelChanged();  // No longer presented.
    second->modelChanged();
    EXPECT_EQ(face->model(), second);
    // One entry for the first model's change, one for setModel itself and one for the second
    // model's change.
    EXPECT_EQ(log, (std::vector<std::string>{"o change face", "o change face", "o change face"}));
}
