// VLAUViewTreeTests: whether an editor's constraints let it be resized along each axis, the attributes of each
// orientation, the mixed walk over views and layers, the remote views found in a tree and the platform remote view's
// repair, and the scroll views around editors.
#include "VLAUScrollers.h"
#include "VLAUViewTree.h"

#include "VLAURemoteView.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/SystemRemoteView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Layer.h"

#include <gtest/gtest.h>

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::quartz::Layer;

namespace {

// With no second item the constant alone sets the size. The constraint is returned unattached, and
// the caller chooses the view that holds it, which is what several tests here turn on.
std::shared_ptr<LayoutConstraint> fixedSize(const std::shared_ptr<View>& view, LayoutAttribute attribute, CGFloat size,
    float priority)
{
    auto constraint = LayoutConstraint::make(view, attribute, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, size);
    constraint->setPriority(priority);
    return constraint;
}

// Pins `inner` to the four edges of `outer` with required constraints that `outer` holds.
void pinToEdges(const std::shared_ptr<View>& outer, const std::shared_ptr<View>& inner)
{
    // Leading and trailing lie along the horizontal axis, top and bottom along the vertical one,
    // so a view that holds these four counts as constrained on both.
    for (auto attribute : {LayoutAttribute::Leading, LayoutAttribute::Trailing, LayoutAttribute::Top, LayoutAttribute::Bottom})
        outer->addConstraint(LayoutConstraint::make(inner, attribute, LayoutRelation::Equal, outer, attribute, 1, 0));
}

} // namespace

// In these rows an axis is fixed in two ways: the editor holds a required size for itself, or it
// holds some constraint along that axis and its hugging or compression resistance there is
// required (1000). Required hugging without a constraint that counts fixes nothing.
TEST(EditorResizability, AnEditorsOwnConstraintsDecideWhetherEachAxisResizes)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<View>& editor)> build;
        // Expected answers to whether the editor can be resized along each axis.
        bool horizontal;
        bool vertical;
        // Expected answers to whether the editor holds constraints that count along each axis. An
        // axis can be constrained and still resize, as with a width at 999.
        bool constrainedHorizontally;
        bool constrainedVertically;
    };
    const std::vector<Case> cases {
        {"no constraints at all", [](const auto&) {}, true, true, false, false},
        {"a required width of 300",
            [](const auto& editor) { editor->addConstraint(fixedSize(editor, LayoutAttribute::Width, 300, 1000)); },
            false, true, true, false},
        {"the same width at 999",
            [](const auto& editor) { editor->addConstraint(fixedSize(editor, LayoutAttribute::Width, 300, 999)); },
            true, true, true, false},
        {"a width at 999 with required horizontal hugging",
            [](const auto& editor) {
                editor->addConstraint(fixedSize(editor, LayoutAttribute::Width, 300, 999));
                // The last argument picks the axis: false is horizontal, true is vertical. The row
                // above has the same width at 999 and still resizes, so the required hugging is
                // what fixes the axis here.
                editor->setContentHuggingPriority(1000, false);
            },
            false, true, true, false},
        {"a required height of 200",
            [](const auto& editor) { editor->addConstraint(fixedSize(editor, LayoutAttribute::Height, 200, 1000)); },
            true, false, false, true},
        {"a subview pinned to the four edges, hugging and resistance 750",
            [](const auto& editor) {
                auto content = View::create();
                editor->addSubview(content);
                pinToEdges(editor, content);
                // 750 on both axes is below required, so the edges make the editor constrained but
                // leave it free to resize.
                editor->setContentHuggingPriority(750, false);
                editor->setContentHuggingPriority(750, true);
            },
            true, true, true, true},
        {"pinned, with required horizontal hugging",
            [](const auto& editor) {
                auto content = View::create();
                editor->addSubview(content);
                pinToEdges(editor, content);
                editor->setContentHuggingPriority(1000, false);
            },
            false, true, true, true},
        {"pinned, with required vertical compression resistance",
            [](const auto& editor) {
                auto content = View::create();
                editor->addSubview(content);
                pinToEdges(editor, content);
                // Required resistance fixes an axis just as required hugging does, and only its
                // own: the horizontal answer stays true although that axis is pinned as well.
                editor->setContentCompressionResistancePriority(1000, true);
            },
            true, false, true, true},
        {"a fixed width held by a subview for itself only",
            [](const auto& editor) {
                auto content = View::create();
                editor->addSubview(content);
                // The subview both holds this constraint and is its only item, so it says nothing
                // about the editor's size. The editor's required hugging is there to expose a
                // mistake: if the constraint counted, the horizontal answer would turn false.
                content->addConstraint(fixedSize(content, LayoutAttribute::Width, 300, 1000));
                editor->setContentHuggingPriority(1000, false);
            },
            true, true, false, false},
        {"a fixed width made from an autoresizing mask",
            [](const auto& editor) {
                auto mask = fixedSize(editor, LayoutAttribute::Width, 300, 1000);
                // The class name is the only thing that sets this apart from an ordinary required
                // width, which would fix the axis. Under this name it counts neither as fixing nor
                // as constraining.
                mask->setClassName("NSAutoresizingMaskLayoutConstraint");
                editor->addConstraint(mask);
                editor->setContentHuggingPriority(1000, false);
            },
            true, true, false, false},
        {"a baseline constraint is along neither axis",
            [](const auto& editor) {
                auto content = View::create();
                editor->addSubview(content);
                editor->addConstraint(LayoutConstraint::make(content, LayoutAttribute::Baseline, LayoutRelation::Equal,
                    editor, LayoutAttribute::Baseline, 1, 0));
                // Hugging is required on both axes, so if the baseline were taken for either one,
                // that axis would come out as not resizable.
                editor->setContentHuggingPriority(1000, false);
                editor->setContentHuggingPriority(1000, true);
            },
            true, true, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto superview = View::create(CGRectMake(0, 0, 800, 600));
        auto editor = View::create(CGRectMake(0, 0, 300, 200));
        superview->addSubview(editor);
        row.build(editor);
        EXPECT_EQ(VLAUHasResizableConstraintsForOrientation(*editor, VLAULayoutOrientation::Horizontal), row.horizontal);
        EXPECT_EQ(VLAUHasResizableConstraintsForOrientation(*editor, VLAULayoutOrientation::Vertical), row.vertical);
        // The general question is true only when both axes resize. A required width of 300 gives
        // false and true, so false overall.
        EXPECT_EQ(VLAUHasResizableConstraints(*editor), row.horizontal && row.vertical);
        EXPECT_EQ(VLAUHasLayoutConstraintsForOrientation(*editor, VLAULayoutOrientation::Horizontal),
            row.constrainedHorizontally);
        EXPECT_EQ(VLAUHasLayoutConstraintsForOrientation(*editor, VLAULayoutOrientation::Vertical), row.constrainedVertically);
    }
}

// These are the same required sizes that fix an axis in the table above when the editor holds
// them. Held by the superview they change nothing, so the holder matters and not only the view a
// constraint is about.
TEST(EditorResizability, ConstraintsTheSuperviewHoldsAreNotLookedAt)
{
    platform::testing::World world;
    auto superview = View::create(CGRectMake(0, 0, 800, 600));
    auto editor = View::create(CGRectMake(0, 0, 300, 200));
    superview->addSubview(editor);
    superview->addConstraint(fixedSize(editor, LayoutAttribute::Width, 300, 1000));
    superview->addConstraint(fixedSize(editor, LayoutAttribute::Height, 200, 1000));
    EXPECT_TRUE(VLAUHasResizableConstraints(*editor));
    EXPECT_FALSE(VLAUHasLayoutConstraintsForOrientation(*editor, VLAULayoutOrientation::Horizontal));
}

TEST(EditorResizability, TheConstraintsOfATreeComeInSubviewOrderAfterTheViewsOwn)
{
    platform::testing::World world;
    auto root = View::create();
    auto first = View::create();
    auto nested = View::create();
    auto second = View::create();
    root->addSubview(first);
    first->addSubview(nested);
    root->addSubview(second);
    auto own = fixedSize(root, LayoutAttribute::Width, 1, 1000);
    auto ofFirst = fixedSize(first, LayoutAttribute::Width, 2, 1000);
    auto ofNested = fixedSize(nested, LayoutAttribute::Width, 3, 1000);
    auto ofSecond = fixedSize(second, LayoutAttribute::Width, 4, 1000);
    // Attached in the reverse of the expected order, from the last view to the root, so the result
    // can only follow the tree and not the order of adding. The nested view comes before the
    // second subview because each branch is finished first.
    second->addConstraint(ofSecond);
    nested->addConstraint(ofNested);
    first->addConstraint(ofFirst);
    root->addConstraint(own);
    EXPECT_EQ(VLAUConstraintsInViewTree(*root), (std::vector {own, ofFirst, ofNested, ofSecond}));
}

// No attribute in the table belongs to both orientations, and the baseline belongs to neither,
// which is why a baseline constraint leaves both axes free in the resizability table.
TEST(EditorResizability, EachOrientationHasItsOwnAttributes)
{
    struct Case {
        LayoutAttribute attribute;
        bool horizontal;
        bool vertical;
    };
    const std::vector<Case> cases {
        {LayoutAttribute::Left, true, false}, {LayoutAttribute::Right, true, false},
        {LayoutAttribute::Leading, true, false}, {LayoutAttribute::Trailing, true, false},
        {LayoutAttribute::Width, true, false}, {LayoutAttribute::CenterX, true, false},
        {LayoutAttribute::Top, false, true}, {LayoutAttribute::Bottom, false, true},
        {LayoutAttribute::Height, false, true}, {LayoutAttribute::CenterY, false, true},
        {LayoutAttribute::Baseline, false, false}, {LayoutAttribute::NotAnAttribute, false, false},
    };
    for (const Case& row : cases) {
        // Traced as a number so that a failure tells which attribute's row it came from.
        SCOPED_TRACE(int(row.attribute));
        EXPECT_EQ(VLAULayoutAttributeMatchesOrientation(row.attribute, VLAULayoutOrientation::Horizontal), row.horizontal);
        EXPECT_EQ(VLAULayoutAttributeMatchesOrientation(row.attribute, VLAULayoutOrientation::Vertical), row.vertical);
    }
}

namespace {

// Reports the class name of the layers that back views. The walk is expected to leave such a layer
// out while still visiting what lies below it.
class BackingLayer : public Layer {
public:
    BackingLayer() : Layer(PassKey {}) { }
    std::string className() const override { return "_NSViewBackingLayer"; }
};

std::shared_ptr<Layer> namedLayer(const std::string& name)
{
    auto layer = Layer::create();
    layer->setName(name);
    return layer;
}

// Turns a visited object into a label that the expected lists can spell out. An object without a
// view must have a layer, since it is read unchecked. An unnamed layer shows its class name, so a
// backing layer visited by mistake would appear in the list.
std::string nameOf(const VLAUTreeObject& object)
{
    if (object.view)
        return "view:" + object.view->className();
    return "layer:" + (object.layer->name().empty() ? object.layer->className() : object.layer->name());
}

// The class name serves as the label that nameOf prints for a view.
class NamedView : public View {
public:
    explicit NamedView(std::string name) : View(CGRectZero), m_name(std::move(name)) { }
    std::string className() const override { return m_name; }

private:
    std::string m_name;
};

} // namespace

TEST(EditorViewTree, TheWalkIsPreOrderAndSkipsOnlyTheLayersThatBackAView)
{
    platform::testing::World world;
    auto root = std::make_shared<NamedView>("root");
    auto backing = std::make_shared<BackingLayer>();
    auto drawn = namedLayer("drawn");
    auto deep = namedLayer("deep");
    // The two drawn layers hang below the backing layer, so skipping that layer must not cut off
    // its sublayers.
    drawn->addSublayer(deep);
    backing->addSublayer(drawn);
    root->setLayer(backing);
    auto child = std::make_shared<NamedView>("child");
    auto grandchild = std::make_shared<NamedView>("grandchild");
    child->addSubview(grandchild);
    // This is a plain layer and not a backing one, so it is listed although it belongs to a view.
    child->setLayer(namedLayer("child's"));
    root->addSubview(child);
    root->addSubview(std::make_shared<NamedView>("second"));

    std::vector<std::string> seen;
    // The expected order for each view is the view itself, then its layers, then its subviews.
    // That is why the child's layer comes before the grandchild.
    VLAUTraverseLayers(*root, [&](const VLAUTreeObject& object) { seen.push_back(nameOf(object)); });
    EXPECT_EQ(seen, (std::vector<std::string> {"view:root", "layer:drawn", "layer:deep", "view:child", "layer:child's",
                        "view:grandchild", "view:second"}));

    seen.clear();
    // The starting layer is skipped by the same rule as inside a tree, so the list begins with its
    // first sublayer.
    VLAUTraverseLayers(*backing, [&](const VLAUTreeObject& object) { seen.push_back(nameOf(object)); });
    EXPECT_EQ(seen, (std::vector<std::string> {"layer:drawn", "layer:deep"})) << "a walk may start at a layer";
}

TEST(EditorViewTree, OurRemoteViewIsFoundDepthFirstAndAPlainTreeHasNone)
{
    platform::testing::World world;
    auto root = View::create();
    auto left = View::create();
    auto deep = VLAURemoteView::create(CGRectMake(0, 0, 10, 10));
    auto later = VLAURemoteView::create(CGRectMake(0, 0, 10, 10));
    root->addSubview(left);
    // Asked while the tree holds only plain views; a null root is accepted too and gives null.
    EXPECT_EQ(VLAURemoteViewWithin(root), nullptr);
    EXPECT_EQ(VLAURemoteViewWithin(nullptr), nullptr);
    left->addSubview(View::create());
    // This puts one remote view three levels below the root, while the other becomes a direct
    // subview of the root. A search level by level would return the shallower one, so the result
    // tells the two orders apart.
    left->subviews().front()->addSubview(deep);
    root->addSubview(later);
    EXPECT_EQ(VLAURemoteViewWithin(root), deep) << "the first subview's tree is searched to its end first";
    EXPECT_EQ(VLAURemoteViewWithin(later), later) << "the view itself";
}

namespace {

// The platform remote view class is registered for the length of a test.
class RegisteredSystemRemoteView {
public:
    RegisteredSystemRemoteView()
    {
        platform::runtime::ClassRegistry::registerClass(
            std::make_shared<platform::runtime::RuntimeClass>(platform::appkit::kSystemRemoteViewClassName));
    }
    // The registry is shared by the whole process, so the class has to be removed again or it
    // would change the outcome of tests that expect it to be absent. Doing so in the destructor
    // covers a test that returns early as well.
    ~RegisteredSystemRemoteView()
    {
        platform::runtime::ClassRegistry::unregisterClass(platform::appkit::kSystemRemoteViewClassName);
    }
};

// Has a class name of its own, so comparing names alone would miss it; it has to be recognised by
// what it derives from.
class ExtensionEditorView : public platform::appkit::SystemRemoteView {
public:
    ExtensionEditorView() : SystemRemoteView(CGRectMake(0, 0, 100, 100)) { }
    std::string className() const override { return "ExtensionEditorView"; }
};

} // namespace

TEST(EditorViewTree, ThePlatformRemoteViewIsKnownOnlyWhileThePlatformHasItsClass)
{
    platform::testing::World world;
    // Created before the class is registered and asked about both before and after, so the answer
    // follows the registry at the time of the call and not the object's history.
    auto remote = platform::appkit::SystemRemoteView::create();
    ExtensionEditorView derived;
    EXPECT_FALSE(VLAUIsRemoteView(*remote)) << "no such class on this system";
    {
        // Registered for this inner block only; the class is gone again at its closing brace.
        RegisteredSystemRemoteView registered;
        EXPECT_TRUE(VLAUIsRemoteView(*remote));
        EXPECT_TRUE(VLAUIsRemoteView(derived)) << "a class derived from it counts";
        EXPECT_FALSE(VLAUIsRemoteView(*View::create()));
        EXPECT_FALSE(VLAUIsRemoteView(*VLAURemoteView::create(CGRectZero))) << "ours is not the platform's";
    }
}

TEST(EditorViewTree, RepairingAPlatformRemoteViewClipsItsLayersAndRaisesItOverItsSiblingsButNotOverTheScrollers)
{
    platform::testing::World world;
    // Must be alive when the repair runs, since without the registered class the repair does
    // nothing, as the next test shows.
    RegisteredSystemRemoteView registered;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 300), platform::appkit::WindowStyleMask(0));
    auto container = View::create(CGRectMake(0, 0, 400, 300));
    container->setLayer(Layer::create());
    window->contentView()->addSubview(container);
    auto editor = View::create(CGRectMake(0, 0, 300, 200));
    container->addSubview(editor);
    auto remote = platform::appkit::SystemRemoteView::create(CGRectMake(0, 0, 300, 200));
    remote->setLayer(Layer::create());
    auto sublayer = Layer::create();
    remote->layer()->addSublayer(sublayer);
    editor->addSubview(remote);
    editor->setLayer(Layer::create());
    // The layers are linked in parallel with the views. The editor, the sibling and the scroller
    // end up as sublayers of the same layer, which is what makes their z positions comparable
    // below.
    container->layer()->addSublayer(editor->layer());
    editor->layer()->addSublayer(remote->layer());
    auto sibling = View::create(CGRectMake(0, 0, 50, 50));
    sibling->setLayer(Layer::create());
    container->addSubview(sibling);
    container->layer()->addSublayer(sibling->layer());
    // Added last and of the overlay kind, which reports that it stays above remote views. An
    // ordinary sibling, like the one before it, has no such claim and ends up below the editor.
    auto scroller = std::make_shared<VLAUOverlayScroller>();
    scroller->setLayer(Layer::create());
    container->addSubview(scroller);
    container->layer()->addSublayer(scroller->layer());

    VLAUEnsureFunctionalRemoteView(*container);
    EXPECT_TRUE(remote->layer()->masksToBounds());
    // Clipping has to reach the layers below the remote view's own, not just the top one.
    EXPECT_TRUE(sublayer->masksToBounds());
    // The remote view sits inside the editor, so raising its own layer would only matter among the
    // editor's sublayers. To come out over the sibling, the editor's layer has to rise in the
    // container.
    EXPECT_GT(editor->layer()->zPosition(), sibling->layer()->zPosition()) << "the editor's level is raised";
    EXPECT_GT(scroller->layer()->zPosition(), editor->layer()->zPosition()) << "the scroller stays above";
}

// The class is deliberately not registered here. The remote view has a layer that could be
// clipped, so the unchanged flag shows that the repair left it alone.
TEST(EditorViewTree, WithoutThePlatformClassNothingIsRepaired)
{
    platform::testing::World world;
    auto container = View::create(CGRectMake(0, 0, 400, 300));
    auto remote = platform::appkit::SystemRemoteView::create(CGRectMake(0, 0, 300, 200));
    remote->setLayer(Layer::create());
    container->addSubview(remote);
    VLAUEnsureFunctionalRemoteView(*container);
    EXPECT_FALSE(remote->layer()->masksToBounds());
}

// The inset is the smaller of a quarter of the bar's length and 44, taken from the height for the
// vertical bar and from the width for the horizontal one. A width of 176 sits exactly on the
// limit, since 176 / 4 = 44. At 120 x 160 the insets are 40 and 30, which leaves bars 80 and 60
// long.
TEST(EditorScrollers, OverlayBarsKeepAQuarterOfTheirLengthAtMost44PointsFromEachEnd)
{
    platform::testing::World world;
    struct Case {
        CGSize size;
        CGFloat verticalInset;
        CGFloat horizontalInset;
    };
    const std::vector<Case> cases {
        {{100, 100}, 25, 25},
        {{400, 400}, 44, 44},
        {{176, 300}, 44, 44},
        {{120, 160}, 40, 30},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.size.width) + " x " + std::to_string(row.size.height));
        auto scroll = VLAUOverlayScrollView::create(CGRectMake(0, 0, row.size.width, row.size.height));
        // Both scrollers are used without a check further down, so a missing one or one of the
        // wrong kind has to end the test here.
        ASSERT_TRUE(std::dynamic_pointer_cast<VLAUOverlayScroller>(scroll->verticalScroller()));
        ASSERT_TRUE(std::dynamic_pointer_cast<VLAUOverlayScroller>(scroll->horizontalScroller()));
        const CGRect vertical = scroll->verticalScroller()->frame();
        EXPECT_EQ(vertical.origin.y, row.verticalInset);
        EXPECT_EQ(vertical.size.height, row.size.height - 2 * row.verticalInset);
        const CGRect horizontal = scroll->horizontalScroller()->frame();
        EXPECT_EQ(horizontal.origin.x, row.horizontalInset);
        EXPECT_EQ(horizontal.size.width, row.size.width - 2 * row.horizontalInset);
        EXPECT_EQ(scroll->scrollerStyle(), platform::appkit::ScrollerStyle::Overlay);
        EXPECT_TRUE(scroll->autohidesScrollers());
        EXPECT_FALSE(scroll->drawsBackground());
        EXPECT_FALSE(scroll->usesPredominantAxisScrolling());
        EXPECT_EQ(scroll->verticalScrollElasticity(), platform::appkit::ScrollView::Elasticity::None);
        EXPECT_EQ(scroll->horizontalScrollElasticity(), platform::appkit::ScrollView::Elasticity::None);
    }
    EXPECT_FALSE(VLAUOverlayScrollView::isCompatibleWithResponsiveScrolling());
    // The repair of a remote view, tested above, leaves this kind of scroller on top.
    EXPECT_TRUE(VLAUOverlayScroller().vlauStaysAboveRemoteView());
}

// The scroller is 200 high. A document of 200.5 is half a point taller and still counts as
// fitting, so a rounding remainder does not make it scroll, while 600 leaves 400 points to scroll.
TEST(EditorScrollers, AGenericEditorThatFitsTakesNoScrollAndPassesItNoFurther)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        CGFloat documentHeight;
        bool scrolls;
    };
    const std::vector<Case> cases {
        {"fits", 200, false},
        {"half a point taller", 200.5, false},
        {"taller", 600, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 300), platform::appkit::WindowStyleMask(0));
        auto outer = platform::appkit::ScrollView::create(CGRectMake(0, 0, 300, 300));
        auto page = View::create(CGRectMake(0, 0, 300, 2000));
        outer->setDocumentView(page);
        window->contentView()->addSubview(outer);
        // The page is 2000 high in a 300 high view, so at 500 the outer view has room to move
        // either way, and a wheel event passed on to it would show.
        outer->contentView()->scrollToPoint(CGPointMake(0, 500));
        auto generic = VLAUGenericScroller::create(CGRectMake(0, 0, 300, 200));
        generic->setHasVerticalScroller(true);
        generic->setDocumentView(View::create(CGRectMake(0, 0, 300, row.documentHeight)));
        page->addSubview(generic);

        EXPECT_EQ(generic->hasScrollableContent(), row.scrolls);
        // For the tall document this is a position between both ends, so the wheel can move it
        // whatever the direction.
        generic->contentView()->scrollToPoint(CGPointMake(0, 100));
        // Read back rather than taken to be 100, because a document that fits may not accept that
        // position. Only the change made by the wheel event is then compared.
        const CGPoint before = generic->contentView()->bounds().origin;
        generic->scrollWheel(platform::appkit::Event::scrollEvent(
            CGPointZero, window->windowNumber(), 0, -3, false, platform::appkit::kEventPhaseNone));
        EXPECT_EQ(generic->contentView()->bounds().origin != before, row.scrolls);
        // Holds in all three rows: the event goes no further even when the generic editor had
        // nothing to scroll, so the page around it does not move under the pointer.
        EXPECT_EQ(outer->contentView()->bounds().origin, CGPointMake(0, 500)) << "the enclosing view stays put";
    }
}
