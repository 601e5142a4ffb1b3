// ListDropTesting: what the drop tests share: lists registered from their info in the list world's window, an owner
// model that writes its calls down, a model that copies (or refuses to), the system log's lines, screen points of a
// list's own points, and a clean registry and session around each test.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/HapticFeedback.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "QXListDropProtocols.h"
#include "QXListDropRegistration.h"
#include "QXListDropSession.h"
#include "QXModelTree.h"

namespace droptesting {

using listtesting::Dictionary;
using listtesting::Value;
using Models = std::vector<std::shared_ptr<QXModelBase>>;

inline Value identifiers(std::vector<std::string> types)
{
    platform::foundation::Array array;
    for (auto& type : types)
        array.append(Value(std::move(type)));
    return Value(std::move(array));
}

// The owner model of a list: each call written as "insert <uids> at <index> <context>" or "move … from <uid> …".
class Owner : public QXModelTree, public QXListDropOwner {
public:
    std::string className() const override { return "DropTestOwner"; }
    void qxMoveForDrop(const Models& items, const std::shared_ptr<QXModelBase>& from, long index,
        const std::optional<std::string>& context) override
    {
        calls.push_back("move " + uids(items) + " from " + (from ? from->uid() : "nil") + " at " + std::to_string(index)
            + " " + context.value_or("nil"));
        animationsHeld.push_back(heldWhileCalled ? heldWhileCalled() : false);
    }
    void qxInsertForDrop(const Models& items, long index, const std::optional<std::string>& context) override
    {
        calls.push_back("insert " + uids(items) + " at " + std::to_string(index) + " " + context.value_or("nil"));
        animationsHeld.push_back(heldWhileCalled ? heldWhileCalled() : false);
    }
    static std::string uids(const Models& items)
    {
        std::string text;
        for (const auto& item : items)
            text += (text.empty() ? "" : ",") + item->uid();
        return text;
    }

    std::vector<std::string> calls;
    std::function<bool()> heldWhileCalled;
    std::vector<bool> animationsHeld;
};

// A row that a copy drop can duplicate as "<uid>-copy", or that refuses to.
class CopyableRow : public listtesting::Row, public QXListDropCopyingModel {
public:
    static std::shared_ptr<CopyableRow> make(const std::string& uid, bool copies = true)
    {
        auto row = std::make_shared<CopyableRow>();
        row->adoptUID(uid);
        row->copies = copies;
        return row;
    }
    std::shared_ptr<QXModelBase> qxCopyForDrop() const override
    {
        if (!copies)
            return nullptr;
        auto copy = std::make_shared<listtesting::Row>();
        copy->adoptUID(uid() + "-copy");
        return copy;
    }
    bool copies = true;
};

// The lines written to the system log while it lives.
class LogLines {
public:
    LogLines()
    {
        platform::foundation::setSystemLogCapture([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { platform::foundation::setSystemLogCapture(nullptr); }
    std::vector<std::string> lines;
};

// Every "QXListDropTargetChanged" posted while it lives: the list's address, or null.
class TargetNotices {
public:
    TargetNotices()
    {
        m_observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
            kQXListDropTargetChangedNotification, nullptr, nullptr,
            [this](const platform::observation::Notification& notice) { objects.push_back(notice.object.get()); });
    }
    std::vector<const void*> objects;

private:
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_observer;
};

// The screen point of a list's own point (from its top).
inline CGPoint screenPoint(const platform::appkit::View& view, CGPoint point)
{
    return view.window()->convertPointToScreen(view.convertPointToView(point, nullptr));
}

// A clean registry, session, cursor, modifier keys and haptics before and after each test.
struct DropReset {
    DropReset() { reset(); }
    ~DropReset() { reset(); }
    static void reset()
    {
        QXListDropSession::shared().resetForTesting();
        QXListDropRegistration::resetForTesting();
        platform::appkit::Cursor::resetForTesting();
        platform::appkit::Pointer::setModifierFlags(0);
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
    }
};

// A list with `extra` info keys, registered as the modifier runtime would register it, owned by `owner` when given.
inline std::shared_ptr<TNQXListView> registeredList(Dictionary extra, const std::shared_ptr<QXModelBase>& owner = nullptr,
    CGRect frame = CGRectMake(0, 0, 200, 0))
{
    extra.set("qxItemHeight", 20);
    auto info = listtesting::listInfo(std::move(extra));
    auto list = listtesting::makeList(info, frame);
    if (owner)
        list->vlHelper().setBaseModel(owner);
    QXListDropRegistration::registerView(*list, *info);
    return list;
}

} // namespace droptesting
