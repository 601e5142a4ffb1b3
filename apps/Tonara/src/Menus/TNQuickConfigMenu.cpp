// TNQuickConfigLoadMenuItems and TNQuickConfigMenu: the rows read from the Vedid Uvazod group at each build.
#include "TNQuickConfigMenu.h"

#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "ModelsList.h"
#include "TNHotkey.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/Event.h"

using platform::concurrency::Async;
using platform::graphics::Image;

namespace {

// Builds the quick-config part of a menu from a preset group that is looked up again at each
// build. TNQuickConfigMenu::body nests TNQuickConfigLoadMenuItems when there is something to load,
// then adds the save and manage rows. Both reach the group through group(), which prefers the
// override held here, so one call to setGroupForTesting redirects the list and the current config
// together. A chosen row reports back through the caller's action, and nothing in this code
// changes a config itself.
std::shared_ptr<TNPresetGroup>& groupOverride()
{
    // Allocated once and never destroyed, so the reference stays valid even while other statics
    // are torn down at exit.
    static auto* group = new std::shared_ptr<TNPresetGroup>();
    return *group;
}

MenuItem symbolItem(std::string title, const char* symbol, MenuItemAction action)
{
    return MenuItem(MenuItemFields {.image = Image::systemSymbol(symbol), .title = std::move(title), .action = std::move(action)});
}

} // namespace

void TNQuickConfigLoadMenuItems::setGroupForTesting(std::shared_ptr<TNPresetGroup> group)
{
    groupOverride() = std::move(group);
}

std::shared_ptr<TNPresetGroup> TNQuickConfigLoadMenuItems::group()
{
    // A null override counts as none, so passing null to setGroupForTesting brings the
    // application's group back.
    if (groupOverride())
        return groupOverride();
    return TNPresetGroupList::quickConfigs();
}

std::vector<std::shared_ptr<TNQuickConfig>> TNQuickConfigLoadMenuItems::quickConfigs()
{
    std::vector<std::shared_ptr<TNQuickConfig>> configs;
    if (auto configsGroup = group()) {
        for (const auto& preset : configsGroup->presets()) {
            // The cast gives null for a preset of another type, which drops it from the list while
            // the rest keep their order.
            if (auto config = std::dynamic_pointer_cast<TNQuickConfig>(preset))
                configs.push_back(std::move(config));
        }
    }
    return configs;
}

std::shared_ptr<TNQuickConfig> TNQuickConfigLoadMenuItems::currentQuickConfig()
{
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    auto configsGroup = group();
    // The ID is optional and is dereferenced below, so its absence has to be ruled out here along
    // with a missing list or group.
    if (!models || !configsGroup || !models->lastSelectedConfigID())
        return nullptr;
    // A preset of another type under this ID also gives null, so callers need only one test for
    // "no current config".
    return std::dynamic_pointer_cast<TNQuickConfig>(configsGroup->presetWithUUID(*models->lastSelectedConfigID(), false));
}

std::string TNQuickConfigLoadMenuItems::keyEquivalentText(const TNQuickConfig& config)
{
    const std::shared_ptr<TNHotkey>& shortcut = config.shortcut();
    if (!shortcut)
        return {};
    // The registered combination first; else what the archive decodes to (nothing when it does not).
    std::optional<MWHotKeyCombo> combination = shortcut->combo();
    return combination ? combination->spacedDescription() : std::string();
}

std::optional<Image> TNQuickConfigLoadMenuItems::image(const TNQuickConfig& config)
{
    const std::optional<std::string> name = config.iconName();
    if (!name || name->empty())
        return std::nullopt;
    std::optional<Image> symbol = Image::systemSymbol(*name);
    if (!symbol)
        return std::nullopt;
    // The symbol at its menu size, centred in a row-sized image so that rows with and without icons line up.
    platform::Result<Image> sized = Image::drawn(kImageSize, false, [symbol = *symbol](platform::graphics::DrawingContext& context, CGRect destination) {
        const double side = kSymbolPointSize;
        // Half of the spare room goes on each side: in the 22 × 18 image a 13-point symbol starts
        // 4.5 points in horizontally and 2.5 vertically.
        const CGRect centred = CGRectMake(destination.origin.x + (destination.size.width - side) / 2,
            destination.origin.y + (destination.size.height - side) / 2, side, side);
        symbol.draw(context, centred);
        return true;
    });
    // If the row-sized image cannot be made, the bare symbol is used, so the row keeps its icon
    // but loses the common width. Both are marked as templates, which lets AppKit tint them to
    // suit the menu's text and highlight.
    if (sized) {
        sized->setTemplate(true);
        return *sized;
    }
    symbol->setTemplate(true);
    return symbol;
}

AnyMenuView TNQuickConfigLoadMenuItems::body() const
{
    const std::vector<std::shared_ptr<TNQuickConfig>> configs = quickConfigs();
    // With nothing to load, a single disabled row says so, and the header is left out even when
    // asked for. TNQuickConfigMenu looks for configs before nesting this list, so the row is meant
    // for the list used on its own.
    if (configs.empty()) {
        MenuItem none(kNoneSavedTitle);
        none.keyEquivalent("");
        return MenuGroup::build({none.disabled(true).view()});
    }
    std::vector<AnyMenuView> rows;
    rows.push_back(m_showHeader ? MenuHeader(kHeaderTitle).view() : MenuGroup::build({}));
    for (const auto& config : configs) {
        // Held weakly so that an open menu does not keep a removed config alive; if it is gone by
        // the time the row's task runs, the choice does nothing. The action is copied into the
        // closure because the task may run after this component is gone.
        std::weak_ptr<TNQuickConfig> held = config;
        MenuItem row(MenuItemFields {.image = image(*config), .title = config->name(),
            .action = [action = m_action, held]() -> Async<void> {
                if (auto chosen = held.lock(); chosen && action)
                    action(chosen);
                co_return;
            }});
        row.keyEquivalent(keyEquivalentText(*config));
        rows.push_back(row.view());
    }
    return MenuGroup::build(rows);
}

std::string TNQuickConfigMenu::saveChangesTitle(const std::string& name)
{
    return "Save Changes to \u201C" + name + "\u201D";
}

AnyMenuView TNQuickConfigMenu::body() const
{
    using platform::appkit::kEventModifierFlagCommand;
    using platform::appkit::kEventModifierFlagShift;
    // Copied out of the member so that the handlers below own their action and do not refer back
    // to this component.
    const Action action = m_action;
    // Makes the handler for one command. The lock gives null for commands created without a config
    // and equally for a config released since the menu was built, so the receiver must accept null
    // even with update.
    auto send = [action](QuickConfigMenuAction what, std::weak_ptr<TNQuickConfig> config) -> MenuItemAction {
        return [action, what, config]() -> Async<void> {
            if (action)
                action(what, config.lock());
            co_return;
        };
    };
    const bool anyConfig = !TNQuickConfigLoadMenuItems::quickConfigs().empty();

    AnyMenuView list = MenuGroup::build({});
    // The separator is grouped with the list, so both disappear together and the menu does not
    // open with a stray line when nothing is saved.
    if (anyConfig) {
        list = MenuGroup::build({TNQuickConfigLoadMenuItems(true, [action](const std::shared_ptr<TNQuickConfig>& config) {
            if (action)
                action(QuickConfigMenuAction::load, config);
        }).view(), MenuSeparator().view()});
    }

    AnyMenuView saveChanges = MenuGroup::build({});
    // Without a current config the placeholder group stays empty and the row is absent; with an
    // unmodified one the row is present but disabled.
    if (std::shared_ptr<TNQuickConfig> current = TNQuickConfigLoadMenuItems::currentQuickConfig()) {
        const std::shared_ptr<ModelsList> models = ModelsList::current();
        const bool modified = models && models->lastSelectedConfigIsModified();
        MenuItem update = symbolItem(saveChangesTitle(current->name()), "square.and.arrow.down", send(QuickConfigMenuAction::update, current));
        update.keyEquivalent("s");
        saveChanges = update.disabled(!modified).view();
    }

    // Both save rows use the letter s; the Shift set here is what tells this one from Save
    // Changes, which sets no modifiers of its own.
    MenuItem saveAs = symbolItem(kSaveAsTitle, "plus.square", send(QuickConfigMenuAction::newQuickConfig, {}))
        .modifierFlags(kEventModifierFlagCommand | kEventModifierFlagShift);
    saveAs.keyEquivalent("s");
    MenuItem manage = symbolItem(kManageTitle, "pencil", send(QuickConfigMenuAction::edit, {}));
    manage.keyEquivalent("");

    return MenuGroup::build({list, saveChanges, saveAs.view(), manage.disabled(!anyConfig).view(), MenuSeparator().view()});
}
