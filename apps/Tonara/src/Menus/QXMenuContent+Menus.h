// QXMenuContent+Menus: a markup pop-up menu's backing menu made in its view's environment, built, and popped up at
// the view, deferred until the application is in front.
#pragma once

// Main thread, all of it; the process-wide state (a menu on screen, the one
// deferred request, the activation watch) is unlocked.
//
// makeMenu() remembers the view on top of the thread's view stack and the
// model of its nearest element, and gives a fresh backing menu whose content
// is build()'s. build() runs the content's closure with that view pushed
// again; once the view has gone or its model changed it keeps answering the
// last content built and closes the open menu on the next main-queue turn.
// A content that is gone gives an empty menu.
//
// popUp() makes the menu (its new TNMenuDelegate goes into the owner's
// slot), and shows it at once when this application is frontmost, tracking
// it until it closes. Otherwise it activates the application and shows the
// menu when it becomes frontmost or 0.5 s later, whichever comes first;
// while one request waits, others are dropped. A request is not shown while
// another menu is on screen, nor once its content's environment changed.
// While the menu is on screen the presented handler has heard true, and the
// nearest QXPopupMenuPresenting model of the view's markup environment has
// its menuPresented set.
//
//     auto menu = makeMenu(*content);     // inside a view's scope: remembers that view
//     popUp(content, button, true, button->frame().size.width, CGPointZero, m_menuDSLDelegate, nullptr);

#include <functional>
#include <memory>
#include <optional>

#include "platform/Foundation/Geometry.h"

#include "MenuGroup.h"
#include "QXMenuContent.h"

namespace platform::appkit {
class Menu;
class View;
}
class QXModelBase;
class TNMenuDelegate;

// A fresh backing menu of the content (the empty title), made in the environment of the view now on top of the
// view stack; none there clears it. The caller sets its delegate and switches its automatic enabling off.
std::shared_ptr<platform::appkit::Menu> makeMenu(QXMenuContent& content);
// The view of the last makeMenu() has gone, or the model its nearest element holds is no longer the one seen then.
bool environmentChanged(const QXMenuContent& content);
// The content as a group under a fresh identity.
AnyMenuView build(QXMenuContent& content);

// Shows the content's menu for `view`. `location` is in the view's
// coordinates before adjustment: a pull-down opens 4 points below the
// view's bottom edge, a pop-up lines its positioning row up with the view's
// middle. Returns once the menu closed, or once the request was deferred or
// dropped. `onPresented` may be empty.
void popUp(const std::shared_ptr<QXMenuContent>& content, const std::shared_ptr<platform::appkit::View>& view,
    bool pullsDown, std::optional<double> minimumWidth, CGPoint location, std::shared_ptr<TNMenuDelegate>& delegateSlot,
    std::function<void(bool presented)> onPresented);

// The model of the first view at or above `view` whose element holds one; none when no view does.
std::shared_ptr<QXModelBase> nearestElementModel(platform::appkit::View& view);

// Runs `work` once, the next time the current thread's run loop serves its
// performs in any common mode; returns at once. For the popover windows'
// presentation hosts.
void performOnCurrentRunLoop(std::function<void()> work);

// The process-wide pop-up state, read by tests and tools.
struct QXMenuContentPopUps {
    // A menu made here is on screen, its tracking running.
    static bool isPresentingPopUp();
    // A request waits for the application to come to the front.
    static bool hasPendingPopUp();
    // No request waiting, no watch, nothing on screen: a test's world ending.
    static void reset();
};
