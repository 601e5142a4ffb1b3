// QXMarkupSharedHelpersTests: the shared node modifiers, the enclosing-model lookup, the children setter that keeps
// foreign views, and face models re-resolved for a recycled row.
#include "QXEnclosingModel.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/AppKit/Window.h"

#include "MarkupActsTesting.h"
#include "MarkupTesting.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXElementFaceModels.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXMarkupColor.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupNodeValue.h"
#include "TNSetChildren.h"

using acts_testing::DeviceSourceModel;
using acts_testing::make;
using acts_testing::SourceModel;
using acts_testing::WindowModel;
using markup_testing::attributesText;
using markup_testing::leaf;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The setup runs under EXPECT, so a rejected info dictionary is reported as a failure but the view
// is still returned and the test goes on.
std::shared_ptr<QXView> markupView(Dictionary info = {})
{
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok());
    // The mark sets these views apart from ones the runtime merely lends a helper to;
    // TNSetChildren below shows the two kinds getting different child setters.
    view->vlSetMadeFromMarkup();
    return view;
}

// A window of a class of its own, which code asks for as it asks for models.
struct MarkerWindow : Window {
    // The constructor takes the pass key and the rectangle that Window::create hands on, and fixes
    // the style mask to borderless.
    MarkerWindow(Key key, CGRect rect) : Window(key, rect, platform::appkit::kWindowStyleMaskBorderless) { }
};

// A row's model that presents a source through a face, found by key path.
struct RowModel : QXModelTree {
    RowModel()
    {
        // The getter captures this and reads the field when the key is asked for, so the model
        // must stay at one address while the key is registered. The field is declared further down
        // but is initialised before this body runs.
        registerKey("face", [this] { return platform::observation::AnyValue(face); });
    }
    std::shared_ptr<SourceModel> face = make<SourceModel>();
};

} // namespace

TEST(QXMarkupNodeModifiers, EachSetsItsAttributes)
{
    // Declared first so that it is destroyed last, after the nodes, views and models created below
    // it. The other tests that need a world follow the same order.
    platform::testing::World world;
    auto list = leaf({{"nsClass", Value(QXClass("TNQXListView"))}}, "list");
    struct Row {
        const char* name;
        QXMarkupNode node;
        std::function<QXMarkupNode(const QXMarkupNode&)> modify;
        // An empty string means the attributes are not compared as text. The scrolling row uses
        // this, because its title lands on an inner node that is examined after the loop.
        std::string printed;
    };
    // The insets row shows the argument order and the summing. It starts with l 2 and b 1; (1, 2,
    // 3, 4) adds top 1, left 2, bottom 3 and right 4, and the second call adds 1 to the top. That
    // gives t 2, l 4, b 4, r 4, with missing sides counted as 0. In the key equivalent row, 1 <<
    // 20 prints as 1048576.
    const Row rows[] = {
        {"a title on the node itself", leaf(), [](const auto& n) { return n.axTitle("Output"); },
            R"({"axIsIgnored": false, "axTitle": "Output"})"},
        {"a title on the list a node scrolls", leaf({{"qxDocumentView", QXMarkupNodeValue::make(list)}}, "scroll"),
            [](const auto& n) { return n.axTitle("Sources"); }, ""},
        {"a key equivalent", leaf(), [](const auto& n) { return n.keyEquivalent("k", 1u << 20); },
            R"({"qxKeyEquivalent": "k", "qxKeyEquivalentModifierMask": 1048576})"},
        {"insets added to the ones there", leaf({{"qxContentInsets", Value(Dictionary{{"l", markupCGFloat(2)}, {"b", markupCGFloat(1)}})}}),
            [](const auto& n) { return n.addContentInsets(1, 2, 3, 4).addContentInsets(1, 0, 0, 0); },
            R"({"qxContentInsets": {"b": 4.0, "l": 4.0, "r": 4.0, "t": 2.0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = row.modify(row.node);
        // A modifier takes a const node and returns a changed one, so the original is still there
        // to compare with. Children and name stem must carry over, whichever attribute was set.
        EXPECT_EQ(changed.children, row.node.children);
        EXPECT_EQ(changed.generatedNameStem, row.node.generatedNameStem);
        if (!row.printed.empty()) {
            EXPECT_EQ(attributesText(changed), row.printed);
        }
    }
    // The title has to pass through the scrolling node to the list it shows. The inner node
    // therefore carries axTitle and the outer one has no such attribute.
    auto scrolled = leaf({{"qxDocumentView", QXMarkupNodeValue::make(list)}}, "scroll").axTitle("Sources");
    const auto* document = QXMarkupNodeValue::nodeIn(*scrolled.attributes.find("qxDocumentView"));
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->attributes.find("axTitle")->description(), "Sources");
    EXPECT_EQ(scrolled.attributes.find("axTitle"), nullptr);
    // This has to follow the loop, since the key equivalent modifier runs there and not while the
    // table is built.
    EXPECT_TRUE(markupModifierRuntimeInstalled()) << "the key equivalent installs the view behaviours first";
}

TEST(QXMarkupNodeModifiers, TheDisappearActionAndTheSelectableBackground)
{
    platform::testing::World world;
    // The action captures this variable by reference, so it must outlive every use of the node's
    // action.
    std::shared_ptr<View> gone;
    auto node = leaf().onDisappear([&](const auto& view) { gone = view; });
    EXPECT_TRUE(markupModifierRuntimeInstalled());
    // onDisappear has already installed the runtime, so this explicit call must be a no-op: the
    // count stays at 1 instead of reaching 2.
    installMarkupModifierRuntime();
    EXPECT_EQ(markupModifierRuntimeInstallCount(), 1);
    // The closure travels as an ordinary attribute value. Reading it back and performing it with a
    // view shows that it survives storage and receives the very view passed in.
    auto action = QXBuilderAction::fromValue(node.attributes.find("qxOnDisappear"));
    ASSERT_NE(action, nullptr);
    auto view = View::create();
    action->performWithView(view);
    EXPECT_EQ(gone, view);

    auto fill = QXMarkupColor::catalog("content", 10);
    auto selected = QXMarkupColor::catalog("accent");
    // With no selected colour the painter must lack the "selected" key altogether; an entry
    // holding null would fail the pointer comparison below.
    struct Row { const char* name; std::optional<QXMarkupColor> selected; bool hasSelected; };
    for (const Row& row : {Row{"with a selected fill", selected, true}, Row{"without", std::nullopt, false}}) {
        SCOPED_TRACE(row.name);
        auto backed = leaf().selectableBackground(fill, row.selected, 6);
        const auto* painter = backed.attributes.find("qxBackPainter");
        ASSERT_TRUE(painter && painter->isDictionary());
        EXPECT_EQ(*painter->find("qxFillColor"), Value(fill.info()));
        // The class is cast to the type that object() returns, so the comparison is one of pointer
        // identity between the two shared objects.
        EXPECT_EQ(painter->find("nsClass")->object(), std::static_pointer_cast<platform::foundation::ObjectValue>(QXClass("QXPainter")));
        EXPECT_EQ(*painter->find("qxCornerRadius"), markupCGFloat(6));
        const auto* selectedLook = painter->find("selected");
        EXPECT_EQ(selectedLook != nullptr, row.hasSelected);
        // EXPECT does not stop the test, so this guard keeps the row without a selected look from
        // dereferencing null.
        if (selectedLook) {
            EXPECT_EQ(*selectedLook->find("qxFillColor"), Value(selected.info()));
        }
    }
}

// Each step adds a source and leaves the earlier ones in place, so a new answer proves that the
// new source outranks those before it. Read backwards, the steps give the search order: build-time
// environment, inherited environment, bound model, and finally the window.
TEST(EnclosingModelOfType, TheSourcesAreAskedInOrder)
{
    platform::testing::World world;
    auto built = make<SourceModel>();
    auto inherited = make<SourceModel>();
    auto bound = make<SourceModel>();
    auto above = make<WindowModel>();
    auto host = markupView();
    auto row = markupView();
    // The row itself never gets a model or an environment. What is found for it must come from the
    // stacks, from the host above it or from the window.
    host->addSubview(row);
    auto window = Window::create<MarkerWindow>(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(host);

    // Asked for a base every model here derives from, so that each step's source shows.
    struct Step { const char* name; std::function<void()> arrange; std::shared_ptr<QXModelTree> found; };
    const Step steps[] = {
        {"nothing on the stacks", [] { }, nullptr},
        {"no model for the view", [&] { QXEnvironmentRuntime::pushView(row); }, nullptr},
        {"a model bound to a view above", [&] { host->vlHelper().setModel(bound); }, bound},
        {"an inherited environment", [&] { QXAttachEnvironment(*host, QXMarkupEnvironmentValues(inherited).values()); }, inherited},
        {"the build-time environment", [&] { QXEnvironmentRuntime::pushEnvironment(QXMarkupEnvironmentValues(built).values()); }, built},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.arrange();
        EXPECT_EQ(enclosingModelOfType<QXModelTree>(), step.found);
        // The view's window comes after every model.
        EXPECT_EQ(enclosingModelOfType<MarkerWindow>(), QXEnvironmentRuntime::currentView() == row ? window : nullptr);
    }
    // With the built environment gone, the host's inherited one still holds just a SourceModel. A
    // WindowModel is therefore found by going on to the bound model and up its super model link.
    QXEnvironmentRuntime::popEnvironment();
    // A model reachable only above the bound one.
    bound->setSuperModel(above);
    EXPECT_EQ(enclosingModelOfType<WindowModel>(), above);
    // The stacks are reached through static calls and are not tied to this test's locals, so each
    // push needs its pop. Once empty they give no answer, although the host still has its model
    // and environment.
    QXEnvironmentRuntime::popView();
    EXPECT_EQ(enclosingModelOfType<SourceModel>(), nullptr);
}

TEST(EnclosingModelOfType, EnvironmentsAnswerBySubclassAndThroughFaces)
{
    platform::testing::World world;
    auto device = make<DeviceSourceModel>();
    auto plain = make<SourceModel>();
    auto face = std::make_shared<QXModelFace>(plain);
    struct Row { const char* name; QXMarkupEnvironment environment; std::shared_ptr<SourceModel> found; };
    // Lookup tries the exact type first and then accepts a subclass entry: with both filed, plain
    // wins over device. For a face, the result is the model it presents and not the face itself.
    const Row rows[] = {
        {"filed under a subclass, asked for its base", QXMarkupEnvironmentValues(device).values(), device},
        {"the entry under the class itself first", {{std::type_index(typeid(SourceModel)), plain}, {std::type_index(typeid(DeviceSourceModel)), device}}, plain},
        {"a face presenting one", QXMarkupEnvironmentValues(face).values(), plain},
        {"nothing of the class", QXMarkupEnvironmentValues(make<WindowModel>()).values(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXEnvironmentModelOfType<SourceModel>(row.environment), row.found);
    }
    // A view's vlWindow counts before the tree is placed in it.
    auto window = Window::create<MarkerWindow>(CGRectMake(0, 0, 100, 100));
    auto view = markupView();
    view->vlSetWindow(window);
    // The view is never added to the window's content, so the window can be reached through
    // vlWindow alone.
    QXEnvironmentRuntime::pushView(view);
    EXPECT_EQ(enclosingModelOfType<MarkerWindow>(), window);
    QXEnvironmentRuntime::popView();
}

TEST(TNSetChildren, ForeignViewsKeepTheirPlaces)
{
    platform::testing::World world;
    EXPECT_TRUE(TNInstallSetChildrenExchange());
    // The exchange is made once; a repeated call reports false instead of exchanging again.
    EXPECT_FALSE(TNInstallSetChildrenExchange());
    auto container = markupView();
    auto a = View::create(), b = View::create(), c = View::create();
    auto foreign1 = View::create(), foreign2 = View::create();
    // Spells the subview order as one letter per view, F and G for the foreign ones. A view the
    // test does not know would show as "?".
    auto names = [&](const std::vector<std::shared_ptr<View>>& views) {
        std::string text;
        for (const auto& v : views)
            text += v == a ? "a" : v == b ? "b" : v == c ? "c" : v == foreign1 ? "F" : v == foreign2 ? "G" : "?";
        return text;
    };
    container->addSubview(foreign1);
    container->addSubview(foreign2);
    // With no children before and none equal, the new ones come after the foreign views.
    container->vlSetChildren({a, b, std::make_shared<platform::appkit::Responder>()});
    // The plain responder in the list is not a view and leaves no trace: four letters, not five.
    EXPECT_EQ(names(container->subviews()), "FGab");
    // A foreign view put between the runtime's children keeps its place among the foreign ones.
    foreign1->removeFromSuperview();
    // Taking F out and adding it again after this call puts it behind the children, so G and F now
    // stand on either side of a and b.
    container->vlSetChildren({a, b});
    container->addSubview(foreign1);
    EXPECT_EQ(names(container->subviews()), "GabF");
    container->vlSetChildren({c, a});
    // From GabF, b leaves and c comes in. The children take their new order c, a between the two
    // foreign views, which do not move.
    EXPECT_EQ(names(container->subviews()), "GcaF");
    container->vlSetChildren({c, a});
    EXPECT_EQ(names(container->subviews()), "GcaF") << "setting the same children again changes nothing";
    // A view the runtime only lends a helper to gets the runtime's setter.
    auto lent = std::make_shared<QXView>();
    lent->addSubview(foreign2);
    lent->vlSetChildren({a});
    // This view was not marked as made from markup, so its children replace whatever was there and
    // the foreign view is dropped.
    EXPECT_EQ(names(lent->subviews()), "a");
}

TEST(QXElementFaceModels, ARecycledRowResolvesItsFacesAgain)
{
    platform::testing::World world;
    QXRegisterKeyPathOwner<SourceModel>();
    // The key path names the key RowModel registers, so a view with this info shows the face of
    // the row's model and not the model itself.
    auto faceInfo = Dictionary{{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "face"}})}};
    auto row = markupView();
    auto faced = markupView(faceInfo);
    auto inheriting = markupView();
    row->addSubview(faced);
    // The chain is row, faced, inheriting. The middle view alone declares a face, so the innermost
    // one shows whether a resolved face is passed further down.
    faced->addSubview(inheriting);
    auto first = std::make_shared<RowModel>();
    auto second = std::make_shared<RowModel>();

    row->vlHelper().setModel(first);
    // The result says whether some model changed. An immediate second call returns false, which
    // makes a repeated refresh harmless.
    EXPECT_TRUE(QXElementRefreshFaceModels(row->vlHelper()));
    EXPECT_EQ(faced->vlHelper().model(), first->face);
    EXPECT_EQ(inheriting->vlHelper().model(), first->face);
    EXPECT_FALSE(QXElementRefreshFaceModels(row->vlHelper())) << "nothing left to change";

    row->vlHelper().setModel(second);
    // At this point both lower views still hold the first row's face. The refresh must replace it
    // in the faced view and also in the descendant that had taken it over.
    EXPECT_TRUE(QXElementRefreshFaceModels(row->vlHelper()));
    EXPECT_EQ(faced->vlHelper().model(), second->face);
    EXPECT_EQ(inheriting->vlHelper().model(), second->face) << "a descendant that had the old face follows";
    EXPECT_FALSE(QXElementRefreshFaceModels(markupView()->vlHelper())) << "no model: nothing to resolve";
}

TEST(QXElementFaceModels, AModelHandedDownSkipsChildrenWithFacesOfTheirOwn)
{
    platform::testing::World world;
    QXRegisterKeyPathOwner<SourceModel>();
    auto faceInfo = Dictionary{{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "face"}})}};
    auto old = std::make_shared<RowModel>();
    auto holder = markupView();
    auto withFace = markupView(faceInfo);
    auto plainChild = markupView();
    auto unrelated = markupView();
    holder->addSubview(withFace);
    holder->addSubview(plainChild);
    holder->addSubview(unrelated);
    withFace->vlHelper().setModel(old);
    plainChild->vlHelper().setModel(old->face);
    auto elsewhere = make<SourceModel>();
    unrelated->vlHelper().setModel(elsewhere);
    auto next = make<SourceModel>();
    // Propagation is given the holder and the old model but not the new one, so the new model has
    // to be set on the holder beforehand.
    holder->vlHelper().setModel(next);
    // The second argument identifies the model being replaced. The plain child holds exactly that
    // one and moves to the new model; the unrelated child holds another and keeps it.
    QXElementPropagateModel(holder->vlHelper(), old->face.get());
    EXPECT_EQ(withFace->vlHelper().model(), old->face) << "its own face is kept";
    EXPECT_EQ(plainChild->vlHelper().model(), next);
    EXPECT_EQ(unrelated->vlHelper().model(), elsewhere);
}
