// QXListDraggerTests: a row's press run through the dragger its info names: the hook registered for the press and
// seeing each event first, the drag past the threshold, the end and the cancel, and the base's click selecting.
#include "QXListDragger.h"

#include <string>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXInfo.h"
#include "QXListItemView.h"
#include "QXModelTree.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "QXViewLookups.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Writes down each callback; consumes key-downs while `consumesKeys`.
class RecordingDragger : public QXListDragger {
public:
    void dragStarted(const Event& event, platform::appkit::View& view) override
    {
        QXListDragger::dragStarted(event, view);
        calls().push_back("started");
    }
    void dragCommenced() override { calls().push_back("commenced"); }
    void dragEnded(const Event* event) override
    {
        calls().push_back(event ? "ended" : "ended without event");
        QXListDragger::dragEnded(event);
    }
    bool dragCancelled() override
    {
        calls().push_back("cancelled");
        return QXListDragger::dragCancelled();
    }
    bool hookEvent(const Event& event) override
    {
        if (event.type == EventType::KeyDown) {
            calls().push_back("key");
            return true;
        }
        return false;
    }
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
};

// A collection that writes down what clicks select.
class Collection : public QXView, public QXCollectionView {
public:
    using QXView::QXView;
    void selectAsOnly(const std::shared_ptr<QXModelBase>& model) override { selected.push_back("only " + model->uid()); }
    void extendSelectionTo(const std::shared_ptr<QXModelBase>& model) override { selected.push_back("extend " + model->uid()); }
    std::vector<std::string> selected;
};

// A row 100 by 20 at the bottom of a window's collection, showing model "a" of a group with "b", pressed through
// the recording dragger.
struct Pressing : ::testing::Test {
    Pressing()
    {
        static const bool declared = [] {
            QXDeclareClasses();
            auto cls = platform::runtime::ClassRegistry::declareClass("ListDraggerTestDragger", "QXListDragger");
            cls->setMaker([] { return std::make_shared<RecordingDragger>(); });
            return true;
        }();
        (void)declared;
        RecordingDragger::calls().clear();
        scope = QXScope::registerScopeForRoot(*root);
        for (auto* name : {"a", "b"}) {
            auto model = std::make_shared<QXModelTree>();
            model->adoptUID(name);
            root->addSubModel(model);
            models.push_back(model);
        }
        window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
        collection = std::make_shared<Collection>(CGRectMake(0, 0, 100, 100));
        window->contentView()->addSubview(collection);
        row = std::make_shared<QXListItemView>(CGRectMake(0, 0, 100, 20));
        Dictionary info{{"qxSelectable", 2},
            {"qxDragger", Value(Dictionary{{"nsClass", Value(QXClass("ListDraggerTestDragger"))}})}};
        platform::check(row->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok(), "the row's info");
        vlAttachViewsToModel(*row, models[0]);
        collection->addSubview(row);
    }
    ~Pressing() override { world.advance(std::chrono::seconds(1)); }

    void send(EventType type, CGFloat x, platform::appkit::EventModifierFlags flags = 0, int clicks = 1)
    {
        window->sendEvent(Event::mouseEvent(type, CGPointMake(x, 10), flags, 0, window->windowNumber(), clicks, 1));
    }
    void click(platform::appkit::EventModifierFlags flags = 0)
    {
        send(EventType::LeftMouseDown, 10, flags);
        send(EventType::LeftMouseUp, 10, flags);
    }
    QXSelection& selection() { return *root->selection(); }

    platform::testing::World world;
    std::shared_ptr<QXModelTree> root = std::make_shared<QXModelTree>();
    std::shared_ptr<QXScope> scope;
    std::vector<std::shared_ptr<QXModelTree>> models;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<Collection> collection;
    std::shared_ptr<QXListItemView> row;
};

} // namespace

TEST_F(Pressing, APressRegistersItsDraggerWhichSeesEveryEventFirstUntilTheRelease)
{
    send(EventType::LeftMouseDown, 10);
    auto hook = std::dynamic_pointer_cast<RecordingDragger>(QXEventHook::registeredHook());
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook->view(), row);
    EXPECT_EQ(hook->startObject(), models[0]);
    EXPECT_EQ(hook->startPoint().x, 10);
    window->sendEvent(Event::keyEvent(EventType::KeyDown, {}, 0, 0, window->windowNumber(), "x", "x", false, 7));
    send(EventType::LeftMouseDragged, 13);
    EXPECT_FALSE(hook->dragging()) << "3 points is no drag yet";
    send(EventType::LeftMouseDragged, 13.5);
    send(EventType::LeftMouseDragged, 30);
    EXPECT_TRUE(hook->dragging());
    send(EventType::LeftMouseUp, 30);
    EXPECT_EQ(RecordingDragger::calls(), (std::vector<std::string>{"started", "key", "commenced", "ended"}));
    EXPECT_FALSE(QXEventHook::registeredHook());
    EXPECT_TRUE(collection->selected.empty()) << "a drag is no click";
    send(EventType::LeftMouseDragged, 40);
    EXPECT_EQ(RecordingDragger::calls().size(), 4u) << "nothing after the press";
}

TEST_F(Pressing, ACancelOrAFinishEndsThePressAndDispatchedEventsTakeThePressPath)
{
    send(EventType::LeftMouseDown, 10);
    auto hook = QXEventHook::registeredHook();
    ASSERT_TRUE(hook);
    hook->cancelHook();
    EXPECT_EQ(RecordingDragger::calls(), (std::vector<std::string>{"started", "cancelled"}));
    EXPECT_FALSE(QXEventHook::registeredHook());
    send(EventType::LeftMouseUp, 10);
    EXPECT_EQ(RecordingDragger::calls().size(), 2u) << "the cancelled press hears no release";

    RecordingDragger::calls().clear();
    send(EventType::LeftMouseDown, 10);
    auto dragger = std::dynamic_pointer_cast<QXListDragger>(QXEventHook::registeredHook());
    ASSERT_TRUE(dragger);
    EXPECT_FALSE(dragger->dispatchEvent(Event::mouseEvent(EventType::LeftMouseDragged, CGPointMake(50, 10), 0, 0,
        window->windowNumber(), 1, 1)));
    dragger->setFinished(true);
    EXPECT_FALSE(QXEventHook::registeredHook()) << "a dragger that finished ends its press";
    EXPECT_FALSE(dragger->dispatchEvent(Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(50, 10), 0, 0,
        window->windowNumber(), 1, 1)));
    EXPECT_EQ(RecordingDragger::calls(), (std::vector<std::string>{"started", "commenced"}));
}

TEST_F(Pressing, AClickSelectsByItsModifiersAndLeavesASelectedRowAsItIs)
{
    struct Case {
        const char* name;
        std::vector<std::string> selectedBefore;
        platform::appkit::EventModifierFlags flags;
        std::vector<std::string> asked;
        std::vector<std::string> selectedAfter;
    };
    using platform::appkit::kEventModifierFlagCommand;
    using platform::appkit::kEventModifierFlagShift;
    const Case cases[] = {
        {"plain on an unselected row", {"b"}, 0, {"only a"}, {"b"}},
        {"plain on a selected row", {"a", "b"}, 0, {}, {"a", "b"}},
        {"Shift extends", {"b"}, kEventModifierFlagShift, {"extend a"}, {"b"}},
        {"Command adds", {"b"}, kEventModifierFlagCommand, {}, {"b", "a"}},
        {"Command removes", {"a", "b"}, kEventModifierFlagCommand, {}, {"b"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        collection->selected.clear();
        selection().setSelectedUIDs(each.selectedBefore);
        click(each.flags);
        EXPECT_EQ(collection->selected, each.asked);
        EXPECT_EQ(selection().selectedUIDs(), each.selectedAfter);
    }
}
