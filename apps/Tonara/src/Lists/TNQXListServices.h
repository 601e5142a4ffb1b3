// TNQXListServices: what the lists ask of the application around them (VoiceOver, the modifier keys, the
// motion's spring stamps, popover windows, transition ghosts, width transitions, menus), installable in one place.
#pragma once

// Main queue only. Each member starts with the plain behaviour the lists
// need on their own and is replaced as the service it stands for lands, or
// by a test: a list reads it at the moment of use. The menus popped up are
// recorded (the latest 64), since no menu is drawn on this platform.
//
//     TNQXListServices::shared().voiceOverActive = [] { return true; };

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class AccessibilityObject;
class Menu;
class View;
class Window;
}
class QXModelBase;
class QXMotion;
struct QXSpring;
class TNQXListView;

struct TNQXListServices {
    static TNQXListServices& shared();
    // Puts every member back to its plain behaviour.
    void reset();

    // Whether VoiceOver runs (TNVoiceOverState's, read once per pass).
    std::function<bool()> voiceOverActive;
    // Whether Switch Control is on.
    std::function<bool()> switchControlEnabled;
    // The application's accessibility focused element, or none.
    std::function<std::shared_ptr<platform::appkit::AccessibilityObject>()> focusedElement;
    // Whether Shift is the only one of Shift, Control, Option and Command held (slow motion).
    std::function<bool()> shiftAloneHeld;
    // Gives a row's motion the pass's spring on its four frame channels.
    std::function<void(QXMotion&, const QXSpring&)> applySpring;
    // A slow-motion spring held for the motion a while; nothing here.
    std::function<void(QXMotion&, const QXSpring&)> stampSpring;
    // Rows were built in `window`: a popover window there forgets the roots its shape follows.
    std::function<void(platform::appkit::Window&)> rowsBuiltInWindow;
    // Whether the view is a transition's ghost of a removed view, which lists never count as a row.
    std::function<bool(const platform::appkit::View&)> isTransitionGhost;
    // The list scrolled: a running width transition's scroll animations stop.
    std::function<void(TNQXListView&)> cancelListScrollAnimations;
    // Pops `menu` up at `location` in `view`.
    std::function<void(const std::shared_ptr<platform::appkit::Menu>&, CGPoint, platform::appkit::View&)> popUpMenu;

    struct PoppedUpMenu {
        std::shared_ptr<platform::appkit::Menu> menu;
        CGPoint location;
        std::weak_ptr<platform::appkit::View> view;
    };
    std::vector<PoppedUpMenu> poppedUpMenus;

    // Whether the list's rows may be reordered: its drop registration says so.
    std::function<bool(const TNQXListView&)> listReorderable;
    // Moves the selected rows (or `model`'s block) one row on; false when nothing moved. The list's own move.
    std::function<bool(TNQXListView&, bool forward, const std::shared_ptr<QXModelBase>& model)> moveSelectedRows;
    // The row's place among the list's accessibility elements: the number of shown rows before it; none for a row
    // the list does not hold.
    std::function<std::optional<long>(const TNQXListView&, const platform::appkit::View& row)> accessibilityIndexOfRow;
};
