// AppPopupViewMenuDelegate: the delegate of an application selector menu: hands the chosen application to its owner,
// keeps the menu's recent applications and names the window its panel shows on.
#pragma once

// The Settings window's "Add Exclusion" pop-up and the main popover's Add
// Favorite button each make one per opening. A choice reaches `selected`
// inside an animation transaction, so the list change it causes animates
// unless animations are off. The recents are the standard defaults' texts
// under "recentAppsPrefsKey" (none when absent; a list holding anything but
// texts is stored as none). Main thread.
//
//     auto delegate = std::make_shared<AppPopupViewMenuDelegate>([&](auto app) { model.addExclusion(app); }, window);
//     picker.setDelegate(delegate);

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CPKAudioSourceMenu.h"
#include "Mirror.h"
#include "UserDefault.h"

namespace platform::appkit {
class Window;
}

class AppPopupViewMenuDelegate : public CPKAppSelectorMenuDelegate, public MirrorReflecting {
public:
    static constexpr const char* kRecentAppsKey = "recentAppsPrefsKey";
    using Selected = std::function<void(const std::shared_ptr<MWApplicationReference>& application)>;

    AppPopupViewMenuDelegate(Selected selected, std::shared_ptr<platform::appkit::Window> window);

    const Selected& selected() const { return m_selected; }
    void setSelected(Selected selected) { m_selected = std::move(selected); }
    const std::shared_ptr<platform::appkit::Window>& popover() const { return m_popover; }
    void setPopover(std::shared_ptr<platform::appkit::Window> popover) { m_popover = std::move(popover); }
    std::vector<std::string> recents() const { return m_recents.wrappedValue(); }

    void sourceMenuDidSelectApplication(const std::string& path) override;
    void sourceMenuDidSelectSpecialApplication(const std::string& path, const std::optional<std::string>& customName,
        const std::optional<MWImage>& customIcon) override;
    void addApplicationWithRef(const std::shared_ptr<MWApplicationReference>& application) override;
    void sourceMenuWillLoadRecents(std::vector<platform::foundation::Value>& recents) override;
    void sourceMenuDidUpdateRecents(const std::vector<platform::foundation::Value>& recents) override;
    // The sheet shown on the popover window when there is one, else that window; none without a window.
    std::shared_ptr<platform::appkit::Window> sourceMenuShouldPresentApplicationSelectorAsSheetInWindow() override;

    Mirror customMirror() const override;

private:
    void select(const std::shared_ptr<MWApplicationReference>& application);

    Selected m_selected;
    std::shared_ptr<platform::appkit::Window> m_popover;
    UserDefault<std::vector<std::string>> m_recents {kRecentAppsKey, {}};
};
