// QXListDragger: a row's press from its start to its end, and the base's click.
#include "QXListDragger.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <cmath>
#include <mutex>

#include "QXClasses.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "QXView.h"
#include "QXViewLookups.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;

namespace {

// Carries one mouse press on a list row from mouse-down to release and decides whether it was a
// click or a drag. press() makes the dragger and registers it as the event hook; events then
// arrive from the row or through dispatchEvent(), and both routes meet in pressMoved() and
// pressEnded(). The active flag guards both routes, so an ended press takes no more events. A
// press that never passed the drag threshold ends in click(), which changes the selection of the
// pressed model's scope.
CGPoint locationInSuperview(const Event& event, const View& view)
{
    auto superview = view.superview();
    return superview ? superview->convertPointFromView(event.locationInWindow, nullptr) : event.locationInWindow;
}

} // namespace

std::shared_ptr<QXListDragger> QXListDragger::makeForView(View& view)
{
    auto* element = vlHelperMaybe(view);
    const auto& info = element ? element->info() : nullptr;
    auto named = info ? info->childInfoForKey("qxDragger") : nullptr;
    const auto* held = named ? named->objectForKey("nsClass") : nullptr;
    auto cls = held ? held->objectAs<platform::runtime::RuntimeClass>() : nullptr;
    // A named class that is no list dragger gives none here, just as a missing name does.
    return cls ? std::dynamic_pointer_cast<QXListDragger>(cls->makeInstance()) : nullptr;
}

std::shared_ptr<QXListDragger> QXListDragger::press(const Event& event, View& view)
{
    auto dragger = makeForView(view);
    if (!dragger)
        return nullptr;
    registerHook(dragger);
    // Set before dragStarted(), so that a subclass calling setFinished(true) in there really ends
    // the press.
    dragger->m_pressActive = true;
    dragger->dragStarted(event, view);
    if (dragger->finished())
        dragger->endPress();
    return dragger;
}

void QXListDragger::pressMoved(const Event& event)
{
    if (m_pressActive && !m_finished)
        dragMoved(event);
}

void QXListDragger::pressEnded(const Event* event)
{
    // A release that comes both through the hook and from the row is delivered once: the second
    // finds the press ended.
    if (!m_pressActive)
        return;
    // Must run before endPress(), which clears the dragging flag that tells a click from a drag.
    dragEnded(event);
    endPress();
}

// Passing false only clears the flag; it does not revive an ended press.
void QXListDragger::setFinished(bool finished)
{
    m_finished = finished;
    if (finished && m_pressActive)
        endPress();
}

void QXListDragger::endPress()
{
    m_pressActive = false;
    m_finished = true;
    m_dragging = false;
    unregisterHook(*this);
}

bool QXListDragger::hookEvent(const Event& event)
{
    (void)event;
    return false;
}

void QXListDragger::cancelHook()
{
    // With no press under way there is nothing to abandon, so dragCancelled() is not sent.
    if (!m_pressActive) {
        unregisterHook(*this);
        return;
    }
    (void)dragCancelled();
    endPress();
}

// Answers true only for an event hookEvent() consumed; a drag or release handled here still
// answers false.
bool QXListDragger::dispatchEvent(const Event& event)
{
    if (!m_pressActive)
        return false;
    if (hookEvent(event))
        return true;
    switch (event.type) {
    case EventType::LeftMouseDragged:
        pressMoved(event);
        break;
    case EventType::LeftMouseUp:
        pressEnded(&event);
        break;
    default:
        break;
    }
    return false;
}

void QXListDragger::dragStarted(const Event& event, View& view)
{
    m_view = std::static_pointer_cast<View>(view.shared_from_this());
    m_window = view.window();
    // Measured in the superview, so the distance does not depend on where the row itself moves
    // meanwhile.
    m_startPoint = locationInSuperview(event, view);
    m_startObject = vlModelObject(view);
    m_dragging = false;
    m_finished = false;
}

void QXListDragger::dragMoved(const Event& event)
{
    auto row = view();
    // Once dragging, the base has no more to do, so dragCommenced() is sent once per drag.
    if (m_dragging || !row)
        return;
    const CGPoint at = locationInSuperview(event, *row);
    // Strictly more than the threshold: from (10, 10), a move to (13, 10) is 3 away and still a
    // click, one to (12, 13) is about 3.6 and a drag.
    if (std::hypot(at.x - m_startPoint.x, at.y - m_startPoint.y) > kDragThreshold) {
        m_dragging = true;
        dragCommenced();
    }
}

void QXListDragger::dragEnded(const Event* event)
{
    if (event && !m_dragging)
        click(*event);
    m_dragging = false;
}

bool QXListDragger::dragCancelled()
{
    m_dragging = false;
    return true;
}

bool QXListDragger::handleDoubleClick(const Event* event, View& view)
{
    (void)event;
    auto* element = vlHelperMaybe(view);
    const auto& info = element ? element->info() : nullptr;
    const auto* key = info ? info->objectForKey("qxDoubleClickKey") : nullptr;
    const auto* name = key ? key->string() : nullptr;
    // Without a bound key the answer is false, and click() goes on to the selection.
    if (!name || !element->hasBinding(*name))
        return false;
    return element->setValue(platform::foundation::Value(true), *name);
}

void QXListDragger::click(const Event& event)
{
    auto row = view();
    if (!row)
        return;
    // Counts 2 and 4 are double clicks; 3 is treated as a plain click.
    if (event.clickCount >= 2 && event.clickCount % 2 == 0 && handleDoubleClick(&event, *row))
        return;
    auto* element = vlHelperMaybe(*row);
    const auto& info = element ? element->info() : nullptr;
    if (!info || info->floatForKey("qxSelectable", 0) <= 0)
        return;
    // The model kept since the press started, even if the row shows another by now.
    const auto& model = m_startObject;
    auto selection = model ? model->selection() : nullptr;
    auto* collection = dynamic_cast<QXCollectionView*>(vlEnclosingCollectionView(*row).get());
    if (!selection || !collection)
        return;
    const auto flags = event.modifierFlags;
    // Tested before Shift, so with both keys held Command wins.
    if (flags & platform::appkit::kEventModifierFlagCommand) {
        if (selection->isSelectedUID(model->uid()))
            selection->removeUID(model->uid());
        else
            selection->addUID(model->uid());
    } else if (flags & platform::appkit::kEventModifierFlagShift) {
        collection->extendSelectionTo(model);
    } else if (!selection->isSelectedUID(model->uid())) {
        collection->selectAsOnly(model);
    }
}

void QXRegisterListDragger()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXDeclareClasses();
        if (auto cls = QXClass("QXListDragger"))
            cls->setMaker([] { return std::make_shared<QXListDragger>(); });
    });
}
