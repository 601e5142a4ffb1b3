// StatusButton: one menu-bar item of the application: a variable-length status item showing markup content, its
// presses handled by a StatusItemInteraction, its remembered place in the bar, and its copies on other screens.
#pragma once

// Releasing the object removes the item; an item the user dragged out of the
// bar (where removal is allowed) is removed at once and its place
// remembered. The place is "NSStatusItem Preferred Position <autosave name>"
// in the standard defaults: points from the screen's right edge to the item.
// A new item with nothing stored is put 20 points left of the main item.
// Main thread; observations deliver on the main queue.
//
//     auto button = StatusButton::create(false, false, [](bool) {}, "TNMainAppMenuIcon", {model},
//         [](CGFloat width) { return std::vector<QXMarkupNode>{menuBarIcon(width)}; });
//     button->interaction()->setOnExpandedSessionBegin([] { ... });

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "QXMarkupNode.h"

namespace platform::appkit {
class StatusItem;
class View;
}
namespace platform::observation {
class Observer;
}
namespace platform::dispatch {
class WorkItem;
}
class QXModelBase;
class StatusItemInteraction;
class StatusItemReplicantUpdater;
class TNQXModelChangeObserver;

inline constexpr const char* TNMainStatusItemAutosaveName = "TNMainAppMenuIcon";

class StatusButton : public std::enable_shared_from_this<StatusButton> {
public:
    using Content = std::function<std::vector<QXMarkupNode>(CGFloat width)>;

    static constexpr CGFloat kContentWidth = 52;
    static constexpr CGFloat kContentHeight = 22;
    static constexpr CGFloat kNewItemOffset = 20;
    static constexpr double kReplicantTriggerDebounce = 0.1;
    static constexpr double kModelChangeDebounce = 0.15;
    static constexpr double kShiftModelChangeDebounce = 0.6;

    // Stops the process when the content builds no view: that is a fault of the caller's markup.
    static std::shared_ptr<StatusButton> create(bool reclaimsActivationOnPress, bool allowsRemoval,
        std::function<void(bool visible)> onVisibilityChange, std::string autosaveName,
        std::vector<std::shared_ptr<QXModelBase>> models, Content content);
    ~StatusButton();
    StatusButton(const StatusButton&) = delete;
    StatusButton& operator=(const StatusButton&) = delete;

    const std::shared_ptr<platform::appkit::StatusItem>& statusItem() const { return m_statusItem; }
    const std::shared_ptr<StatusItemInteraction>& interaction() const { return m_interaction; }
    const std::shared_ptr<StatusItemReplicantUpdater>& replicantUpdater() const { return m_replicantUpdater; }
    bool replicantsVisible() const { return m_replicantsVisible; }
    const std::shared_ptr<platform::appkit::View>& contentView() const { return m_contentView; }

    static std::string preferredPositionKey(const std::string& autosaveName);
    // A stored place for a name that has none: the main item's plus 20, or 20.
    static void initializePositionWithAutoSaveName(const std::string& autosaveName);
    // The width the button adds to its content.
    static CGFloat statusItemContentWidthForReport();
    // Stores max(x, 0) as the item's place and lets the platform place it again.
    void storePreferredPosition(CGFloat x);
    void updateReplicantVisibility();

    struct PassKey {
        explicit PassKey() = default;
    };
    StatusButton(PassKey, bool reclaimsActivationOnPress);

private:
    void build(bool allowsRemoval, std::function<void(bool)> onVisibilityChange, const std::string& autosaveName,
        const std::vector<std::shared_ptr<QXModelBase>>& models, const Content& content);
    void visibilityChanged(bool visible);
    void observeModels(const std::vector<std::shared_ptr<QXModelBase>>& models);
    void installContent();
    void observeReplicantTriggers();
    void replicantTrigger();

    const std::shared_ptr<platform::appkit::StatusItem> m_statusItem;
    const std::shared_ptr<StatusItemInteraction> m_interaction;
    std::vector<std::shared_ptr<void>> m_cancellable;
    std::vector<std::shared_ptr<TNQXModelChangeObserver>> m_modelObservers;
    const std::shared_ptr<StatusItemReplicantUpdater> m_replicantUpdater;
    bool m_replicantsVisible = false;
    std::function<void(bool)> m_onVisibilityChange;
    std::shared_ptr<platform::appkit::View> m_contentView;
    std::shared_ptr<platform::dispatch::WorkItem> m_triggerDebounce;
    std::shared_ptr<platform::dispatch::WorkItem> m_modelDebounce;
};
