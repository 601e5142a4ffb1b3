// QXDragger, QXWheeler and QXMenuItem: the gesture objects markup gives a view, and the items of a context menu.
#pragma once

// Main thread. The view's event handling calls a dragger at mouse-down over
// it (dragStarted), at each drag event (dragMoved) and at mouse-up (dragEnded),
// or dragCancelled when the drag is abandoned; a wheeler at the first scroll
// event over its view, at each one after, and when the scroll ends.
// Subclasses add their own part after the base's. One gesture is meant to end
// in one commit of what it changed.
//
//     auto item = QXMenuItem::itemWithTitle("Delete Band", Value(-2));
//     item->setAction([band](const QXMenuItem& item) { band->contextMenuAction(item); });

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::appkit {
class View;
}

class QXDragger {
public:
    virtual ~QXDragger() = default;
    virtual void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view)
    {
        (void)event;
        (void)view;
        m_dragging = true;
        m_finished = false;
    }
    virtual void dragMoved(const platform::appkit::Event& event) { (void)event; }
    virtual void dragEnded(const platform::appkit::Event& event)
    {
        (void)event;
        m_dragging = false;
    }
    // True when the abandoned drag was handled.
    virtual bool dragCancelled()
    {
        m_dragging = false;
        return true;
    }
    // Between a start that went on and the end.
    bool dragging() const { return m_dragging && !m_finished; }
    // A start that decides there is nothing to drag finishes the drag at once.
    bool finished() const { return m_finished; }
    void setFinished(bool finished) { m_finished = finished; }
    // Whether the drag edits a value directly (a knob, a dot) rather than moving something.
    virtual bool isDirectValueManipulation() const { return false; }

private:
    bool m_dragging = false;
    bool m_finished = false;
};

class QXWheeler {
public:
    virtual ~QXWheeler() = default;
    virtual void wheelStarted(const platform::appkit::Event& event, platform::appkit::View& view)
    {
        (void)event;
        (void)view;
    }
    virtual void wheelContinued(const platform::appkit::Event& event) { (void)event; }
    virtual void wheelEnded() { }
    virtual bool isDirectValueManipulation() const { return false; }
};

class QXMenuItem {
public:
    using Value = platform::foundation::Value;
    using Action = std::function<void(const QXMenuItem&)>;

    static std::shared_ptr<QXMenuItem> itemWithTitle(std::string title, Value representedObject)
    {
        auto item = std::make_shared<QXMenuItem>();
        item->m_title = std::move(title);
        item->m_represented = std::move(representedObject);
        return item;
    }
    static std::shared_ptr<QXMenuItem> separatorItem()
    {
        auto item = std::make_shared<QXMenuItem>();
        item->m_separator = true;
        return item;
    }

    const std::string& title() const { return m_title; }
    const Value& representedObject() const { return m_represented; }
    bool isSeparatorItem() const { return m_separator; }
    void setAction(Action action) { m_action = std::move(action); }
    // What choosing the item does; nothing for a separator or an item without an action.
    void perform() const
    {
        if (m_action && !m_separator)
            m_action(*this);
    }

private:
    std::string m_title;
    Value m_represented;
    bool m_separator = false;
    Action m_action;
};
