// TNQXSettingsModel: the one model of the Settings window: the tab shown, and every setting the panes bind, read from
// and written to its owner; the excluded applications' list; the window's key, resize and System Settings rules.
#pragma once

// Made on first use of shared() and kept for the process; main thread. It
// owns no setting: each read asks the owner (the preferences, the engine,
// the login items, the permissions, the theme centre) and each write goes
// straight back, so the model watches those owners and sends modelChanged()
// when one of them changes. What belongs to the application controller
// (the permissions, the media keys, settings mode) is reached through the
// owners the application installs; without them the model reads those
// settings as off and leaves them alone.
//
//     auto model = TNQXSettingsModel::shared();
//     model->selectTab("audio");               // "" first, then "audio"; saved under "settingsPane"
//     model->setLatencyValue(1.6f);            // the engine's latency becomes high

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Geometry.h"
#include "platform/CoreGraphics/Image.h"

#include "QXListDropProtocols.h"
#include "QXModelBase.h"
#include "TNAudioLatencyMode.h"
#include "TNQXExcludedApplications.h"

namespace platform::appkit {
class Window;
}
namespace platform::graphics {
class DrawingContext;
}
class TNAudioMediaKeyListenerController;
class AppPopupViewMenuDelegate;
class CPKAudioSourceMenu;

// What the application controller keeps and the settings reach.
struct TNSettingsModelOwners {
    std::function<bool()> accessibilityPermissionGranted;
    std::function<void()> showAccessibilityPermissions;
    std::function<std::shared_ptr<TNAudioMediaKeyListenerController>()> mediaKeyController;
    // Called with true when the first window shown beside System Settings comes, false when the last one goes.
    std::function<void(bool)> besideSystemSettings;
    // The application controller's version checks: shown, for developer news, and without a window.
    std::function<void()> checkForUpdate;
    std::function<void()> checkForDeveloperNews;
    std::function<void()> checkForUpdateWithoutUI;
};

class TNQXSettingsModel : public QXModelBase, public QXListDropOwner {
public:
    static constexpr const char* kGeneralTab = "general";
    static constexpr const char* kAudioTab = "audio";
    static constexpr const char* kAppearanceTab = "appearance";
    static constexpr const char* kExclusionsDropContext = "excludedApplications";
    static constexpr const char* kApplicationDragType = "com.velmora.tonara.application";
    static constexpr const char* kSystemSettingsBundleIdentifier = "com.apple.systempreferences";
    static constexpr uint16_t kDeleteKeyCode = platform::appkit::kVK_Delete;
    static constexpr uint16_t kForwardDeleteKeyCode = platform::appkit::kVK_ForwardDelete;

    static const std::shared_ptr<TNQXSettingsModel>& shared();
    static void setOwners(TNSettingsModelOwners owners);
    static const TNSettingsModelOwners& owners();

    TNQXSettingsModel();
    ~TNQXSettingsModel() override;
    std::string className() const override { return "TNQXSettingsModel"; }

    // --- Tabs.
    const std::string& selectedTab() const { return m_selectedTab; }
    // Stored (and, when it names a tab, saved); another text shows no tab.
    void setSelectedTab(const std::string& tab);
    // Nothing for the tab shown; otherwise "" first, then the tab, so the old pane goes before the new one shows.
    void selectTab(const std::string& tab);

    // --- General.
    bool isInLoginItems() const;
    // Adds or removes the entry only when that changes membership.
    void setIsInLoginItems(bool wanted);
    bool playFeedback() const;
    void setPlayFeedback(bool enabled);
    bool superVolumeKeys() const;
    void setSuperVolumeKeys(bool enabled);
    bool accessibilityPermissionGranted() const;
    void showAccessibilityPermissions();
    bool versionCheckingEnabled() const;
    void setVersionCheckingEnabled(bool enabled);
    bool testReleasesEnabled() const;
    void setTestReleasesEnabled(bool enabled);
    std::string updateChannelValue() const;

    // --- Audio.
    float latencyValue() const;
    void setLatencyValue(float value);
    std::string latencyLabel() const;
    // The mode a slider value selects: rounded half away from zero; 0 low, 2 high, anything else medium.
    static TNAudioLatencyMode latencyModeForSliderValue(float value);

    const std::shared_ptr<TNQXExcludedApplicationsTree>& exclusions() const { return m_exclusions; }
    bool exclusionsDropTargeted() const { return m_exclusionsDropTargeted; }
    void syncExclusions();
    // Nothing for an application excluded already; otherwise excluded, listed and announced.
    void addExclusion(const TNAudioApplicationReference& reference);
    bool removeExclusionDisabled() const;
    void removeSelectedExclusion();
    // Rows for the dropped applications not excluded yet; not inserted.
    struct DroppedItem {
        // The application's own drag type's data, when the item carries it.
        std::optional<TNAudioApplicationReference> application;
        std::vector<std::string> filePaths;
    };
    std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> importExclusionsFrom(const std::vector<DroppedItem>& items);
    // The applications of one dropped item: its application, else its ".app" paths (any case) that pass the checks.
    static std::vector<TNAudioApplicationReference> applicationsOfDroppedItem(const DroppedItem& item);
    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from,
        long index, const std::optional<std::string>& context) override;
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::optional<std::string>& context) override;
    std::vector<std::shared_ptr<QXModelBase>> qxSelectionOrderForListWithContext(const std::optional<std::string>& context) const;
    // Follows the drop session's target: true while it is a list registered under kExclusionsDropContext.
    void setExclusionsDropTargeted(bool targeted);
    // The picker holds its delegate weakly: both are kept here from one opening of the pop-up to the next.
    void retainExclusionMenu(std::shared_ptr<CPKAudioSourceMenu> menu, std::shared_ptr<AppPopupViewMenuDelegate> delegate);
    const std::shared_ptr<CPKAudioSourceMenu>& exclusionSourceMenu() const { return m_exclusionSourceMenu; }
    const std::shared_ptr<AppPopupViewMenuDelegate>& exclusionMenuDelegate() const { return m_exclusionMenuDelegate; }

    // --- Appearance.
    static const std::vector<std::string>& accentColorNames();
    std::string accentColorValue() const;
    // A name of the table, in its exact case, stores its index and applies it; any other text changes nothing.
    void setAccentColorValue(const std::string& name);
    // The swatch's fill: the table's colour, the system's accent past its end.
    static platform::graphics::Color accentSwatchColor(int64_t index);
    static void drawAccentSwatchWithIndex(int64_t index, platform::graphics::DrawingContext& context, CGRect rect);
    static const std::vector<std::string>& menuIconNames();
    std::string menuIconValue() const;
    void setMenuIconValue(const std::string& text);
    // The symbol or image the menu-bar icon choice shows, always a template.
    std::string menuIconImageName() const;
    // The swatch of an accent index as an image of `size`, made once per index and size.
    static std::optional<platform::graphics::Image> accentSwatchImage(int64_t index, CGSize size);


    // --- Window rules.
    // Delete or Forward Delete with Command as the only modifier: the selected exclusions go, and true.
    bool handleWindowKeyEquivalent(uint16_t keyCode, uint64_t modifierFlags);
    static double windowAnimationResizeTime(bool animationsOff, uint64_t modifiersHeld);
    void windowStateDidChange(const std::shared_ptr<platform::appkit::Window>& window, bool isVisible,
        const std::optional<std::string>& frontmostBundleID);
    size_t windowsBesideSystemSettings() const;

private:
    void registerKeys();
    void subscribe();
    void addDroppedReferences(const std::vector<TNAudioApplicationReference>& references);
    void setStoredTab(const std::string& tab);

    std::shared_ptr<TNQXExcludedApplicationsTree> m_exclusions;
    bool m_exclusionsDropTargeted = false;
    std::shared_ptr<CPKAudioSourceMenu> m_exclusionSourceMenu;
    std::shared_ptr<AppPopupViewMenuDelegate> m_exclusionMenuDelegate;
    std::string m_selectedTab;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::vector<std::shared_ptr<void>> m_observers;
    std::set<std::weak_ptr<platform::appkit::Window>, std::owner_less<>> m_besideSystemSettings;
    bool m_inSettingsMode = false;
};
