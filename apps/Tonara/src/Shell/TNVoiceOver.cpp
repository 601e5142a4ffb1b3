// TNVoiceOver: announcements, the VoiceOver state and focus restoration.
#include "TNVoiceOver.h"

#include <chrono>

#include "MWVoiceOver.h"
#include "VoiceOverEnvironment.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

using platform::appkit::AccessibilityElement;
using platform::appkit::View;
using platform::appkit::Window;
using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;

void TNAnnounceForVoiceOver(const std::string& text, int priority, double delay)
{
    if (!MWIsVoiceOverActive() || text.empty())
        return;
    Queue::main()->after(durationFromSeconds(delay), [text, priority] {
        platform::appkit::postAccessibilityNotification(AccessibilityElement::application(),
            platform::appkit::kAccessibilityAnnouncementRequestedNotification,
            {{platform::appkit::kAccessibilityAnnouncementKey, text}, {platform::appkit::kAccessibilityPriorityKey, int64_t(priority)}});
    });
}

std::string TNAnnouncementSubject(const std::vector<std::string>& names, const std::string& plural)
{
    if (names.size() == 1)
        return names.front();
    return std::to_string(names.size()) + " " + plural;
}

// The VoiceOver state.

const std::shared_ptr<TNVoiceOverState>& TNVoiceOverState::shared()
{
    static const auto& state = *new std::shared_ptr<TNVoiceOverState>(make());
    return state;
}

std::shared_ptr<TNVoiceOverState> TNVoiceOverState::make()
{
    auto state = std::make_shared<TNVoiceOverState>(PassKey());
    std::weak_ptr<TNVoiceOverState> weak = state;
    state->m_cancellable = platform::combine::notificationPublisher(platform::appkit::Workspace::shared().notificationCenter(),
        platform::appkit::WorkspaceAccessibilityDisplayOptionsDidChangeNotification)
                               .debounce(durationFromSeconds(kSettleDelay), Queue::main())
                               .sink([weak](const auto&) {
                                   auto alive = weak.lock();
                                   const bool running = MWIsVoiceOverActive();
                                   if (alive && alive->active.get() != running)
                                       alive->active.set(running);
                               });
    return state;
}

TNVoiceOverState::TNVoiceOverState(PassKey) : active(MWIsVoiceOverActive())
{
}

// Focus restoration.

TNVoiceOverFocusRestorer::TNVoiceOverFocusRestorer(std::weak_ptr<View> view, std::weak_ptr<Window> window,
    std::shared_ptr<const void> rowModel)
    : m_view(std::move(view)), m_window(std::move(window)), m_rowModel(std::move(rowModel))
{
}

void TNVoiceOverFocusRestorer::operator()() const
{
    Queue::main()->after(durationFromSeconds(kRestoreDelay), [view = m_view, window = m_window, recorded = m_rowModel] {
        std::shared_ptr<View> focused = view.lock();
        std::shared_ptr<Window> shown = window.lock();
        if (!focused || !shown || focused->window() != shown || focused->isHiddenOrHasHiddenAncestor())
            return;
        const VoiceOverEnvironment& environment = VoiceOverEnvironment::shared();
        std::shared_ptr<const void> model = environment.enclosingRowModel ? environment.enclosingRowModel(*focused) : nullptr;
        if (model != recorded)
            return;
        if (focused->acceptsFirstResponder() && shown->firstResponder() != focused)
            (void)shown->makeFirstResponder(focused);
        if (shown->firstResponder() == focused)
            platform::appkit::postAccessibilityNotification(AccessibilityElement::view(focused),
                platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
        platform::appkit::postAccessibilityNotification(AccessibilityElement::window(shown),
            platform::appkit::kAccessibilityLayoutChangedNotification,
            {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>>{focused}}});
    });
}

std::optional<TNVoiceOverFocusRestorer> makeVoiceOverFocusRestorer()
{
    if (!MWIsVoiceOverActive())
        return std::nullopt;
    const VoiceOverEnvironment& environment = VoiceOverEnvironment::shared();
    std::shared_ptr<View> focused = environment.lastFocusedView ? environment.lastFocusedView() : nullptr;
    std::shared_ptr<Window> window = focused ? focused->window() : nullptr;
    if (!window)
        return std::nullopt;
    std::shared_ptr<const void> model = environment.enclosingRowModel ? environment.enclosingRowModel(*focused) : nullptr;
    return TNVoiceOverFocusRestorer(focused, window, std::move(model));
}
