// MemberTableTests: members defined or inherited, answered along the chain, added, exchanged, and classes made at run time.
#include "platform/ObjectRuntime/MemberTable.h"

#include <gtest/gtest.h>

using namespace platform::runtime;

namespace {

using Describe = std::string(int);

ImplementationPtr describing(std::string text, std::string types = "@@:i")
{
    return Implementation::make<Describe>([text](int n) { return text + std::to_string(n); }, std::move(types));
}

// A chain Base ← Middle ← Leaf, not registered, so that each test has its own.
struct Chain {
    std::shared_ptr<RuntimeClass> base = std::make_shared<RuntimeClass>("Base");
    std::shared_ptr<RuntimeClass> middle = std::make_shared<RuntimeClass>("Middle", base);
    std::shared_ptr<RuntimeClass> leaf = std::make_shared<RuntimeClass>("Leaf", middle);
};

} // namespace

TEST(MemberTable, AClassAnswersWithItsOwnMemberElseTheNearestInherited)
{
    Chain chain;
    auto baseDraw = describing("base ");
    auto middleDraw = describing("middle ");
    MemberTable::define(*chain.base, "drawRect:", baseDraw);
    MemberTable::define(*chain.base, "display", describing("display "));
    MemberTable::define(*chain.middle, "drawRect:", middleDraw);

    struct Row { const char* name; std::shared_ptr<RuntimeClass> cls; const char* selector; bool defines; ImplementationPtr answers; };
    const Row rows[] = {
        {"the base's own", chain.base, "drawRect:", true, baseDraw},
        {"an override is the class's own", chain.middle, "drawRect:", true, middleDraw},
        {"inherited from the nearest definer", chain.leaf, "drawRect:", false, middleDraw},
        {"inherited from the root", chain.leaf, "display", false, MemberTable::implementation(*chain.base, "display")},
        {"defined nowhere", chain.leaf, "updateLayer", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MemberTable::defines(*row.cls, row.selector), row.defines);
        EXPECT_EQ(MemberTable::implementation(*row.cls, row.selector), row.answers) << "the same object, not a copy";
        EXPECT_EQ(MemberTable::instancesRespond(*row.cls, row.selector), row.answers != nullptr);
    }
    EXPECT_EQ(MemberTable::function<Describe>(*chain.leaf, "drawRect:")(3), "middle 3");
    EXPECT_FALSE(MemberTable::function<Describe>(*chain.leaf, "updateLayer"));
    EXPECT_EQ(MemberTable::ownSelectors(*chain.base), (std::vector<std::string>{"drawRect:", "display"}));
}

TEST(MemberTable, AddingTakesOnlyWhereTheClassDoesNotDefineTheMemberItself)
{
    Chain chain;
    auto inherited = describing("base ");
    MemberTable::define(*chain.base, "updateLayer", inherited);
    auto added = describing("added ");
    EXPECT_TRUE(MemberTable::add(*chain.middle, "updateLayer", added)) << "over an inherited member";
    EXPECT_TRUE(MemberTable::defines(*chain.middle, "updateLayer"));
    EXPECT_EQ(MemberTable::implementation(*chain.leaf, "updateLayer"), added) << "subclasses answer with the added one";
    EXPECT_EQ(MemberTable::implementation(*chain.base, "updateLayer"), inherited) << "the superclass keeps its own";

    EXPECT_FALSE(MemberTable::add(*chain.middle, "updateLayer", describing("again ")));
    EXPECT_EQ(MemberTable::implementation(*chain.middle, "updateLayer"), added);
    EXPECT_EQ(added->typeEncoding(), "@@:i");
}

TEST(MemberTable, ExchangingSwapsTwoOwnMembersOrChangesNothing)
{
    Chain chain;
    auto setHidden = describing("setHidden ");
    auto restyle = describing("restyle ");
    MemberTable::define(*chain.base, "setHidden:", setHidden);
    MemberTable::define(*chain.middle, "tn_restyle_setHidden:", restyle);

    EXPECT_TRUE(MemberTable::exchange(*chain.base, "setHidden:", *chain.middle, "tn_restyle_setHidden:"));
    EXPECT_EQ(MemberTable::implementation(*chain.leaf, "setHidden:"), restyle);
    EXPECT_EQ(MemberTable::implementation(*chain.middle, "tn_restyle_setHidden:"), setHidden)
        << "the replacement's own selector reaches the replaced implementation";

    EXPECT_FALSE(MemberTable::exchange(*chain.leaf, "setHidden:", *chain.middle, "tn_restyle_setHidden:"))
        << "an inherited member is not the class's to exchange";
    EXPECT_FALSE(MemberTable::exchange(*chain.base, "setHidden:", *chain.base, "missing"));
    EXPECT_EQ(MemberTable::implementation(*chain.base, "setHidden:"), restyle) << "a refused exchange changed nothing";
}

TEST(MemberTable, ARunTimeSubclassCallsWhatItInheritsAndIsFoundOnceRegistered)
{
    auto layer = std::make_shared<RuntimeClass>("MemberTableTestsLayer");
    MemberTable::define(*layer, "display", describing("own "));
    const std::string name = "MemberTableTestsLayer_Sub";
    ASSERT_EQ(ClassRegistry::lookUpClass(name), nullptr);

    MemberTable::setClassPairAllocationFails(true);
    EXPECT_EQ(MemberTable::allocateClassPair(layer, name), nullptr) << "making classes made to fail";
    MemberTable::setClassPairAllocationFails(false);

    auto sub = MemberTable::allocateClassPair(layer, name);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->runtimeSuperclass(), layer);
    EXPECT_TRUE(MemberTable::ownSelectors(*sub).empty());
    EXPECT_EQ(ClassRegistry::lookUpClass(name), nullptr) << "not found before it is registered";
    auto inherited = MemberTable::function<Describe>(*layer, "display");
    MemberTable::add(*sub, "display", Implementation::make<Describe>([inherited](int n) { return "filtered " + inherited(n); }));
    MemberTable::registerClassPair(sub);

    EXPECT_EQ(ClassRegistry::lookUpClass(name), sub);
    EXPECT_TRUE(sub->isSubclassOfClass(*layer));
    EXPECT_EQ(MemberTable::function<Describe>(*sub, "display")(1), "filtered own 1");
    EXPECT_EQ(MemberTable::allocateClassPair(layer, name), nullptr) << "the name is taken";
    ClassRegistry::unregisterClass(name);
}

TEST(MemberTableDeathTest, CallingAMemberWithAnotherSignatureStops)
{
    RuntimeClass cls("Typed");
    MemberTable::define(cls, "display", describing("x"));
    EXPECT_DEATH((void)MemberTable::function<void()>(cls, "display"), "another signature");
}
