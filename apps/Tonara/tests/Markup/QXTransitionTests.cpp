// QXTransitionTests: the transition values: push and its opposite edges, combining, the reduced effect, and the
// modifier's keys.
#include "QXTransition.h"

#include <gtest/gtest.h>

#include "QXMarkupModifierRuntime.h"
#include "QXMarkupNode.h"

using Effect = QXTransition::Effect;

TEST(QXTransition, PushMovesInFromItsEdgeAndOutTowardsTheOpposite)
{
    // All four edges stand here with the one across from them, so a lookup that swapped just one
    // axis, or confused leading with top, fails on its own row.
    const std::pair<QXEdge, QXEdge> rows[] = {
        {QXEdge::top, QXEdge::bottom},
        {QXEdge::leading, QXEdge::trailing},
        {QXEdge::bottom, QXEdge::top},
        {QXEdge::trailing, QXEdge::leading},
    };
    for (auto [edge, opposite] : rows) {
        SCOPED_TRACE(int(edge));
        const auto push = QXTransition::push(edge);
        // The initialiser order is fade, edges, offset, scale. A push therefore fades as well as
        // moves, and it leaves the offset at zero and the scale at 1.
        EXPECT_EQ(push.insertion, (Effect {true, {edge}, CGSizeZero, 1}));
        EXPECT_EQ(push.removal, (Effect {true, {opposite}, CGSizeZero, 1}));
        EXPECT_FALSE(push.customAnimation);
    }
    EXPECT_TRUE(QXTransition::identity().insertion.isIdentity());
    EXPECT_TRUE(QXTransition::identity().removal.isIdentity());
    EXPECT_EQ(QXTransition::opacity().insertion, (Effect {true, {}, CGSizeZero, 1}));
}

TEST(QXTransition, CombiningOrsFadesAppendsEdgesAddsOffsetsAndMultipliesScales)
{
    QXTransition a = QXTransition::push(QXEdge::leading);
    a.insertion.offset = CGSizeMake(2, 3);
    a.insertion.scale = 0.5;
    QXTransition b;
    b.insertion = Effect {false, {QXEdge::top}, CGSizeMake(10, -1), 0.8};
    b.customAnimation = QXAnimation {0.5, 0.7};

    // Worked through: true or false gives true; the receiver's edge comes before the argument's;
    // (2, 3) plus (10, -1) is (12, 2); 0.5 times 0.8 is 0.4, and halving a double is exact.
    const auto combined = a.combined(b);
    EXPECT_EQ(combined.insertion, (Effect {true, {QXEdge::leading, QXEdge::top}, CGSizeMake(12, 2), 0.4}));
    // b never set a removal, so its default one must leave the receiver's untouched.
    EXPECT_EQ(combined.removal, a.removal);
    EXPECT_EQ(combined.customAnimation, b.customAnimation) << "the other's, the receiver having none";

    a.customAnimation = QXAnimation {0.2, 0.9};
    EXPECT_EQ(a.combined(b).customAnimation, a.customAnimation) << "the receiver's first";
    // With no custom animation set, animation() falls back to this default.
    EXPECT_EQ(QXTransition::identity().animation(), (QXAnimation {0.3, 1.0}));
}

TEST(QXTransition, ReducedForMotionTurnsMovingAndScalingIntoAFade)
{
    struct Row {
        const char* name;
        Effect effect;
        bool reduce;
        Effect expected;
    };
    const Effect fade {true, {}, CGSizeZero, 1};
    // The edge and offset rows start without a fade, so the reduction has to add one, while the
    // identity row must not gain one. The last row sets every kind of motion, to show that nothing
    // is altered when the setting is off.
    const Row rows[] = {
        {"edges", Effect {false, {QXEdge::bottom}, CGSizeZero, 1}, true, fade},
        {"offset", Effect {false, {}, CGSizeMake(0, 4), 1}, true, fade},
        {"scale", Effect {true, {}, CGSizeZero, 0.9}, true, fade},
        {"fade alone", fade, true, fade},
        {"identity", Effect {}, true, Effect {}},
        {"setting off", Effect {false, {QXEdge::bottom}, CGSizeMake(1, 1), 2}, false,
            Effect {false, {QXEdge::bottom}, CGSizeMake(1, 1), 2}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.effect.reducedForMotion(row.reduce), row.expected) << row.name;
}

TEST(QXTransition, TheModifierBoxesTheTransitionOnALayerBackedNode)
{
    // Installation happens once per process, so state left by an earlier test would keep the
    // counter at zero.
    resetMarkupRuntimeInstallsForTesting();
    resetTransitionSwizzlesForTesting();
    // Static so that the captureless lambda can reach it, and zeroed again below because a static
    // keeps its count when the test is repeated.
    static int installs = 0;
    installs = 0;
    setTransitionSwizzlesInstaller([] { ++installs; });
    const auto node = QXMarkupNode {}.transition(QXTransition::push(QXEdge::bottom));
    // The result is dropped on purpose: the call must not reach the installer a second time, nor
    // change the node it is called on, which still holds the push below.
    node.transition(QXTransition::opacity());
    EXPECT_EQ(installs, 1) << "once per process";
    EXPECT_TRUE(markupModifierRuntimeInstalled());

    const auto* boxed = node.attributes.find("qxTransition");
    ASSERT_TRUE(boxed);
    auto box = std::dynamic_pointer_cast<QXMarkupTransitionBox>(boxed->object());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->transition(), QXTransition::push(QXEdge::bottom));
    ASSERT_TRUE(node.attributes.find("qxWantsLayer"));
    EXPECT_EQ(node.attributes.find("qxWantsLayer")->boolValue(), true);
    setTransitionSwizzlesInstaller(nullptr);
    resetTransitionSwizzlesForTesting();
    resetMarkupRuntimeInstallsForTesting();
}
