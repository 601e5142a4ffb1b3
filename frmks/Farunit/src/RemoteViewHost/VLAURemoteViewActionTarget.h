// VLAURemoteViewActionTarget: the stand-in target through which the application's menu actions reach a guest.
#pragma once

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Responder.h"

#include <memory>
#include <string>

class VLAURemoteView;

// Answers one action, enabled as the guest said, and sends it to the guest
// through its remote view while that lives. Main thread.
class VLAURemoteViewActionTarget : public platform::appkit::Responder,
                                   public platform::appkit::ActionResponder,
                                   public platform::appkit::MenuItemValidation {
public:
    VLAURemoteViewActionTarget(std::weak_ptr<VLAURemoteView> view, std::string action, bool enabled)
        : m_view(std::move(view)), m_action(std::move(action)), m_enabled(enabled)
    {
    }
    const std::string& action() const { return m_action; }
    bool enabled() const { return m_enabled; }
    std::shared_ptr<VLAURemoteView> view() const { return m_view.lock(); }

    bool respondsToAction(std::string_view action) const override { return action == m_action; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;
    bool validateMenuItem(const platform::appkit::MenuItem&) override { return m_enabled; }

private:
    const std::weak_ptr<VLAURemoteView> m_view;
    const std::string m_action;
    const bool m_enabled;
};
