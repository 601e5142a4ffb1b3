// TNAudioTapModelTests: the kept effects, the smoothing speed, model and effect equality, the node rules and the compatibility flags.
#include "TNAudioTapModel.h"

#include <gtest/gtest.h>

#include "CPAudioNode+TNAudioTap.h"
#include "CPAudioUnitNode.h"
#include "TNAudioUnitPolicy.h"
#include "TNAudioVolumeSmoothing.h"
#include "TNTahoeCompatibilityModeFlags.h"
#include "VLAUDescriptor+TNAudioTap.h"

namespace {

// The default node is made anew on each call, so two calls of effect(true) give unequal effects.
// The three functions are stubs that return null or do nothing, as these tests never put an effect
// into a graph.
TNAudioTapEffect effect(bool enabled, std::shared_ptr<CPAudioNode> node = CPAudioNode::create())
{
    return {std::move(node), enabled, [] { return std::shared_ptr<CPAudioNode>(); }, [](std::shared_ptr<CPAudioNode>) { },
        [](double, uint32_t, bool) { return std::shared_ptr<CPAudioNode>(); }};
}

// The name and the switches are fixed, so models made here differ only in volume, effects and the
// smoothing speed, which is read from the engine at this moment.
TNAudioTapModel model(float volume, std::vector<TNAudioTapEffect> effects = {})
{
    return TNAudioTapModel(volume, false, std::move(effects), "Player", false, false);
}

// Restores the unit policy's lists after a test replaced them.
class UnitPolicyScope {
public:
    UnitPolicyScope()
        : m_dummyOnly(TNAudioUnitPolicy::dummyOnly())
        , m_keepAlive(TNAudioUnitPolicy::keepAlive())
        , m_parameterOnly(TNAudioUnitPolicy::parameterOnly())
    {
    }
    // The policy lists are static and shared by all tests. Restoring them in a destructor also
    // covers a test that leaves early on a failed ASSERT.
    ~UnitPolicyScope()
    {
        TNAudioUnitPolicy::setDummyOnly(m_dummyOnly);
        TNAudioUnitPolicy::setKeepAlive(m_keepAlive);
        TNAudioUnitPolicy::setParameterOnly(m_parameterOnly);
    }

private:
    TNAudioUnitPolicy::Set m_dummyOnly, m_keepAlive, m_parameterOnly;
};

} // namespace

// Each effect has its own node, so the comparisons tell the first from the third and would notice
// a swap. The size is asserted first because the indexing below depends on it.
TEST(TNAudioTapModel, KeepsOnlyTheEnabledEffectsInTheirOrder)
{
    const auto first = effect(true);
    const auto third = effect(true);
    const auto kept = model(1, {first, effect(false), third});
    ASSERT_EQ(kept.effects().size(), 2u);
    EXPECT_EQ(kept.effects()[0], first);
    EXPECT_EQ(kept.effects()[1], third);
}

// A duration below 0.01 is raised to it: 0.001 gives 0.01, while 0.3 passes unchanged. A temporary
// duration counts only for models made inside the block, hence the checks within the lambdas.
TEST(TNAudioTapModel, TakesItsSmoothingSpeedFromTheEngineWhenMade)
{
    const bool smoothing = TNAudioVolumeSmoothing::smoothVolume();
    TNAudioVolumeSmoothing::setSmoothVolume(false);
    EXPECT_FLOAT_EQ(model(1).volumeSmoothingSpeed(), 0.01f) << "smoothing off";
    TNAudioVolumeSmoothing::setSmoothVolume(true);
    EXPECT_FLOAT_EQ(model(1).volumeSmoothingSpeed(), 1.5f) << "the engine's duration";
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(0.001, [] {
        EXPECT_FLOAT_EQ(model(1).volumeSmoothingSpeed(), 0.01f) << "a short temporary duration, raised";
    });
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(0.3, [] { EXPECT_FLOAT_EQ(model(1).volumeSmoothingSpeed(), 0.3f); });
    TNAudioVolumeSmoothing::setSmoothVolume(smoothing);
}

// The limit is tried from both sides: differences of 0.00005 and 0.00009 still count as equal,
// 0.0001 and 0.0002 do not. The fourth row moves downward, so the sign must not matter.
TEST(TNAudioTapModel, EqualityAllowsATenThousandthOfVolumeAndIgnoresTheSmoothingSpeed)
{
    struct Row { const char* name; float a; float b; bool equal; };
    const Row rows[] = {
        {"the same", 0.5f, 0.5f, true},
        {"0.50005", 0.5f, 0.50005f, true},
        {"0.5001", 0.5f, 0.5001f, false},
        {"0.4998", 0.5f, 0.4998f, false},
        {"silence and 0.00009", 0.0f, 0.00009f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model(row.a) == model(row.b), row.equal);
    }
    // The speed has no setter in use here, so the engine's switch is flipped between the two
    // models. Its old value is put back before the checks.
    const bool smoothing = TNAudioVolumeSmoothing::smoothVolume();
    TNAudioVolumeSmoothing::setSmoothVolume(false);
    const auto fast = model(1);
    TNAudioVolumeSmoothing::setSmoothVolume(true);
    const auto slow = model(1);
    TNAudioVolumeSmoothing::setSmoothVolume(smoothing);
    EXPECT_NE(fast.volumeSmoothingSpeed(), slow.volumeSmoothingSpeed());
    EXPECT_EQ(fast, slow);
    // Each line changes a single constructor argument, so a failure points to the one field that
    // equality leaves out.
    EXPECT_NE(model(1), TNAudioTapModel(1, true, {}, "Player", false, false)) << "boost";
    EXPECT_NE(model(1), TNAudioTapModel(1, false, {}, "Other", false, false)) << "name";
    EXPECT_NE(model(1), TNAudioTapModel(1, false, {}, "Player", true, false)) << "bypass";
    EXPECT_NE(model(1), TNAudioTapModel(1, false, {}, "Player", false, true)) << "keep-alive";
}

// Copy construction and copy assignment are separate paths, and both must take the current volume,
// 0.25, instead of the 1 given at creation. 0.25 is exact in binary, so plain equality will do.
TEST(TNAudioTapModel, CopiesCarryTheVolumeSetMeanwhile)
{
    auto original = model(1);
    original.setVolume(0.25f);
    const auto copy = original;
    EXPECT_EQ(copy.volume(), 0.25f);
    auto assigned = model(1);
    assigned = original;
    EXPECT_EQ(assigned.volume(), 0.25f);
}

// The text is compared whole, including the two line breaks at either end. The bypass switch is
// not printed, so two unequal models can have the same description.
TEST(TNAudioTapModel, DescribesItselfLineByLine)
{
    EXPECT_EQ(model(0.5f).description(), "\n\nsourceName: Player\nvolume: 0.5\nboost: false\neffects: []\nkeepAlive: false\n\n");
}

// Equality rests on the node's identity and the enabled switch. The replaced popNode returns a
// node where the stub returned null, and the effects are still equal.
TEST(TNAudioTapEffect, IsEqualForTheSameNodeAndSwitchWhateverItsFunctions)
{
    const auto node = CPAudioNode::create();
    auto one = effect(true, node);
    auto other = effect(true, node);
    other.popNode = [node] { return node; };
    EXPECT_EQ(one, other);
    other.enabled = false;
    EXPECT_NE(one, other);
    EXPECT_NE(effect(true), effect(true)) << "another node";
}

// Enabled is simply the opposite of bypassed, and a plain node has no title. The policy is looked
// up by the unit's uid, so a unit node without a descriptor is in neither list, just like a plain
// node.
TEST(CPAudioNodeTNAudioTap, SwitchesTheNodeThroughItsBypassAndKnowsUnitNodesByTheirPolicy)
{
    UnitPolicyScope restore;
    auto node = CPAudioNode::create();
    setEnabled(*node, false);
    EXPECT_TRUE(node->bypassed());
    EXPECT_FALSE(enabled(*node));
    setEnabled(*node, true);
    EXPECT_TRUE(enabled(*node));
    EXPECT_FALSE(nodeTitle(*node));

    TNAudioUnitPolicy::setDummyOnly({"aufx.dumy.Vndr"});
    TNAudioUnitPolicy::setKeepAlive({"aufx.keep.Vndr"});
    struct Row { const char* name; std::shared_ptr<CPAudioNode> node; bool dummyOnly; bool keepsAlive; };
    const Row rows[] = {
        {"a plain node", CPAudioNode::create(), false, false},
        {"a unit node without a descriptor", CPAudioUnitNode::create(std::nullopt), false, false},
        {"a dummy-only unit", CPAudioUnitNode::create("aufx.dumy.Vndr"), true, false},
        {"a keep-alive unit", CPAudioUnitNode::create("aufx.keep.Vndr"), false, true},
        {"an unlisted unit", CPAudioUnitNode::create("aufx.othr.Vndr"), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dummyGraphOnly(*row.node), row.dummyOnly);
        EXPECT_EQ(keepDummyGraphActive(*row.node), row.keepsAlive);
    }
}

TEST(VLAUDescriptorTNAudioTap, ListsAUnitParameterOnlyByItsUidOrItsVendor)
{
    UnitPolicyScope restore;
    // One set holds both uids and vendor names. The first row matches by uid under an unlisted
    // vendor, the second by vendor with an unlisted uid, so each way has to work alone.
    TNAudioUnitPolicy::setParameterOnly({"aufx.only.Othr", "Listed Vendor"});
    struct Row { const char* name; const char* uid; const char* vendor; bool parameterOnly; };
    const Row rows[] = {
        {"by uid", "aufx.only.Othr", "Other", true},
        {"by vendor", "aufx.eqlz.Lstd", "Listed Vendor", true},
        {"neither", "aufx.eqlz.Nthr", "Another Vendor", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto descriptor = VLAUDescriptor::initWithUid(row.uid, std::string(row.vendor), std::string("Unit"), false, false);
        ASSERT_TRUE(descriptor);
        EXPECT_EQ(parameterOnly(*descriptor), row.parameterOnly);
    }
}

// The flags are bits of one raw value. Naming sampleRateMatching twice still gives 1, and its
// intersection with the raw value 2 is empty because they share no bit.
TEST(TNTahoeCompatibilityModeFlags, BuildsFromListsAndBehavesAsASet)
{
    using Flags = TNTahoeCompatibilityModeFlags;
    EXPECT_TRUE(Flags::of({}).isEmpty());
    EXPECT_EQ(Flags::of({Flags::sampleRateMatching, Flags::sampleRateMatching}).rawValue, 1);
    Flags flags;
    // The result tells whether the set changed: true the first time, false for a flag already
    // present. remove() follows the same rule further down.
    EXPECT_TRUE(flags.insert(Flags::sampleRateMatching));
    EXPECT_FALSE(flags.insert(Flags::sampleRateMatching));
    EXPECT_TRUE(flags.contains(Flags::sampleRateMatching));
    EXPECT_FALSE(flags.isDisjoint(Flags::sampleRateMatching));
    EXPECT_EQ(flags.symmetricDifference(Flags::sampleRateMatching), Flags{});
    EXPECT_EQ(flags.subtracting(Flags::sampleRateMatching), Flags{});
    EXPECT_EQ(Flags{}.unionWith(Flags::sampleRateMatching), flags);
    EXPECT_EQ(flags.intersection(Flags{2}), Flags{});
    EXPECT_TRUE(flags.remove(Flags::sampleRateMatching));
    EXPECT_FALSE(flags.remove(Flags::sampleRateMatching));
    // The set is empty again after the removals, so the result is exactly 6. Bits other than
    // sampleRateMatching are kept as given.
    flags.update(Flags{6});
    EXPECT_EQ(flags.rawValue, 6);
}
