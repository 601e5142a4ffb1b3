// TNQXVoiceOverSourceExpansion: from the focused element to its source row.
#include "TNQXVoiceOverSourceExpansion.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/VoiceOverCursor.h"
#include "platform/Dispatch/Queue.h"

#include "MWVoiceOver.h"
#include "QXListAccessibilityRowView.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNModelSource.h"
#include "TNQXMainPopoverWindow.h"

using platform::appkit::AccessibilityElementValue;
using platform::appkit::AccessibilityObject;
using platform::appkit::View;

// Follows the accessibility focus and expands the source whose row holds the focused element.
// start() installs a main-queue observer that unpacks the element and hands it to focusDidMove,
// which drops focus that shouldn't expand anything, then climbs the views to a source. The last
// source is remembered weakly, so moves within one row act once.
TNQXVoiceOverSourceExpansion& TNQXVoiceOverSourceExpansion::shared()
{
    static auto& expansion = *new TNQXVoiceOverSourceExpansion;  // Observes for the life of the process.
    return expansion;
}

void TNQXVoiceOverSourceExpansion::start()
{
    if (m_observer)
        return;
    // The closure captures this bare, so the object must outlive the observer; the instance from
    // shared() is never destroyed.
    m_observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr,
        platform::dispatch::Queue::main(), [this](const platform::observation::Notification& notification) {
            const auto* dictionary = notification.userInfo.dictionary();
            const auto* element = dictionary ? dictionary->find(platform::appkit::kAccessibilityFocusedElementKey) : nullptr;
            // A notification without a dictionary or element passes null, which focusDidMove
            // ignores.
            focusDidMove(element ? AccessibilityElementValue::fromValue(*element) : nullptr);
        });
}

void TNQXVoiceOverSourceExpansion::focusDidMove(const std::shared_ptr<AccessibilityObject>& element)
{
    if (!MWIsVoiceOverActive() || !element)
        return;
    // Groups and whole rows must be turned away before the climb below, which could otherwise
    // reach a source from them and expand it.
    if (auto* host = dynamic_cast<QXMarkupAccessibilityHostView*>(element.get()); host && host->childrenMode() == "contain")
        return;
    if (dynamic_cast<QXListAccessibilityRowView*>(element.get()))
        return;
    std::shared_ptr<View> view = std::dynamic_pointer_cast<View>(element);
    if (!view) {
        // A cell isn't a view, so the climb starts at the control that shows it.
        if (auto* cell = dynamic_cast<platform::appkit::Cell*>(element.get()))
            view = cell->controlView();
    }
    if (!view || !std::dynamic_pointer_cast<TNQXMainPopoverWindow>(view->window()))
        return;
    std::shared_ptr<TNModelSource> source;
    // The climb starts at the view itself and stops at the nearest source; views without an
    // element, or with another kind of model, are passed over.
    for (auto step = view; step && !source; step = step->superview()) {
        if (const QXElement* helper = vlHelperMaybe(*step))
            source = std::dynamic_pointer_cast<TNModelSource>(helper->baseModel());
    }
    // Further focus moves in the same source end here, so a source collapsed in the meantime isn't
    // opened again by them.
    if (!source || source == m_currentSource.lock())
        return;
    m_currentSource = source;
    if (!source->isExpanded())
        source->setIsExpanded(true);
}
