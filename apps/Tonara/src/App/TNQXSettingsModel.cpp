// TNQXSettingsModel: the settings content, its keys, the tab and exclusion choices, and settings mode.
#include "TNQXSettingsModel.h"

#include <string_view>

#include "platform/AppKit/Window.h"
#include "platform/Observation/AnyValue.h"

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "SettingsMarkup.h"
#include "TNQXWarningBadgeMarkup.h"
#include "TNAppController.h"
#include "TNPreferences.h"
#include "ThemeApplication.h"
#include "ThemeColours.h"

using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Read only by selectTab(int): 0 is general, 1 audio and 2 appearance, and the array's size sets
// the upper bound there, so 3 is refused.
constexpr SelectedTab kTabsByIndex[] = {SelectedTab::general, SelectedTab::audio, SelectedTab::appearance};

// A binding writes a truth value as the key's current kind; a number stands for one too.
std::optional<bool> truthOf(const AnyValue& value)
{
    // The kinds are tried in turn and the first one held decides: an integer 2 or a double 0.5 is
    // true, 0 is false. A value of another kind, such as a std::string, gives none, which lets a
    // caller tell "not a truth value" from false.
    if (const auto* flag = value.get<bool>())
        return *flag;
    if (const auto* number = value.get<int64_t>())
        return *number != 0;
    if (const auto* number = value.get<double>())
        return *number != 0;
    if (const auto* plist = value.get<Value>())
        return plist->boolValue();
    return std::nullopt;
}

std::string indexed(std::string_view stem, size_t index)
{
    return std::string(stem) + std::to_string(index);
}

QXMarkupNode heading(const std::string& text)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(text), QXMarkupColor::content(), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 13, 0.3);
}

QXMarkupNode note(const std::string& text)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(text), QXMarkupColor::catalog("secondaryContent"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 11, 0);
}

QXMarkupNode column(std::vector<QXMarkupNode> nodes)
{
    // The gap runs along the stacking axis, so a column gives a height and row() a width. A column
    // also stretches across x, while a row keeps its own width unless the caller stretches it.
    const MarkupDictionary gap {{"h", markupCGFloat(8)}};
    return QXMarkupNode::stack("vstack", "top", gap, "y", {}, std::move(nodes)).stretch(QXMarkupAxis::x);
}

QXMarkupNode row(std::vector<QXMarkupNode> nodes, double gap)
{
    const MarkupDictionary spacing {{"w", markupCGFloat(gap)}};
    return QXMarkupNode::stack("hstack", "left", spacing, "x", {}, std::move(nodes));
}

// A swatch of the accent option: its colour in a circle, ringed while chosen.
QXMarkupNode accentSwatch(int64_t index, const AppColorOption& option)
{
    // The first character is dropped and the rest read in base 16, so "#FF8000" would give
    // 0xFF8000. std::stoul throws when no hexadecimal digit follows.
    const uint32_t hex = uint32_t(std::stoul(p3HexString(option.color()).substr(1), nullptr, 16));
    const QXMarkupPainter fill = QXMarkupPainter::plain()
                                     .fillColor(QXMarkupColor::hex(hex))
                                     .cornerRadius(10)
                                     .style("on",
                                         QXMarkupPainter()
                                             .fillColor(QXMarkupColor::hex(hex))
                                             .frameColor(QXMarkupColor::catalog("content", 60))
                                             .strokeWidth(2)
                                             .cornerRadius(10));
    // The name has to match the key that registerKeys() makes for the same index. Both loops run
    // to appColorOptions().size(), so each swatch finds its key.
    const std::string key = indexed("accentSelected", size_t(index));
    // A corner radius of 10 on a 20 by 20 view is what makes the swatch a circle; changing one
    // size means changing the other.
    QXMarkupNode swatch = QXMarkupNode::drawView()
                              .attribute("qxBackPainter", QXMarkupPainter::make(fill.attributes))
                              .size(20, 20)
                              .valueKey(Value(key))
                              .attribute("qxUseOnStyle", true);
    // The click handler holds the model weakly, so the markup does not keep it alive, and a click
    // after the model is gone does nothing.
    std::weak_ptr<TNQXSettingsModel> weak = TNQXSettingsModel::shared();
    return swatch.button([weak, index](const auto&) {
        if (auto model = weak.lock())
            model->selectAccent(index);
    }).accessibilityTitle(option.name).attribute("qxToolTip", Value(option.name));
}

// An exclusion slot: shown while it holds an application, filled while selected; a click selects it.
QXMarkupNode exclusionRow(size_t index)
{
    const QXMarkupPainter back = QXMarkupPainter::plain()
                                     .fillColor(QXMarkupColor::catalog("content", 0))
                                     .cornerRadius(5)
                                     .style("on", QXMarkupPainter().fillColor(QXMarkupColor::catalog("AccentColor", 30)).cornerRadius(5));
    // The label starts empty and takes its text from the slot's name key, so a changed list can
    // alter the text without a new row being made.
    QXMarkupNode name = QXMarkupLabel::label("").valueKey(Value(indexed("exclusionName", index))).stretch(QXMarkupAxis::x);
    QXMarkupNode slot = row({name}, 0)
                            .attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
                            .padding(6, 0, 6, 0, 0, 0)
                            .size(std::nullopt, 22)
                            .stretch(QXMarkupAxis::x);
    // The selected key drives the "on" style of the slot's background, while the shown key below
    // decides whether the slot appears at all. The two are independent: a shown slot is usually
    // unselected.
    slot = slot.valueKey(Value(indexed("exclusionSelected", index))).attribute("qxUseOnStyle", true);
    std::weak_ptr<TNQXSettingsModel> weak = TNQXSettingsModel::shared();
    return slot.button([weak, index](const auto&) {
        if (auto model = weak.lock())
            model->selectExclusion(index);
    }).showOnKey(indexed("exclusionShown", index)).stretch(QXMarkupAxis::x);
}

} // namespace

const std::shared_ptr<TNQXSettingsModel>& TNQXSettingsModel::shared()
{
    // Lives for the process, as its window does.
    static const auto& model = *new std::shared_ptr<TNQXSettingsModel>(std::make_shared<TNQXSettingsModel>());
    return model;
}

TNQXSettingsModel::TNQXSettingsModel()
{
    // Only keys are registered here; their getters run later. Calling shared() from the
    // constructor, even through accentSwatch() or exclusionRow(), would re-enter the static
    // initialisation that is making this object, and shared_from_this() does not work yet either.
    registerKeys();
}

void TNQXSettingsModel::registerKeys()
{
    setRegisteringClass("TNQXSettingsModel");
    const auto& state = TNPreferences::shared()->settingPaneState();
    for (const auto& entry : {std::pair {"generalTabSelected", SelectedTab::general},
             std::pair {"audioTabSelected", SelectedTab::audio}, std::pair {"appearanceTabSelected", SelectedTab::appearance}}) {
        const SelectedTab tab = entry.second;
        // The three getters compare the same stored tab with their own, so at most one of these
        // flags is true at a time. The getter copies the state handle, since the local reference
        // ends with this method.
        registerKey(entry.first, [state, tab] { return AnyValue(state->selectedTab() == tab); },
            [this, tab](const AnyValue& value) {
                // A tab's button turns on; pressing the shown tab again leaves it shown.
                if (truthOf(value).value_or(false))
                    selectTab(tab);
                return true;
            });
    }
    // The closures refer to the preference object itself, not to a copy, so it has to outlive this
    // model. A write is reported as failed both when the value has no truth value and when storing
    // it fails, so a binding is not told that a lost change succeeded.
    auto preference = [this](const char* key, StoredPreference<bool>& stored) {
        registerKey(key, [&stored] { return AnyValue(stored.get()); }, [&stored](const AnyValue& value) {
            const auto truth = truthOf(value);
            return truth && stored.set(*truth).ok();
        });
    };
    const auto& preferences = TNPreferences::shared();
    preference("hotkeySoundEffects", preferences->hotkeySoundEffects);
    preference("showQuickConfigsInMenuBar", preferences->showQuickConfigsInMenuBar);
    preference("showFallbackCaptureMode", preferences->showFallbackCaptureMode);

    // These keys have no setter: a swatch changes the accent through its button and
    // selectAccent(), which checks the index and applies the theme as well as storing the choice.
    for (size_t index = 0; index < appColorOptions().size(); ++index)
        registerKey(indexed("accentSelected", index), [index] {
            return AnyValue(selectedAppColorIndex(Value(TNPreferences::shared()->selectedAppColor.get())) == index);
        });
    registerKey("accentName", [] {
        // The name is looked up without a bounds check, so this relies on selectedAppColorIndex()
        // giving a valid place in the options for whatever is stored.
        return AnyValue(appColorOptions()[selectedAppColorIndex(Value(TNPreferences::shared()->selectedAppColor.get()))].name);
    });
    for (size_t index = 0; index < kShownExclusions; ++index) {
        // A fixed set of slots is registered whatever the list holds. With two exclusions, slots 0
        // and 1 are shown and 2 to 5 are hidden. Entries from index 6 on stay in the list but have
        // no slot.
        registerKey(indexed("exclusionShown", index), [this, index] { return AnyValue(index < m_exclusions.size()); });
        registerKey(indexed("exclusionName", index),
            [this, index] { return AnyValue(index < m_exclusions.size() ? m_exclusions[index] : std::string()); });
        // An empty optional equals no index, so all slots read as unselected when nothing is
        // chosen.
        registerKey(indexed("exclusionSelected", index), [this, index] { return AnyValue(m_selectedExclusion == index); });
    }
}

QXMarkupNode TNQXSettingsModel::rootMarkup()
{
    // Needs a model owned by a shared_ptr, as shared() makes it; on any other instance
    // shared_from_this() throws. The tab handlers keep only the weak pointer.
    std::weak_ptr<TNQXSettingsModel> weak = std::static_pointer_cast<TNQXSettingsModel>(shared_from_this());
    auto tab = [weak](SelectedTab chosen) {
        return [weak, chosen] {
            if (auto model = weak.lock())
                model->selectTab(chosen);
        };
    };
    // Each button carries its SelectedTab and not a position, so the layout here does not depend
    // on kTabsByIndex.
    const QXMarkupNode tabBar = row({QXMarkupNode::spacer(),
                                        settingsTabButtonMarkup("General", "generalTabSelected", "settings-general", tab(SelectedTab::general)),
                                        settingsTabButtonMarkup("Appearance", "appearanceTabSelected", "settings-appearance",
                                            tab(SelectedTab::appearance)),
                                        settingsTabButtonMarkup("Audio", "audioTabSelected", "settings-audio", tab(SelectedTab::audio)),
                                        QXMarkupNode::spacer()},
        4)
                                    .stretch(QXMarkupAxis::x);

    const QXMarkupNode general = column({heading("General"),
        settingsCheckboxRowMarkup({.title = "Play feedback", .keyPath = "hotkeySoundEffects", .label = "Play feedback"}),
        settingsCheckboxRowMarkup({.title = "Show quick configurations in the menu bar",
            .keyPath = "showQuickConfigsInMenuBar",
            .label = "Show quick configurations in the menu bar"}),
        note("The menu bar shows a button for each quick configuration.")})
                                     .showOnKey("generalTabSelected");

    std::vector<QXMarkupNode> swatches;
    for (size_t index = 0; index < appColorOptions().size(); ++index)
        swatches.push_back(accentSwatch(int64_t(index), appColorOptions()[index]));
    const QXMarkupNode appearance
        = column({heading("Accent colour"), row(std::move(swatches), 8),
              QXMarkupLabel::label("").valueKey(Value("accentName")),
              note("Match System follows the accent of the system's appearance settings.")})
              .showOnKey("appearanceTabSelected");

    std::vector<QXMarkupNode> exclusionRows {heading("Excluded applications")};
    // Slots are made for the full fixed count, including empty ones, and their shown keys hide the
    // unused ones. Setting a longer list later can therefore reveal a slot that is already in the
    // content.
    for (size_t index = 0; index < kShownExclusions; ++index)
        exclusionRows.push_back(exclusionRow(index));
    exclusionRows.push_back(note("Select an application and press Command-Delete to hear it through its effects again."));
    exclusionRows.push_back(row({warningBadgeMarkup("Warning"), note("The fallback capture mode records through the output device.")}, 4));
    exclusionRows.push_back(settingsCheckboxRowMarkup(
        {.title = "Show the fallback capture mode", .keyPath = "showFallbackCaptureMode", .label = "Show the fallback capture mode"}));
    const QXMarkupNode audio = column(std::move(exclusionRows)).showOnKey("audioTabSelected");

    // All three panes are in the content together, each shown on its own tab's key. Since those
    // keys follow one stored tab, the panes take turns in the same place.
    const QXMarkupNode panes = column({general, appearance, audio}).padding(20, 8, 20, 20, 0, 0);
    return QXMarkupNode::stack("vstack", "top", std::nullopt, "y", {}, {tabBar.padding(0, 28, 0, 0, 0, 0), panes})
        .stretch(QXMarkupAxis::x);
}

void TNQXSettingsModel::selectTab(int index)
{
    if (index < 0 || index >= int(std::size(kTabsByIndex)))
        return;
    selectTab(kTabsByIndex[index]);
}

void TNQXSettingsModel::selectTab(SelectedTab tab)
{
    const auto& state = TNPreferences::shared()->settingPaneState();
    // All three keys are announced because a change turns one flag on and another off. The
    // announcements have to enclose the store: observers reading before it see the old tab, and
    // those reading after it see the new one.
    for (const char* key : {"generalTabSelected", "audioTabSelected", "appearanceTabSelected"})
        willChangeValueForKey(key);
    state->setSelectedTabAndStore(tab);
    for (const char* key : {"generalTabSelected", "audioTabSelected", "appearanceTabSelected"})
        didChangeValueForKey(key);
    modelChanged();
}

void TNQXSettingsModel::setExclusions(std::vector<std::string> exclusions)
{
    m_exclusions = std::move(exclusions);
    // The selection is a place and not a name: with index 2 selected, a new list of three entries
    // keeps it, on whatever is now third, and a list of two drops it. This keeps the index valid
    // for removeSelectedExclusion().
    if (m_selectedExclusion && *m_selectedExclusion >= m_exclusions.size())
        m_selectedExclusion.reset();
    modelChanged();
}

void TNQXSettingsModel::selectExclusion(std::optional<size_t> index)
{
    // The bound is the whole list and not the shown slots, so with eight exclusions index 7 can be
    // selected although no row shows it. An index equal to the size clears the selection.
    m_selectedExclusion = index && *index < m_exclusions.size() ? index : std::nullopt;
    modelChanged();
}

void TNQXSettingsModel::removeSelectedExclusion()
{
    if (!m_selectedExclusion)
        return;
    // The erase needs no bounds check because setExclusions() and selectExclusion() leave the
    // index either empty or inside the list.
    m_exclusions.erase(m_exclusions.begin() + std::ptrdiff_t(*m_selectedExclusion));
    // Later entries move up by one, so a kept index would point at the next application. Clearing
    // it makes a repeated call do nothing instead of removing that one too.
    m_selectedExclusion.reset();
    modelChanged();
}

void TNQXSettingsModel::selectAccent(int64_t index)
{
    if (index < 0 || size_t(index) >= appColorOptions().size())
        return;
    // The choice is stored before the theme call, which is given no index. When storing fails the
    // method stops here, so the theme is not reapplied and no change is announced.
    if (!TNPreferences::shared()->selectedAppColor.set(index).ok())
        return;
    ThemeApplication::applySelectedAppColor();
    modelChanged();
}

void TNQXSettingsModel::windowStateDidChange(const std::shared_ptr<platform::appkit::Window>& window, bool besideSystemSettings)
{
    // A null window adds and removes nothing, but the call still drops expired windows and brings
    // settings mode up to date. Reporting the same window twice is harmless, as the set holds it
    // once.
    if (window) {
        if (besideSystemSettings)
            m_besideSystemSettings.insert(window);
        else
            m_besideSystemSettings.erase(window);
    }
    // The set holds windows weakly, so one destroyed without a report stays as an expired entry
    // until the next call. Without this sweep such an entry would keep settings mode on.
    std::erase_if(m_besideSystemSettings, [](const auto& held) { return held.expired(); });
    const bool wanted = !m_besideSystemSettings.empty();
    // Only the change between no windows and some reaches the controller. Two windows arriving
    // give one begin; the first leaving changes nothing, and the second leaving gives the end.
    if (wanted == m_inSettingsMode)
        return;
    TNAppController* controller = TNAppController::shared();
    // Leaving before the flag is changed keeps the difference on record, so a later call tries
    // again once there is a controller.
    if (!controller)
        return;
    // The flag is set before the controller is called, so a report arriving from inside that call
    // with the same outcome stops at the comparison above.
    m_inSettingsMode = wanted;
    if (wanted)
        controller->beginSettingsMode();
    else
        controller->endSettingsMode();
}

size_t TNQXSettingsModel::windowsBesideSystemSettings() const
{
    // Being const, this skips expired entries without removing them, so the count can be lower
    // than the size of the set.
    size_t count = 0;
    for (const auto& held : m_besideSystemSettings)
        count += held.expired() ? 0 : 1;
    return count;
}
