// TNQXQuickConfigStatusItemModel: the menu items from the group, the loads followed, a choice loaded.
#include "TNQXQuickConfigStatusItemModel.h"

#include "MenuGroup.h"
#include "ModelsList.h"
#include "QXGestures.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupAxis.h"
#include "StatusItemMenu.h"
#include "TNPresetGroup.h"
#include "TNQXQuickConfigsIconView.h"
#include "TNQuickConfig.h"
#include "TNQuickConfigMenu.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AnyValue.h"

using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Allocated once and never freed, so it stays usable while other statics are destroyed at exit. It
// holds an empty function until setLoader is called.
TNQXQuickConfigStatusItemModel::Loader& installedLoader()
{
    static auto* loader = new TNQXQuickConfigStatusItemModel::Loader();
    return *loader;
}

} // namespace

void TNQXQuickConfigStatusItemModel::setLoader(Loader loader)
{
    installedLoader() = std::move(loader);
}

// Both ways of choosing, the quickConfigChoice property and the menu rows, end here. A null config
// or an uninstalled loader makes it a no-op, so callers needn't check either.
void TNQXQuickConfigStatusItemModel::load(const std::shared_ptr<TNQuickConfig>& config)
{
    if (config && installedLoader())
        installedLoader()(config);
}

// Built on the first call, which fixes the models list and group it observes to those current at
// that moment. It is never destroyed, so its observers stay registered.
const std::shared_ptr<TNQXQuickConfigStatusItemModel>& TNQXQuickConfigStatusItemModel::shared()
{
    static auto* model = new std::shared_ptr<TNQXQuickConfigStatusItemModel>(create());
    return *model;
}

std::shared_ptr<TNQXQuickConfigStatusItemModel> TNQXQuickConfigStatusItemModel::create()
{
    return std::make_shared<TNQXQuickConfigStatusItemModel>(PassKey());
}

TNQXQuickConfigStatusItemModel::TNQXQuickConfigStatusItemModel(PassKey)
{
    registerKeys();
    if (std::shared_ptr<ModelsList> models = ModelsList::current()) {
        // Taken before observing, so loads that happened before this model existed don't spin the
        // icon.
        m_observedConfigLoadedFlag = models->configLoadedFlag();
        models->addChangeObserver(m_modelsChanges);
        m_models = models;
    }
    if (std::shared_ptr<TNPresetGroup> group = TNQuickConfigLoadMenuItems::group()) {
        group->addCommitObserver(m_groupCommits);
        m_group = group;
    }
    // Gives the model its menu items from the start, without waiting for a commit of the group.
    sync();
}

// The observers are members that refer back to this model, so they must be unregistered before it
// goes. A failed lock means that the observed object is already gone and there is nothing to
// remove from.
TNQXQuickConfigStatusItemModel::~TNQXQuickConfigStatusItemModel()
{
    if (auto models = m_models.lock())
        models->removeObserver(m_modelsChanges);
    if (auto group = m_group.lock())
        group->removeObserver(m_groupCommits);
}

void TNQXQuickConfigStatusItemModel::registerKeys()
{
    setRegisteringClass("TNQXQuickConfigStatusItemModel");
    registerKey("title", [this] { return AnyValue(m_title); });
    registerKey("loadSpinToken", [this] { return AnyValue(loadSpinToken()); });
    // The setter answers false for a value of another type and leaves the property as it was;
    // quickConfigChoice below does the same.
    registerKey("menuPresented", [this] { return AnyValue(menuPresented()); }, [this](const AnyValue& value) {
        const bool* presented = value.get<bool>();
        if (!presented)
            return false;
        setMenuPresented(*presented);
        return true;
    }, false);
    registerKey("quickConfigChoice", [this] { return AnyValue(quickConfigChoice()); }, [this](const AnyValue& value) {
        const std::string* identifier = value.get<std::string>();
        if (!identifier)
            return false;
        setQuickConfigChoice(*identifier);
        return true;
    }, false);
    registerKey("accessibilityValue", [this] { return AnyValue(accessibilityValue()); });
}

// An equal title returns early, so observers aren't told of a change that didn't happen.
void TNQXQuickConfigStatusItemModel::setTitle(std::string title)
{
    if (title == m_title)
        return;
    m_title = std::move(title);
    modelChanged();
}

// Notifies without comparing, unlike setTitle, so each sync() counts as a change even when the
// names are the same.
void TNQXQuickConfigStatusItemModel::setMenuItems(std::vector<std::shared_ptr<QXMenuItem>> items)
{
    m_menuItems = std::move(items);
    modelChanged();
}

std::string TNQXQuickConfigStatusItemModel::accessibilityValue() const
{
    std::string joined;
    for (const auto& config : TNQuickConfigLoadMenuItems::quickConfigs()) {
        if (!joined.empty())
            joined += ", ";
        joined += config->name();
    }
    return joined;
}

// Each item carries its config's uuid as its value, the same identifier that setQuickConfigChoice
// looks up in the group.
void TNQXQuickConfigStatusItemModel::sync()
{
    std::vector<std::shared_ptr<QXMenuItem>> items;
    for (const auto& config : TNQuickConfigLoadMenuItems::quickConfigs())
        items.push_back(QXMenuItem::itemWithTitle(config->name(), Value(config->uuid())));
    setMenuItems(std::move(items));
}

// Runs on any change of the models list, so the counter comparison picks out the loads. Several
// loads between two notifications make one spin: observed 3 and now 5 stores 5 and adds 1 to the
// token.
void TNQXQuickConfigStatusItemModel::followLoads()
{
    std::shared_ptr<QXModelBase> held = m_models.lock();
    auto models = std::dynamic_pointer_cast<ModelsList>(held);
    if (!models || models->configLoadedFlag() == m_observedConfigLoadedFlag)
        return;
    // Stored before sync() and the token notify observers, so a nested call finds the counter
    // equal and stops instead of spinning again.
    m_observedConfigLoadedFlag = models->configLoadedFlag();
    sync();
    // The spin follows the load counter, not the config: the same config loaded twice spins twice.
    setLoadSpinToken(loadSpinToken() + 1);
}

// Just an empty or unchanged identifier is stored. The property starts as "", so writing "A" goes
// on to the load while the property stays "", and a second "A" again differs from it and loads
// again.
void TNQXQuickConfigStatusItemModel::setQuickConfigChoice(std::string identifier)
{
    const std::string previous = m_quickConfigChoice.get();
    if (identifier.empty() || identifier == previous) {
        m_quickConfigChoice.set(std::move(identifier), *this);
        return;
    }
    // Back at rest at once, so that choosing the same config again is a change again.
    setMenuPresented(false);
    std::shared_ptr<TNPresetGroup> group = TNQuickConfigLoadMenuItems::group();
    if (!group)
        return;
    // An identifier that isn't found, or a preset of another type, becomes null in the cast, and
    // load() ignores null.
    load(std::dynamic_pointer_cast<TNQuickConfig>(group->presetWithUUID(identifier, false)));
}

QXMarkupNode TNQXQuickConfigStatusItemModel::markup()
{
    QXMarkupNode icon = QXQuickConfigsIconMarkup::quickConfigsIcon("loadSpinToken", std::nullopt)
        .size(kIconSide, kIconSide)
        .attribute("axIsIgnored", true);
    // The icon is hidden from accessibility and the stack speaks for it as one element. Its value
    // is read through the "accessibilityValue" key, which must keep the name given in
    // registerKeys().
    return QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {icon})
        .size(std::nullopt, kIconSide)
        .hug(QXMarkupAxis::x)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .accessibilityTitle(kTitle)
        .attribute("axValueKeyPath", Value(std::string("accessibilityValue")))
        .attribute("axHelp", Value(std::string(kHelp)));
}

AnyMenuView QuickConfigStatusItemMenu::body() const
{
    // The rows call load() directly and leave quickConfigChoice alone, so no model instance is
    // needed to use the menu.
    return MenuGroup::build({TNQuickConfigLoadMenuItems(true, [](const std::shared_ptr<TNQuickConfig>& config) {
        TNQXQuickConfigStatusItemModel::load(config);
    }).view()});
}

std::shared_ptr<platform::appkit::Menu> quickConfigStatusItemMenu()
{
    return statusItemMenu([] { return QuickConfigStatusItemMenu().view(); });
}
