// TNQXSettingsModel: the settings window's model: its content (the tab bar over the shown tab's pane), the tab
// chosen, the excluded applications with the one selected, and the windows shown beside System Settings.
#pragma once

// The one model of the settings window (shared()), made on first use; main
// thread. Its keys are what the content binds: the three tabs' selected
// flags, the preferences the panes switch, the accent options and the
// exclusion rows. The content stands in for the full settings: a General
// pane of switches, an Appearance pane of the nine accents, an Audio pane
// listing the excluded applications (the first kShownExclusions of them).
// Choosing a tab stores it ("settingsPane"); choosing an accent stores it and
// applies it to the theme.
//
//     auto model = TNQXSettingsModel::shared();
//     model->setExclusions({"Music", "Podcasts"});
//     model->selectExclusion(0);
//     model->removeSelectedExclusion();   // "Podcasts" is left

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QXMarkupNode.h"
#include "QXModelBase.h"
#include "SettingsPaneState.h"

namespace platform::appkit {
class Window;
}

class TNQXSettingsModel : public QXModelBase {
public:
    static constexpr size_t kShownExclusions = 6;

    static const std::shared_ptr<TNQXSettingsModel>& shared();
    TNQXSettingsModel();
    std::string className() const override { return "TNQXSettingsModel"; }

    // The window's content, built afresh at each call.
    QXMarkupNode rootMarkup();

    // The tab of that place in the tab bar's order (general, audio, appearance), stored; another index changes nothing.
    void selectTab(int index);
    void selectTab(SelectedTab tab);

    const std::vector<std::string>& exclusions() const { return m_exclusions; }
    void setExclusions(std::vector<std::string> exclusions);
    const std::optional<size_t>& selectedExclusion() const { return m_selectedExclusion; }
    // None, or an index past the list, selects nothing.
    void selectExclusion(std::optional<size_t> index);
    // The selected application is no longer excluded; nothing while none is selected.
    void removeSelectedExclusion();

    // The accent option of that index stored and applied; an index past the nine changes nothing.
    void selectAccent(int64_t index);

    // Keeps settings mode in step with the windows shown beside System
    // Settings: the controller enters it when the first such window comes and
    // leaves it when the last one goes. Main actor.
    void windowStateDidChange(const std::shared_ptr<platform::appkit::Window>& window, bool besideSystemSettings);
    size_t windowsBesideSystemSettings() const;

private:
    void registerKeys();
    void tabChanged();

    std::vector<std::string> m_exclusions;
    std::optional<size_t> m_selectedExclusion;
    std::set<std::weak_ptr<platform::appkit::Window>, std::owner_less<>> m_besideSystemSettings;
    bool m_inSettingsMode = false;
};
