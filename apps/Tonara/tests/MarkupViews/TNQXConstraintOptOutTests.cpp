// TNQXConstraintOptOutTests: the blockers in their order, a flex-placed view taken out of Auto Layout after the
// first pass in a window and put back when something relies on its constraints, and the views left alone.
#include "TNQXConstraintOptOut.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "ModifierRuntimeTesting.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXView.h"

using namespace modifierruntime;
using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::appkit::Window;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

namespace {

// A flex-placed QXView with nothing else against it would be free to leave Auto Layout, as the
// table's first row shows, so this override alone is what yields the "self-placed" blocker.
class SelfPlacedView : public QXView {
public:
    bool vlIsSelfPlaced() const override { return true; }
};

// A toolkit class that measures itself: stated in its table, so the runtime wraps it.
class MeasuringView : public QXView {
public:
    // The string ties the C++ object to the runtime class of the same name declared in SetUp. If
    // the two drift apart, the intrinsicContentSize defined there no longer belongs to this view.
    std::string className() const override { return "QXOptOutTestMeasuringView"; }
};

// A class that answers a size of its own outside the table's defaults.
class SizedView : public QXView {
public:
    // This class and MeasuringView get the same superclass and the same table entry in SetUp and
    // differ in their names, yet the table expects "intrinsic" here and no blocker there.
    std::string className() const override { return "OptOutTestSizedView"; }
};

// Builds "width == 40" without attaching it, so the caller decides whether the view or its parent
// holds it. The class name is a parameter so that a test can pass the constraint off as one the
// platform generated itself.
std::shared_ptr<LayoutConstraint> widthConstraint(const std::shared_ptr<View>& view, const std::string& className = "NSLayoutConstraint")
{
    auto constraint = LayoutConstraint::make(view, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, 40);
    constraint->setClassName(className);
    return constraint;
}

class ConstraintOptOutTest : public ModifierRuntimeTest {
public:
    // The two measuring classes and their size members are set up before the runtime is installed,
    // because installing is what wraps the sizes found in the tables. The QXView placed in the
    // window then serves as the flex parent for the views under test.
    void SetUp() override
    {
        QXDeclareClasses();
        measuring = ClassRegistry::declareClass("QXOptOutTestMeasuringView", "QXView");
        sized = ClassRegistry::declareClass("OptOutTestSizedView", "QXView");
        for (const auto& cls : {measuring, sized})
            MemberTable::define(*cls, "intrinsicContentSize",
                Implementation::make<QXIntrinsicContentSizeMember>([](const View&) { return CGSizeMake(30, 12); }, kQXSizeMemberTypes));
        installQXModifierRuntime();
        window = Window::create(CGRectMake(0, 0, 300, 200));
        parent = std::make_shared<QXView>(CGRectMake(0, 0, 300, 200));
        window->contentView()->addSubview(parent);
    }
    // The two classes are unregistered after the base teardown, since SetUp declares the same
    // names again for the next test.
    void TearDown() override
    {
        ModifierRuntimeTest::TearDown();
        ClassRegistry::unregisterClass("QXOptOutTestMeasuringView");
        ClassRegistry::unregisterClass("OptOutTestSizedView");
    }
    std::shared_ptr<platform::runtime::RuntimeClass> measuring;
    std::shared_ptr<platform::runtime::RuntimeClass> sized;
    std::shared_ptr<Window> window;
    std::shared_ptr<QXView> parent;
};

} // namespace

// Each row builds one view and states the first blocker expected, or nullopt when the view may
// leave Auto Layout. Rows to which two reasons apply pin down the order of the checks.
TEST_F(ConstraintOptOutTest, TheFirstReasonToKeepAutoLayoutIsFoundInOrder)
{
    struct Row {
        const char* name;
        std::function<std::shared_ptr<View>(ConstraintOptOutTest&)> build;
        std::optional<std::string> blocker;
    };
    const Row rows[] = {
        {"a flex-placed view", [](auto& t) { auto v = std::make_shared<QXView>(); t.parent->addSubview(v); return v; }, std::nullopt},
        {"a mask, even outside a flex parent", [](auto&) {
             // This view has no superview either, which by itself gives "parent not flex" in the
             // next row. Getting "mask" here shows that the mask is checked before the parent.
             auto v = std::make_shared<QXView>();
             v->setAutoresizingMask(platform::appkit::kViewWidthSizable);
             return v; }, "mask"},
        {"no superview", [](auto&) { return std::make_shared<QXView>(); }, "parent not flex"},
        {"a plain parent", [](auto& t) {
             // The parent is in the window but is a plain View, so being in a window does not make
             // up for a parent that is not flex.
             auto plain = View::create();
             t.window->contentView()->addSubview(plain);
             auto v = std::make_shared<QXView>();
             plain->addSubview(v);
             return v; }, "parent not flex"},
        {"a plain view", [](auto& t) { auto v = View::create(); t.parent->addSubview(v); return v; }, "not flex"},
        {"self-placed", [](auto& t) { auto v = std::make_shared<SelfPlacedView>(); t.parent->addSubview(v); return v; }, "self-placed"},
        {"an own constraint", [](auto& t) {
             auto v = std::make_shared<QXView>();
             t.parent->addSubview(v);
             v->addConstraint(widthConstraint(v));
             return v; }, "own constraints"},
        {"only the platform's constraints", [](auto& t) {
             auto v = std::make_shared<QXView>();
             t.parent->addSubview(v);
             // The same width constraint as in the row above, but under the class names of
             // constraints the platform makes for itself. Those do not count as the view's own, so
             // nothing blocks.
             v->addConstraint(widthConstraint(v, "NSAutoresizingMaskLayoutConstraint"));
             v->addConstraint(widthConstraint(v, "NSContentSizeLayoutConstraint"));
             return v; }, std::nullopt},
        {"a resizing subview", [](auto& t) {
             auto v = std::make_shared<QXView>();
             t.parent->addSubview(v);
             auto child = View::create();
             child->setAutoresizingMask(platform::appkit::kViewHeightSizable);
             v->addSubview(child);
             return v; }, "resizing subview"},
        {"a parent's constraint on it", [](auto& t) {
             auto v = std::make_shared<QXView>();
             t.parent->addSubview(v);
             // The constraint is about the view but held by the parent, so looking through the
             // view's own list would not find it.
             t.parent->addConstraint(widthConstraint(v));
             return v; }, "parent constraints"},
        {"a toolkit class measuring itself", [](auto& t) { auto v = std::make_shared<MeasuringView>(); t.parent->addSubview(v); return v; }, std::nullopt},
        {"another class measuring itself", [](auto& t) { auto v = std::make_shared<SizedView>(); t.parent->addSubview(v); return v; }, "intrinsic"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one parent, so leftovers are removed first. Without this, a constraint
        // added to the parent by one row could turn a later row's answer into "parent
        // constraints".
        parent->setSubviews({});
        // The loop runs over a copy because removeConstraint changes the list being read.
        for (const auto& constraint : std::vector(parent->constraints()))
            parent->removeConstraint(constraint);
        auto view = row.build(*this);
        EXPECT_EQ(flexConstraintBlocker(*view), row.blocker);
    }
}

// Follows one view through out, in, out and in again. A change of constraints or children is
// followed by a window pass before the state is checked, since the pass is what re-examines the
// view.
TEST_F(ConstraintOptOutTest, AFlexPlacedViewLeavesAutoLayoutAtItsFirstPassInAWindowAndComesBackWhenSomethingReliesOnIt)
{
    auto view = std::make_shared<MeasuringView>();
    parent->addSubview(view);
    // Before any pass the size from the class table comes through, which gives the later "no
    // intrinsic size" check something to differ from.
    EXPECT_EQ(view->intrinsicContentSize().width, 30);
    window->updateConstraintsIfNeeded();
    EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(isConstraintFree(*view));
    EXPECT_EQ(view->intrinsicContentSize().width, platform::appkit::kViewNoIntrinsicMetric) << "no intrinsic size while out";

    view->addConstraint(widthConstraint(view));
    window->updateConstraintsIfNeeded();
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints()) << "an own constraint brings it back";
    EXPECT_EQ(view->intrinsicContentSize().width, 30);
    // Takes away the constraint added above, the one reason the view was put back, so the next
    // pass can take it out again.
    view->removeConstraint(view->constraints().front());
    window->updateConstraintsIfNeeded();
    EXPECT_TRUE(isConstraintFree(*view)) << "and out again";

    auto child = View::create();
    child->setAutoresizingMask(platform::appkit::kViewWidthSizable);
    view->addSubview(child);
    window->updateConstraintsIfNeeded();
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints()) << "a child resizing by its mask needs its parent's constraints";
    EXPECT_FALSE(isConstraintFree(*view));
}

// The child's mask is itself the first blocker in the order, so the child's own check ends there.
// The parent must still be put back, because the child is resized through the parent's
// constraints.
TEST_F(ConstraintOptOutTest, AParentIsPutBackForAChildWithAMaskWhoseOwnChecksRunFirst)
{
    auto view = std::make_shared<QXView>();
    parent->addSubview(view);
    window->updateConstraintsIfNeeded();
    // An assertion rather than an expectation: if the parent had not left Auto Layout, the checks
    // at the end would hold without anything having been put back.
    ASSERT_TRUE(isConstraintFree(*view));
    auto child = std::make_shared<QXView>();
    child->setAutoresizingMask(platform::appkit::kViewWidthSizable);
    view->addSubview(child);
    // The child's pass alone, as when only it is marked for constraints.
    View::updateConstraintsHook()(*child);
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(isConstraintFree(*view));
}

TEST_F(ConstraintOptOutTest, ViewsSwitchedOffByTheirOwnCodeOutsideAWindowOrBeforeTheRuntimeAreLeftAlone)
{
    auto own = std::make_shared<QXView>();
    // Switched off before the view joins the parent, so the opt-out finds it off already and must
    // not take it for one of its own.
    own->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(own);
    // A mask would bring back a view that the opt-out had taken out. Here it must change nothing.
    own->setAutoresizingMask(platform::appkit::kViewWidthSizable);
    window->updateConstraintsIfNeeded();
    EXPECT_FALSE(own->translatesAutoresizingMaskIntoConstraints()) << "switched off by its own code, never on again";

    auto outside = std::make_shared<QXView>();
    auto detached = std::make_shared<QXView>();
    detached->addSubview(outside);
    // With no window there is no pass to run, so the hook is called directly. The parent is a
    // QXView, which leaves the missing window as the reason to stay in.
    View::updateConstraintsHook()(*outside);
    EXPECT_TRUE(outside->translatesAutoresizingMaskIntoConstraints()) << "outside a window";

    resetModifierRuntimeForTesting();
    auto early = std::make_shared<QXView>();
    parent->addSubview(early);
    // This view has a flex parent inside a window and no blocker, like the first row of the table,
    // so the reset runtime is what keeps it in Auto Layout.
    optOutOfConstraintsIfFree(*early);
    EXPECT_TRUE(early->translatesAutoresizingMaskIntoConstraints()) << "before the runtime is installed";
}
