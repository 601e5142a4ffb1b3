// ReorderTesting: what the reorder tests share: a reorderable list of rows owned by a model that writes its calls down
// (and, when asked, carries the move out), in the list world's window; the mouse as the person moves it over the list.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Event.h"

#include "ListDropTesting.h"
#include "ListTesting.h"
#include "QXEventHook.h"
#include "QXListReorder.h"
#include "QXListReorderDragger.h"
#include "QXReorderDragOverlay.h"
#include "QXScope.h"
#include "QXSelection.h"

namespace reordertesting {

using listtesting::Dictionary;
using listtesting::Value;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Pointer;

inline constexpr const char* kRowType = platform::appkit::ContentType::kPlainText;

// Rows made reorderable as the markup makes them, or with the ordinary list rows' dragger.
inline Dictionary reorderRowTemplate(const char* dragger = "QXListReorderDragger", const char* rowClass = "QXListReorderRowView")
{
    return Dictionary{{"nsClass", Value(QXClass(rowClass))}, {"qxSelectable", 2},
        {"qxDragger", Value(Dictionary{{"nsClass", Value(QXClass(dragger))}})}};
}

// An owner that also carries a move out on its list, as the application's owners do.
class MovingOwner : public droptesting::Owner {
public:
    void qxMoveForDrop(const droptesting::Models& items, const std::shared_ptr<QXModelBase>& from, long index,
        const std::optional<std::string>& context) override
    {
        droptesting::Owner::qxMoveForDrop(items, from, index, context);
        if (auto shown = list.lock())
            shown->setItems(reorderedMovingObjects(shown->items().value_or(droptesting::Models{}), items, index));
    }
    std::weak_ptr<TNQXListView> list;
};

// `count` rows r0, r1, … of 20 points (rows named by `names` when given) in a reorderable list filling a window
// `height` points high; the overlay, the session and the hook clean around it.
struct ReorderWorld {
    static constexpr CGFloat kRow = 20;

    explicit ReorderWorld(CGFloat height = 200, std::vector<std::string> names = {"a", "b", "c", "d", "e"},
        const char* dragger = "QXListReorderDragger", const char* rowClass = "QXListReorderRowView")
        : world(height)
    {
        scope = QXScope::registerScopeForRoot(*owner);
        owner->adoptUID("owner");
        list = droptesting::registeredList({{"qxListReorderable", true},
            {"qxListDropTypeIdentifiers", droptesting::identifiers({kRowType})}, {"qxListDropContext", Value("effects")},
            {"qxListItemView", Value(reorderRowTemplate(dragger, rowClass))}}, owner);
        owner->list = list;
        world.show(list);
        for (const auto& name : names) {
            auto row = listtesting::Row::make(name);
            owner->addSubModel(row);
            items.push_back(row);
        }
        list->setItems(items);
        world.world.advance(std::chrono::milliseconds(100));
    }
    ~ReorderWorld()
    {
        if (auto hook = QXEventHook::registeredHook())
            hook->cancelHook();
        QXReorderDragOverlay::shared().tearDown();
        QXReorderDragOverlay::shared().dropLiftGhost();
        Pointer::release(0);
    }

    uint32_t windowNumber() const { return world.window->windowNumber(); }
    CGPoint inWindow(CGFloat x, CGFloat y) const { return list->convertPointToView(CGPointMake(x, y), nullptr); }
    CGPoint onScreen(CGFloat x, CGFloat y) const { return world.window->convertPointToScreen(inWindow(x, y)); }
    // The mouse at the list's own point (x, y from the list's top), the button as the event says, the event sent.
    void mouse(EventType type, CGFloat y, CGFloat x = 50, platform::appkit::EventModifierFlags flags = 0, int clicks = 1)
    {
        Pointer::moveTo(onScreen(x, y));
        if (type == EventType::LeftMouseDown)
            Pointer::press(0);
        if (type == EventType::LeftMouseUp)
            Pointer::release(0);
        Application::shared().sendEvent(Event::mouseEvent(type, inWindow(x, y), flags, 0, windowNumber(), clicks, 1));
    }
    void key(uint16_t code, std::string characters, platform::appkit::EventModifierFlags flags = 0)
    {
        Application::shared().sendEvent(
            Event::keyEvent(EventType::KeyDown, {}, flags, 0, windowNumber(), characters, characters, false, code));
    }
    std::shared_ptr<QXListReorderDragger> dragger() const
    {
        return std::dynamic_pointer_cast<QXListReorderDragger>(QXEventHook::registeredHook());
    }
    QXSelection& selection() const { return *owner->selection(); }
    void select(const std::vector<std::string>& uids) const { selection().setSelectedUIDs(uids); }
    std::vector<std::string> order() const
    {
        std::vector<std::string> uids;
        for (const auto& item : list->items().value_or(TNQXListView::Items{}))
            uids.push_back(item->uid());
        return uids;
    }

    droptesting::DropReset reset;
    listtesting::ListWorld world;
    std::shared_ptr<MovingOwner> owner = std::make_shared<MovingOwner>();
    std::shared_ptr<QXScope> scope;
    std::shared_ptr<TNQXListView> list;
    TNQXListView::Items items;
};

} // namespace reordertesting
