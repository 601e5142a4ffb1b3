// QXMarkupViewTests: markup values as declarative views: the default canvas, building with an environment, the
// body's choice, the AppKit bridge's one view, and a built tree attached to its model or updated once.
#include "QXMarkupView.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/DeclarativeHost.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/SystemLog.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPreview.h"
#include "QXMarkupPrinter.h"
#include "QXModelTree.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "WindowMode.h"

using platform::appkit::DeclarativeHost;
using platform::foundation::Value;

namespace {

// Effect and Device are two model types with an identifier each: two Effect objects and one Device
// fill two environment entries, not three.
struct Effect : QXModelTree {
    std::string className() const override { return "TNEffectModel"; }
};
struct Device : QXModelTree {
    std::string className() const override { return "TNQXDeviceRowModel"; }
};

// What the views made from markup saw, in order.
std::vector<std::string>& events()
{
    // The vector is allocated on first use and never freed, so the reference stays valid until the
    // process ends. All tests in the process share it.
    static auto& log = *new std::vector<std::string>;
    return log;
}

class RecordingView : public QXView {
public:
    // The name is given by the caller so that one class can stand in for each registered view
    // class, and every logged line tells which one it was.
    explicit RecordingView(std::string name) : m_name(std::move(name)) { }
    std::string className() const override { return m_name; }
    // Logs the animation state at the moment of the call. A test that looks only after attaching
    // could not tell whether animations were off while the model was being bound.
    void vlDidAttachToModel() override
    {
        // The tree's animations are the root helper's.
        QXView* root = this;
        // Climbs until a view has no parent. The raw pointer outlives the `parent` of its turn, so
        // the caller has to keep the whole tree alive during the call.
        while (auto parent = root->vlParent())
            root = parent.get();
        events().push_back(m_name + " attached, animations " + (root->vlHelper().animDisabled() ? "off" : "on"));
    }
    bool vlUpdateCustom() override
    {
        events().push_back(m_name + " updated");
        return false;
    }

private:
    const std::string m_name;
};

void bindViewMakers()
{
    // Each maker captures the pointer by value. The names are string literals, so the pointer
    // stays good after this function returns and whenever a maker runs later.
    for (const char* name : {"MarkupFlexHostView", "TNQXContainerView", "TNQXLabelView"})
        QXRegisterInfoClass(name, [name] {
            // The line is logged by the maker and not by the constructor, so views that a test
            // constructs directly leave no "made" line.
            events().push_back(std::string(name) + " made");
            return std::make_shared<RecordingView>(name);
        });
}

class QXMarkupViewTest : public ::testing::Test {
protected:
    QXMarkupViewTest()
    {
        bindViewMakers();
        // The log outlives each test. Without clearing it here, lines from an earlier test would
        // break the comparisons of the whole list.
        events().clear();
    }
    // Members are constructed before the constructor's body runs, so the world is already in place
    // when the makers are registered, and it lasts until the test has ended.
    platform::testing::World world;
};

} // namespace

TEST_F(QXMarkupViewTest, AMarkupValuesDefaultBodyFramesItsHostedNodeOnTheDefaultCanvas)
{
    const QXMarkupNode label = QXMarkupLabel::label("Speakers");
    const QXMarkupView hosted = QXMarkupView::hosting(label);
    EXPECT_EQ(hosted.size.width, 560);
    EXPECT_EQ(hosted.size.height, 360);
    // Compared with the shared object's current width and not with a number, so the test holds
    // whatever that width is.
    EXPECT_EQ(hosted.initialWindowModeWidth, WindowMode::shared().currentWidth());
    EXPECT_TRUE(hosted.environmentValues.empty());

    // The "view" wrapper itself is the frame host, its only child the node.
    const std::string printed = QXMarkupPrinter::nodeText(hosted.root);
    // Cuts the text at the first line break, which leaves the root's own attributes and drops its
    // children. With no line break, find gives npos and the whole text is compared.
    EXPECT_EQ(printed.substr(0, printed.find('\n')),
        "view {\"nsClass\": @class(MarkupFlexHostView), \"qxFlex\": {\"hugx\": true, \"hugy\": true, \"stretch\": {\"x\": 0, \"y\": 0}}, "
        "\"qxFrameRect\": {\"h\": 360.0, \"w\": 560.0, \"x\": 0.0, \"y\": 0.0}}");
    // An ASSERT, because the next line indexes the children and must not run on an empty list.
    ASSERT_EQ(hosted.root.children.size(), 1u);
    EXPECT_EQ(QXMarkupPrinter::nodeText(hosted.root.children[0]), QXMarkupPrinter::nodeText(label));

    // No environment is attached, and the tree is updated once.
    DeclarativeHost host(hosted.body(false), hosted.size);
    host.update();
    ASSERT_TRUE(host.view());
    EXPECT_EQ(QXAttachedEnvironment(*host.view()), nullptr);
    // Views are made from the root down but updated from the child up. No "attached" line appears,
    // since an empty environment binds no model.
    EXPECT_EQ(events(), (std::vector<std::string>{"MarkupFlexHostView made", "TNQXLabelView made", "TNQXLabelView updated",
                            "MarkupFlexHostView updated"}));
}

TEST_F(QXMarkupViewTest, TheEnvironmentFormBuildsWithItsObjectsAndLeavesTheBuildStackAsItWas)
{
    // Two objects of one type, so that the test can tell which of them wins when both are passed.
    auto first = std::make_shared<Effect>();
    auto later = std::make_shared<Effect>();
    auto device = std::make_shared<Device>();
    auto outer = std::make_shared<Device>();
    // This scope has to be open before the depth is read, so that the depth counts it. It holds a
    // Device too, which the row's own device must hide during the build.
    QXEnvironmentRuntime::BuildScope outerScope({{QXEnvironmentTypeIdentifier(*outer), outer}});
    const size_t depth = QXEnvironmentRuntime::environmentStack().size();
    std::shared_ptr<Effect> foundEffect;
    std::shared_ptr<Device> foundDevice;
    // The closure records what a lookup finds while the content is being built. The results are
    // read straight after construction, so the content must be built in the constructor and not
    // later.
    const QXMarkupView row({first, device, later}, 720, 44, [&] {
        foundEffect = enclosingModelOfType<Effect>();
        foundDevice = enclosingModelOfType<Device>();
        return std::vector<QXMarkupNode>{QXMarkupLabel::label("a"), QXMarkupLabel::label("b")};
    });
    // With {first, device, later}, the later Effect replaces the first one under the same
    // identifier.
    EXPECT_EQ(foundEffect, later);
    EXPECT_EQ(foundDevice, device);
    EXPECT_EQ(QXEnvironmentRuntime::environmentStack().size(), depth);
    // The outer scope has a single entry, so begin() is that entry. Finding `outer` there shows
    // that the right scope is on top again, which equal depths alone would not show.
    EXPECT_EQ(QXEnvironmentRuntime::environmentStack().back().begin()->second, outer);

    EXPECT_EQ(row.environmentValues.size(), 2u);
    EXPECT_EQ(row.environmentValues.at(QXEnvironmentTypeIdentifier(*later)), later);
    EXPECT_EQ(row.size.width, 720);
    EXPECT_EQ(row.size.height, 44);
    // The frame host is the overlay container itself, stretching both ways, its children anchored.
    const QXMarkupNode expected = QXMarkupNode::frameHost(720, 44, false,
        {QXMarkupNode::zstack(QXMarkupAlignment::centre(),
             [] {
                 return std::vector<QXMarkupNode>{QXMarkupLabel::label("a"), QXMarkupLabel::label("b")};
             })
                .stretch(QXMarkupAxis::x | QXMarkupAxis::y)});
    EXPECT_EQ(QXMarkupPrinter::nodeText(row.root), QXMarkupPrinter::nodeText(expected));
    // A stem of "zstack" tells that the root is the overlay container itself, where the hosting
    // form above prints a "view" wrapper around its node.
    EXPECT_EQ(row.root.generatedNameStem, "zstack");
}

TEST_F(QXMarkupViewTest, TheBodyIsTheBridgeUnlessPreviewingAndItsViewIsMadeOnce)
{
    const QXMarkupView hosted = QXMarkupView::hosting(QXMarkupLabel::label("x"));
    // body() returns a pointer to a common base, so the cast tells which of the two kinds was
    // chosen: it gives null for the other kind.
    EXPECT_TRUE(std::dynamic_pointer_cast<const QXMarkupAppKitRepresentable>(hosted.body(false)));
    auto preview = std::dynamic_pointer_cast<const QXMarkupPreview>(hosted.body(true));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->hugSize.get().width, 560);
    EXPECT_EQ(preview->hugSize.get().height, 360);
    // This process's environment names no preview host.
    EXPECT_TRUE(std::dynamic_pointer_cast<const QXMarkupAppKitRepresentable>(hosted.body()));

    // The host's 300 by 200 differs from the default 560 by 360 on purpose, so that the frame
    // checked below can only have come from the host.
    DeclarativeHost host(hosted.body(), CGSizeMake(300, 200));
    host.update();
    auto made = host.view();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->frame().size.width, 300);
    EXPECT_EQ(made->frame().origin.x, 0);
    // Drops the lines of the first build, so that anything in the log at the end comes from the
    // later evaluations.
    events().clear();
    // Later evaluations, of new values of the same markup, update and rebuild nothing.
    for (int i = 0; i < 3; ++i) {
        // Each turn makes a new value with another text, "y" for "x". The view must still be the
        // same object, and not even an update may be logged.
        host.setRoot(QXMarkupView::hosting(QXMarkupLabel::label("y")).body());
        host.update();
    }
    EXPECT_EQ(host.view(), made);
    EXPECT_TRUE(events().empty());
}

TEST_F(QXMarkupViewTest, AttachingWithAModelBindsTheTreeQuietlyAndHearsItsChanges)
{
    auto effect = std::make_shared<Effect>();
    auto device = std::make_shared<Device>();
    const QXMarkupView row({effect}, 720, 44, [] { return std::vector<QXMarkupNode>{QXMarkupLabel::label("a")}; });
    // These views are built by hand and not from markup, so the log starts with the attaching
    // itself.
    auto view = std::make_shared<RecordingView>("MarkupFlexHostView");
    auto child = std::make_shared<RecordingView>("TNQXLabelView");
    // The child has to be in the tree before the model is attached, since it is expected to get
    // the same model as the root.
    view->addSubview(child);
    QXMarkupEnvironment environment{{QXEnvironmentTypeIdentifier(*effect), effect}, {QXEnvironmentTypeIdentifier(*device), device}};
    QXMarkupView::attachModel(environment, *view);

    // The whole environment rides on the root view.
    ASSERT_TRUE(QXAttachedEnvironment(*view));
    EXPECT_EQ(*QXAttachedEnvironment(*view), environment);
    auto model = view->vlHelper().model();
    // Two models are in the environment, and the test leaves open which of them is bound. It asks
    // only that it is one of the two and that the child shares it.
    ASSERT_TRUE(model == effect || model == device);
    EXPECT_EQ(child->vlHelper().model(), model);
    EXPECT_TRUE(model->hasChangeObserver(view->vlHelper().changeObserver()));
    // Animations are on again here, though both lines below were logged with them off: the switch
    // lasts only as long as the attaching.
    EXPECT_FALSE(view->vlHelper().animDisabled());
    // Only the first two lines are checked, root before child, so the test says nothing about
    // lines that may follow them.
    EXPECT_EQ(events()[0], "MarkupFlexHostView attached, animations off");
    EXPECT_EQ(events()[1], "TNQXLabelView attached, animations off");

    // Without a model nothing is attached, and the tree is updated once.
    auto bare = std::make_shared<RecordingView>("MarkupFlexHostView");
    bare->addSubview(std::make_shared<RecordingView>("TNQXLabelView"));
    events().clear();
    QXMarkupView::attachModel({}, *bare);
    EXPECT_EQ(QXAttachedEnvironment(*bare), nullptr);
    EXPECT_EQ(bare->vlHelper().model(), nullptr);
    EXPECT_EQ(events(), (std::vector<std::string>{"TNQXLabelView updated", "MarkupFlexHostView updated"}));
}

TEST_F(QXMarkupViewTest, MarkupThatBuildsNoViewGivesAnEmptyView)
{
    std::vector<std::string> lines;
    // The capture holds a reference to `lines`, so it has to be removed before that vector goes
    // out of scope. An ASSERT between here and the removal could return early and leave it
    // installed.
    platform::foundation::setSystemLogCapture([&](const std::string& line) { lines.push_back(line); });
    // A root of a class that is no view.
    QXMarkupView hosted = QXMarkupView::hosting(QXMarkupLabel::label("x"));
    // The changed node is assigned back to the root, which is why this value is not const as in
    // the other tests.
    hosted.root = hosted.root.attribute("nsClass", Value(QXClass("QXPopover")));
    DeclarativeHost host(hosted.body(false), hosted.size);
    host.update();
    platform::foundation::setSystemLogCapture(nullptr);
    ASSERT_TRUE(host.view());
    // The host still gets a view, a plain one without subviews, and the failure shows as exactly
    // one line in the system log.
    EXPECT_EQ(host.view()->className(), "NSView");
    EXPECT_TRUE(host.view()->subviews().empty());
    EXPECT_EQ(lines.size(), 1u);
}
