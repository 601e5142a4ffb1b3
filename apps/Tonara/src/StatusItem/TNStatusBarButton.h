// TNStatusBarButton: the class every status item's button is changed to in place: presses routed to the item's
// interaction as the running system needs, the whole button one hit target, and file drags announced to the owner.
#pragma once

// The button keeps everything the platform set up; what this class adds
// rides on the button as associated values (the file-drag handler, whether a
// file drag is over it, the item's replicant updater). With the system's
// expanded-interface sessions a press goes through the button's own tracking,
// which begins the session; without them the action is sent on mouse down at
// once and releases do nothing. Main thread.
//
//     TNStatusBarButton::adopt(*item->button());
//     TNStatusBarButton::setFileDropHandler(*item->button(), [] { showPopover(); });

#include <functional>
#include <memory>

#include "platform/AppKit/StatusItem.h"

class StatusItemReplicantUpdater;

class TNStatusBarButton : public platform::appkit::StatusBarButtonClass {
public:
    static constexpr const char* kClassName = "TNStatusBarButton";

    // Changes the button's class to this one (the same class object for every button).
    static void adopt(platform::appkit::StatusBarButton& button);
    static bool isAdoptedBy(const platform::appkit::View& view);

    // A handler registers the button for file URLs; none takes it and every dragged type away.
    static void setFileDropHandler(platform::appkit::StatusBarButton& button, std::function<void()> handler);
    static bool isDragHovering(const platform::appkit::StatusBarButton& button);
    static std::shared_ptr<StatusItemReplicantUpdater> replicantUpdater(const platform::appkit::View& button);
    static void setReplicantUpdater(platform::appkit::StatusBarButton& button, std::shared_ptr<StatusItemReplicantUpdater> updater);

    std::string name() const override { return kClassName; }
    void mouseDown(platform::appkit::StatusBarButton& button, const platform::appkit::Event& event) override;
    void rightMouseDown(platform::appkit::StatusBarButton& button, const platform::appkit::Event& event) override;
    void mouseUp(platform::appkit::StatusBarButton& button, const platform::appkit::Event& event) override;
    void rightMouseUp(platform::appkit::StatusBarButton& button, const platform::appkit::Event& event) override;
    std::shared_ptr<platform::appkit::View> hitTest(platform::appkit::StatusBarButton& button, CGPoint point) override;
    platform::appkit::DragOperation draggingEntered(platform::appkit::StatusBarButton& button,
        const platform::appkit::DraggingInfo& info) override;
    platform::appkit::DragOperation draggingUpdated(platform::appkit::StatusBarButton& button,
        const platform::appkit::DraggingInfo& info) override;
    void draggingExited(platform::appkit::StatusBarButton& button, const platform::appkit::DraggingInfo* info) override;
    bool performDragOperation(platform::appkit::StatusBarButton& button, const platform::appkit::DraggingInfo& info) override;

private:
    void press(platform::appkit::StatusBarButton& button, const platform::appkit::Event& event);
};
