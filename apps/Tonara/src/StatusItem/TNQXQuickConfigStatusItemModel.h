// TNQXQuickConfigStatusItemModel and QuickConfigStatusItemMenu: the Vedid Uvazods item of the menu bar: its icon's
// spin token following the loads, the spoken list of Vedid Uvazods, the menu items a markup menu control presents,
// and the menu the item opens.
#pragma once

// The spin token goes up by one each time the models begin loading a
// Vedid Uvazod (their load counter moved), so loading the same one twice
// spins twice; a commit of the group (a rename, an addition, a removal)
// rebuilds the menu items without spinning. Writing an identifier to
// quickConfigChoice loads that Vedid Uvazod and returns the property to ""
// at once, so the same choice loads again; an unknown identifier loads
// nothing. Members of the group that are not Vedid Uvazods are skipped
// everywhere. Main thread.
//
//     auto& model = TNQXQuickConfigStatusItemModel::shared();
//     model->setQuickConfigChoice(config->uuid());   // loaded, choice back to ""

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuView.h"
#include "QXMarkupNode.h"
#include "QXModelBase.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"

class QXMenuItem;
namespace platform::appkit {
class Menu;
}
class TNPresetGroup;
class TNQuickConfig;

class TNQXQuickConfigStatusItemModel : public QXModelBase {
public:
    static constexpr const char* kTitle = "Vedid Uvazods";
    static constexpr const char* kHelp = "Show the Vedid Uvazods menu";
    static constexpr double kIconSide = 22;

    // What loading a chosen Vedid Uvazod does; the application controller's loading installs it.
    using Loader = std::function<void(const std::shared_ptr<TNQuickConfig>& config)>;
    static void setLoader(Loader loader);
    static void load(const std::shared_ptr<TNQuickConfig>& config);

    static const std::shared_ptr<TNQXQuickConfigStatusItemModel>& shared();
    // A model of its own (observing the models list and group there are now); for tests.
    static std::shared_ptr<TNQXQuickConfigStatusItemModel> create();
    ~TNQXQuickConfigStatusItemModel() override;
    std::string className() const override { return "TNQXQuickConfigStatusItemModel"; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    int64_t loadSpinToken() const { return m_loadSpinToken.get(); }
    void setLoadSpinToken(int64_t token) { m_loadSpinToken.set(token, *this); }
    bool menuPresented() const { return m_menuPresented.get(); }
    void setMenuPresented(bool presented) { m_menuPresented.set(presented, *this); }
    std::string quickConfigChoice() const { return m_quickConfigChoice.get(); }
    void setQuickConfigChoice(std::string identifier);
    const std::vector<std::shared_ptr<QXMenuItem>>& menuItems() const { return m_menuItems; }
    void setMenuItems(std::vector<std::shared_ptr<QXMenuItem>> items);
    int64_t observedConfigLoadedFlag() const { return m_observedConfigLoadedFlag; }

    // The Vedid Uvazods' names joined by ", ".
    std::string accessibilityValue() const;
    // The menu items made again from the group.
    void sync();

    // The item's markup: the 22-point icon spinning on the token, one accessibility element.
    static QXMarkupNode markup();

    struct PassKey {
        explicit PassKey() = default;
    };
    explicit TNQXQuickConfigStatusItemModel(PassKey);

private:
    class ModelsChanges : public QXModelObserver {
    public:
        explicit ModelsChanges(TNQXQuickConfigStatusItemModel& model) : m_model(model) { }
        void modelDidChange(QXModelBase&) override { m_model.followLoads(); }

    private:
        TNQXQuickConfigStatusItemModel& m_model;
    };
    class GroupCommits : public QXModelObserver {
    public:
        explicit GroupCommits(TNQXQuickConfigStatusItemModel& model) : m_model(model) { }
        void modelDidCommit(QXModelBase&) override { m_model.sync(); }

    private:
        TNQXQuickConfigStatusItemModel& m_model;
    };

    void followLoads();
    void registerKeys();

    std::string m_title = kTitle;
    QXModelUpdating<int64_t> m_loadSpinToken{0};
    QXModelUpdating<bool> m_menuPresented{false};
    QXModelUpdating<std::string> m_quickConfigChoice{""};
    std::vector<std::shared_ptr<QXMenuItem>> m_menuItems;
    int64_t m_observedConfigLoadedFlag = 0;
    ModelsChanges m_modelsChanges{*this};
    GroupCommits m_groupCommits{*this};
    std::weak_ptr<QXModelBase> m_models;
    std::weak_ptr<QXModelBase> m_group;
};

// The menu the Vedid Uvazods item opens: the load rows under their header, each loading its Vedid Uvazod.
class QuickConfigStatusItemMenu : public MenuComponent<QuickConfigStatusItemMenu> {
public:
    AnyMenuView body() const override;
};

// The Vedid Uvazods item's menu: a status item's menu (statusItemMenu) of one QuickConfigStatusItemMenu, made afresh
// each time it opens.
std::shared_ptr<platform::appkit::Menu> quickConfigStatusItemMenu();
