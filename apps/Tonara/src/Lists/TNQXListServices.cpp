// TNQXListServices: the plain behaviour of each service, and the record of menus popped up.
#include "TNQXListServices.h"

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/QuartzCore/Layer.h"

#include "ModifierFlagMonitor.h"
#include "QXListDropRegistration.h"
#include "QXMarkupTransitionGhost.h"
#include "QXMotion.h"
#include "TNQXListView.h"
#include "TNQXWidthTransition.h"
#include "TNVoiceOver.h"

namespace {

// Holds the default closure for each service and the one shared instance that lists read them
// from. The instance is filled by `reset()` before `shared()` first returns it, so no member is an
// empty function at that point. A later `reset()` throws away installed replacements and empties
// the menu record as well.
constexpr uint64_t kModifierMask = 0x1E0000;
constexpr uint64_t kShiftAlone = 0x20000;
constexpr size_t kPoppedUpRecord = 64;

} // namespace

TNQXListServices& TNQXListServices::shared()
{
    static auto& services = *[] {
        // Never deleted, so code that runs while statics are being destroyed can still use it.
        auto* made = new TNQXListServices;
        made->reset();
        return made;
    }();
    return services;
}

void TNQXListServices::reset()
{
    voiceOverActive = [] { return TNVoiceOverState::shared()->active.get(); };
    switchControlEnabled = [] { return false; };
    focusedElement = [] { return std::shared_ptr<platform::appkit::AccessibilityObject>(); };
    // Bits outside the mask are dropped before comparing. With 0x20000 and 0x40000 both set the
    // masked value is 0x60000, so the answer is false.
    shiftAloneHeld = [] { return (ModifierFlagMonitor::shared().modifiersPressed.get() & kModifierMask) == kShiftAlone; };
    applySpring = [](QXMotion& motion, const QXSpring& spring) { motion.setSpring(spring, QXMotion::kFrameChannels); };
    stampSpring = [](QXMotion&, const QXSpring&) { };
    rowsBuiltInWindow = [](platform::appkit::Window&) { };
    isTransitionGhost = [](const platform::appkit::View& view) { return dynamic_cast<const QXMarkupTransitionGhost*>(&view) != nullptr; };
    cancelListScrollAnimations = [](TNQXListView& list) { TNQXWidthTransition::dropVerticalAnimations(list); };
    popUpMenu = [this](const std::shared_ptr<platform::appkit::Menu>& menu, CGPoint location, platform::appkit::View& view) {
        // At 64 entries the oldest goes first, so the record never grows past that.
        if (poppedUpMenus.size() == kPoppedUpRecord)
            poppedUpMenus.erase(poppedUpMenus.begin());
        // The record keeps the menu alive but holds the view weakly, so it does not prolong the
        // life of a closed list.
        poppedUpMenus.push_back({menu, location, view.weak_from_this()});
    };
    poppedUpMenus.clear();
    listReorderable = [](const TNQXListView& list) {
        auto registration = QXListDropRegistration::registration(list);
        return registration && registration->reorderable();
    };
    moveSelectedRows = [](TNQXListView& list, bool forward, const std::shared_ptr<QXModelBase>& model) {
        return list.moveSelectedRows(forward, model);
    };
    accessibilityIndexOfRow = [](const TNQXListView& list, const platform::appkit::View& row) { return list.accessibilityIndexOfRow(row); };
}
