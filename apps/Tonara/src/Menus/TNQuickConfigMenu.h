// TNQuickConfigLoadMenuItems and TNQuickConfigMenu: the saved Vedid Uvazods as menu rows to load, and around them the
// commands that save the current setup into one, save it as a new one and manage them.
#pragma once

// Both are built afresh from the Vedid Uvazod group at every build: its
// members that are Vedid Uvazods, in order. A row shows the config's symbol
// (13 points in a 22 × 18 image) and its shortcut's spaced combination, the
// registered one, else the one its archive decodes to, else none. The
// "current" config is the one loaded last, while the group still holds it;
// its "Save Changes to “…”" row is enabled only while the setup differs from
// it. The full menu ends with a separator, so whatever follows is set apart.
// Handlers run as main-actor tasks after the menu closes. Main thread.
//
//     TNQuickConfigMenu menu([](QuickConfigMenuAction action, std::shared_ptr<TNQuickConfig> config) { ... });
//     TNQuickConfigLoadMenuItems load(false, [](std::shared_ptr<TNQuickConfig> config) { ... });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MenuView.h"
#include "QuickConfigMenuAction.h"
#include "platform/CoreGraphics/Image.h"

class TNPresetGroup;
class TNQuickConfig;

class TNQuickConfigLoadMenuItems : public MenuComponent<TNQuickConfigLoadMenuItems> {
public:
    using Action = std::function<void(const std::shared_ptr<TNQuickConfig>& config)>;
    static constexpr const char* kHeaderTitle = "Vedid Uvazods";
    static constexpr const char* kNoneSavedTitle = "No Vedid Uvazods Saved";
    static constexpr double kSymbolPointSize = 13;
    static constexpr CGSize kImageSize {22, 18};

    TNQuickConfigLoadMenuItems(bool showHeader, Action action)
        : m_showHeader(showHeader)
        , m_action(std::move(action))
    {
    }

    AnyMenuView body() const override;

    // The group's members that are Vedid Uvazods, in order.
    static std::vector<std::shared_ptr<TNQuickConfig>> quickConfigs();
    // The config loaded last, while the group holds it; none otherwise.
    static std::shared_ptr<TNQuickConfig> currentQuickConfig();
    // The text of the config's shortcut ("⇧ ⌘ 1"); empty without a combination.
    static std::string keyEquivalentText(const TNQuickConfig& config);
    // The row's image for the config's icon name; none without one.
    static std::optional<platform::graphics::Image> image(const TNQuickConfig& config);

    // Where the Vedid Uvazods come from; none: the application's group. For tests and tools.
    static void setGroupForTesting(std::shared_ptr<TNPresetGroup> group);
    static std::shared_ptr<TNPresetGroup> group();

private:
    bool m_showHeader;
    Action m_action;
};

class TNQuickConfigMenu : public MenuComponent<TNQuickConfigMenu> {
public:
    using Action = std::function<void(QuickConfigMenuAction action, const std::shared_ptr<TNQuickConfig>& config)>;
    static constexpr const char* kSaveAsTitle = "Save As…";
    static constexpr const char* kManageTitle = "Manage Vedid Uvazods…";

    explicit TNQuickConfigMenu(Action action, MenuIdentity identity = MenuIdentity::fresh())
        : m_action(std::move(action))
        , m_id(std::move(identity))
    {
    }

    AnyMenuView body() const override;
    MenuIdentity mID() const override { return m_id; }

    // "Save Changes to “Evening”".
    static std::string saveChangesTitle(const std::string& name);

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    Action m_action;
    MenuIdentity m_id;
};
