// AppPopupViewMenuDelegate: the delegate of an application selector menu: hands the chosen application to its owner and keeps the recent ones.
#pragma once

// It stands in for the settings window's own until that window lands: it
// keeps the window a picker sheet would show on, and remembers each chosen
// application (its bundle identifier, else its path, else its custom name),
// newest first, at most kMaxRecent, under "recentAppsPrefsKey" in the
// standard defaults. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CPKAudioSourceMenu.h"

namespace platform::appkit {
class Window;
}

class AppPopupViewMenuDelegate : public CPKAppSelectorMenuDelegate {
public:
    static constexpr const char* kRecentAppsKey = "recentAppsPrefsKey";
    static constexpr size_t kMaxRecent = 10;
    using Selected = std::function<void(const std::shared_ptr<MWApplicationReference>& application)>;

    AppPopupViewMenuDelegate(Selected selected, std::shared_ptr<platform::appkit::Window> window);
    const std::shared_ptr<platform::appkit::Window>& window() const { return m_window; }

    void appSelectorMenuDidChoose(const std::shared_ptr<MWApplicationReference>& application) override;
    // Newest first; what the defaults hold that is no list of texts reads as none.
    static std::vector<std::string> recentApplications();

private:
    Selected m_selected;
    std::shared_ptr<platform::appkit::Window> m_window;
};
