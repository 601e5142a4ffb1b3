/*
 * Runs visits to the headphone catalogue for an effect: beginFor records the effect's state and
 * starts a read, catalogueRead turns the answer into rows, and finish closes the visit. The
 * browser observes itself, its filter and the list's selection, and all three arrive in
 * modelDidChange, which keeps the status text right and passes a newly selected headphone to
 * select. Commit and cancel both end in finish, so whatever needs the effect or its archive must
 * happen before that call. The visit generation tells late reads from current ones.
 */
#include "TNQXHPEQBrowserModel.h"

#include <algorithm>

#include "MWErrorWindow.h"
#include "QXKeyValue.h"
#include "QXModelFilter.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNHeadphoneEQModel.h"
#include "TNPresetGroup.h"
#include "platform/Observation/AnyValue.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// True for empty text too, as nothing but white space is found in either.
bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

} // namespace

TNQXHPEQBrowserModel::TNQXHPEQBrowserModel()
    : m_itemsFilter(std::make_shared<QXModelFilter>()), m_footer(std::make_shared<TNQXHPEQBrowserFooterModel>()),
      m_catalogueReader(retrieveHPEQCatalogue)
{
    m_itemsFilter->setDescends(true);
    // The list's items are the key path "itemsFilter.models", the Done button's state "footer.commitDisabled".
    [[maybe_unused]] static const bool throughFilter = (QXRegisterKeyPathOwner<QXModelFilter>(), QXRegisterKeyPathOwner<TNQXHPEQBrowserFooterModel>(), true);
    setRegisteringClass("TNQXHPEQBrowserModel");
    registerKey("itemsFilter", [this] { return AnyValue(m_itemsFilter); });
    registerKey("footer", [this] { return AnyValue(m_footer); });
    // The pointer is made when the key is read, since shared_from_this cannot work while the
    // constructor runs.
    registerKey("hpeqBrowser", [this] { return AnyValue(std::static_pointer_cast<QXModelBase>(shared_from_this())); });
    registerKey("loading", [this] { return AnyValue(loading()); });
    registerKey("deviceConnecting", [this] { return AnyValue(loading()); });
    registerKey("statusMessage", [this] { return AnyValue(statusMessage()); });
    registerKey("selectedProfileName", [this] { return AnyValue(selectedProfileName()); });
    registerKey("searchFocused", [this] { return AnyValue(searchFocused()); });
    registerKey(
        "searchText", [this] { return AnyValue(searchText()); },
        [this](const AnyValue& value) {
            // Anything but a string is refused and the search stays as it was.
            const std::string* text = value.get<std::string>();
            if (text)
                setSearchText(*text);
            return text != nullptr;
        },
        false);
    addChangeObserver(*this);
    m_itemsFilter->addChangeObserver(*this);
}

TNQXHPEQBrowserModel::~TNQXHPEQBrowserModel()
{
    // The filter and the selection are shared and may outlive the browser, so neither may keep it
    // as an observer.
    m_itemsFilter->removeObserver(*this);
    if (m_observedSelection)
        m_observedSelection->removeObserver(*this);
}

std::vector<std::shared_ptr<QXModelBase>> TNQXHPEQBrowserModel::visibleModels() const
{
    return m_itemsFilter->matchingModels();
}

std::shared_ptr<QXScope> TNQXHPEQBrowserModel::scope() const
{
    return m_itemsFilter->scope();
}

std::shared_ptr<TNQXHPEQBrowserRowModel> TNQXHPEQBrowserModel::rowForProfile(const std::string& profileUID) const
{
    auto found = m_profileRows.find(profileUID);
    return found == m_profileRows.end() ? nullptr : found->second;
}

void TNQXHPEQBrowserModel::setSearchText(std::string text)
{
    if (text == m_searchText.get())
        return;
    // The text is stored before the filter changes, because the filter's change leads to
    // updateStatusMessage, which reads it. For a first search without matches, the other order
    // would still see an empty search and report that there are no profiles at all.
    m_searchText.set(text, *this);
    m_itemsFilter->setFilterText(std::move(text));
}

void TNQXHPEQBrowserModel::setStatusMessage(std::string message)
{
    if (message != m_statusMessage.get())
        m_statusMessage.set(std::move(message), *this);
}

// Starts a visit and resets what the last one left. A null effect is accepted: settings, profile
// and archive stay empty, and the catalogue is still read.
void TNQXHPEQBrowserModel::beginFor(const std::shared_ptr<TNHeadphoneEQModel>& effect)
{
    ++m_beginCount;
    m_didFinish = false;
    m_effect = effect;
    m_owner = effect;
    m_originalSettings = effect ? effect->presetSettings() : Dictionary();
    // The effect's manual preset holds whatever it was set to, no profile: keeping it would save it as one.
    std::shared_ptr<TNPreset> current = effect ? effect->currentPreset() : nullptr;
    // A non-null `current` implies a non-null effect, so manualPreset() is reached only with one.
    // A preset that is no HPEQProfile also gives null here.
    m_originalProfile = current && current != effect->manualPreset() ? std::dynamic_pointer_cast<HPEQProfile>(current) : nullptr;
    m_archiveAtOpen = effect ? std::optional<Dictionary>(effect->nodeArchiveDictionary()) : std::nullopt;
    m_selectedProfile = m_originalProfile;
    m_selectedProfileName.set(m_selectedProfile ? m_selectedProfile->name() : std::string(), *this);
    // Commit stays disabled until markSelectedProfile runs in this visit, even when the effect
    // already had a profile.
    m_footer->setCommitDisabled(true);
    setSearchFocused(false);
    // Without a scope modelDidChange returns at once, so the changes announced during the rest of
    // the reset touch neither status nor selection.
    m_itemsFilter->setScope(nullptr);
    m_itemsFilter->setRoot(nullptr);
    if (m_observedSelection)
        m_observedSelection->removeObserver(*this);
    m_observedSelection.reset();
    m_source.reset();
    m_profileRows.clear();
    setStatusMessage(kLoadingMessage);
    // Must come before the read: a reader that completes at once sets loading back to false, and
    // setting it afterwards would leave the browser loading for good.
    setLoading(true);
    readCatalogue();
    modelChanged();
}

void TNQXHPEQBrowserModel::readCatalogue()
{
    // Counted before the reader is called, as it may complete within the call and count down
    // again. The callback holds the browser weakly, so a slow read does not keep it alive.
    ++m_pendingReads;
    std::weak_ptr<TNQXHPEQBrowserModel> weakSelf = std::static_pointer_cast<TNQXHPEQBrowserModel>(shared_from_this());
    const int generation = m_visitGeneration;
    m_catalogueReader([weakSelf, generation](platform::Result<Value> catalogue) {
        if (auto self = weakSelf.lock())
            self->catalogueRead(generation, std::move(catalogue));
    });
}

void TNQXHPEQBrowserModel::catalogueRead(int visitGeneration, platform::Result<Value> catalogue)
{
    // A read of a visit that is over fills no rows: the next visit reads anew.
    if (visitGeneration != m_visitGeneration || m_didFinish)
        return;
    // Stale reads have returned before this, since finish already set the count to 0. A read begun
    // in generation 0 and completing in generation 1 would otherwise take away the next visit's
    // count.
    --m_pendingReads;
    if (!catalogue) {
        setLoading(false);
        setStatusMessage(kLoadFailedMessage);
        MWErrorWindow::shared()->registerError(catalogue.error());
        return;
    }
    // Tested before the dictionary is dereferenced below. Such an answer shows only a status text;
    // unlike a failed read, it opens no error.
    if (!isHPEQCatalogue(*catalogue)) {
        setLoading(false);
        setStatusMessage(kNoProfilesMessage);
        return;
    }
    std::vector<HPEQProvider> providers = HPEQProvider::providers(*catalogue->dictionary());
    HPEQProvider::sortForBrowsing(providers);
    buildRows(providers);
    // Loading ends before the status is updated, because updateStatusMessage leaves the text alone
    // while loading.
    setLoading(false);
    updateStatusMessage(!visibleModels().empty());
}

// Builds the tree from the leaves up: headphone rows go into their version's row and version rows
// into their provider's. The finished tree then replaces the old source, scope and selection.
void TNQXHPEQBrowserModel::buildRows(const std::vector<HPEQProvider>& providers)
{
    auto self = std::static_pointer_cast<TNQXHPEQBrowserModel>(shared_from_this());
    std::map<std::string, std::shared_ptr<TNQXHPEQBrowserRowModel>> profileRows;
    std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> providerRows;
    for (const HPEQProvider& provider : providers) {
        auto providerRow = TNQXHPEQBrowserRowModel::create(provider.name, TNQXHPEQBrowserRowModel::kManufacturerKind, nullptr, self);
        std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> versionRows;
        for (const HPEQVersion& version : provider.versions) {
            auto versionRow = TNQXHPEQBrowserRowModel::create(version.name, TNQXHPEQBrowserRowModel::kVersionKind, nullptr, self);
            std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> headphoneRows;
            for (const auto& profile : version.headphoneModels) {
                auto row = TNQXHPEQBrowserRowModel::create(profile->name(), TNQXHPEQBrowserRowModel::kProfileKind, profile, self);
                // Should two profiles share a uid, the later row takes the entry, and
                // rowForProfile finds that one.
                profileRows[profile->uid()] = row;
                headphoneRows.push_back(std::move(row));
            }
            versionRow->setChildRows(std::move(headphoneRows));
            versionRows.push_back(std::move(versionRow));
        }
        providerRow->setChildRows(std::move(versionRows));
        providerRows.push_back(std::move(providerRow));
    }
    // A second read within the same visit gets here with the previous tree's selection still
    // observed.
    if (m_observedSelection)
        m_observedSelection->removeObserver(*this);
    m_source = TNQXHPEQBrowserSourceModel::create(std::move(providerRows));
    auto rowScope = QXScope::registerScopeForRoot(*m_source);
    rowScope->setDefaultExpanded(false);
    // The row map and the observed selection are in place before the filter gets its root and
    // scope, because the filter's changes run modelDidChange, which looks rows up in that map.
    m_profileRows = std::move(profileRows);
    m_observedSelection = rowScope->selection();
    m_observedSelection->addChangeObserver(*this);
    m_itemsFilter->setRoot(m_source);
    m_itemsFilter->setScope(rowScope);
}

void TNQXHPEQBrowserModel::updateStatusMessage(bool hasVisibleRows)
{
    if (loading())
        return;
    // A search of spaces only counts as no search, so an empty list then reads as having no
    // profiles rather than no matches.
    if (hasVisibleRows)
        setStatusMessage("");
    else
        setStatusMessage(isBlank(searchText()) ? kNoProfilesMessage : kNoMatchesMessage);
}

// Handles a change of the browser, the filter or the selection alike, without asking which it was.
// It can be called again by changes it causes itself; setStatusMessage ignores equal text, and the
// uid test before select stops a repeated choice, so this settles.
void TNQXHPEQBrowserModel::modelDidChange(QXModelBase&)
{
    auto rowScope = scope();
    if (m_isRestoringSelection || !rowScope)
        return;
    const std::vector<std::shared_ptr<QXModelBase>> visible = visibleModels();
    updateStatusMessage(!visible.empty());
    const auto& selection = rowScope->selection();
    auto selected = std::find_if(visible.begin(), visible.end(), [&](const auto& model) { return selection->isSelectedUID(model->uid()); });
    if (selected != visible.end()) {
        if (auto row = std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(*selected)) {
            // A selected manufacturer or version row applies nothing and leaves the chosen profile
            // as it was.
            if (row->isHeadphone() && (!m_selectedProfile || m_selectedProfile->uid() != row->profile()->uid()))
                select(row->profile());
            return;
        }
    }
    // The selection went with the filter: the chosen profile's row is selected again once it is shown.
    if (!m_selectedProfile)
        return;
    auto chosen = rowForProfile(m_selectedProfile->uid());
    if (chosen && std::find(visible.begin(), visible.end(), chosen) != visible.end() && !selection->isSelectedUID(chosen->uid())) {
        // Selecting the row is itself a change of the observed selection; the flag keeps that from
        // coming back in here.
        m_isRestoringSelection = true;
        selection->selectOnlyUID(chosen->uid());
        m_isRestoringSelection = false;
    }
}

void TNQXHPEQBrowserModel::applyToEffect(const Dictionary& profileSettings)
{
    if (auto edited = effect())
        edited->setPresetSettings(headphoneEQNodeBands(profileSettings));
}

// Previews a profile. Its settings are loaded before anything changes, so after a failure the
// earlier choice stays both marked and applied. A profile with the uid already chosen is not
// applied again, only marked. Once the visit has ended there is no effect and the call does
// nothing.
void TNQXHPEQBrowserModel::select(const std::shared_ptr<HPEQProfile>& profile)
{
    if (!effect() || !profile)
        return;
    if (!m_selectedProfile || m_selectedProfile->uid() != profile->uid()) {
        if (auto loaded = profile->loadSettings(); !loaded) {
            MWErrorWindow::shared()->registerError(loaded.error());
            return;
        }
        applyToEffect(profile->settings());
    }
    markSelectedProfile(profile);
}

void TNQXHPEQBrowserModel::markSelectedProfile(const std::shared_ptr<HPEQProfile>& profile)
{
    // The new choice is stored before anything is announced: rows that ask for the selected
    // profile get the new one, and modelDidChange, run by the name's change, sees an equal uid and
    // does not select again. With an unchanged uid the row is told once, not twice.
    std::shared_ptr<HPEQProfile> previous = std::exchange(m_selectedProfile, profile);
    if (previous && previous->uid() != profile->uid())
        if (auto row = rowForProfile(previous->uid()))
            row->modelChanged();
    if (auto row = rowForProfile(profile->uid()))
        row->modelChanged();
    m_selectedProfileName.set(profile->name(), *this);
    if (m_footer->commitDisabled())
        m_footer->setCommitDisabled(false);
}

// Each way through ends in finish. Without a chosen profile, or when its settings cannot be
// loaded, the effect goes back to its state at the start and no preset is added.
void TNQXHPEQBrowserModel::commit()
{
    if (m_didFinish)
        return;
    auto edited = effect();
    if (!edited) {
        finish();
        return;
    }
    if (!m_selectedProfile) {
        restoreStateAtOpen();
        finish();
        return;
    }
    if (auto loaded = m_selectedProfile->loadSettings(); !loaded) {
        MWErrorWindow::shared()->registerError(loaded.error());
        restoreStateAtOpen();
        finish();
        return;
    }
    // A new profile object goes into the preset group, so setting its settings below leaves the
    // catalogue row's profile alone.
    auto kept = HPEQProfile::make(m_selectedProfile->name(), m_selectedProfile->provider(), m_selectedProfile->version(),
        m_selectedProfile->url(), m_selectedProfile->settings());
    applyToEffect(kept->settings());
    // Read back after applying, so the stored preset holds the settings as the effect reports
    // them.
    kept->setSettings(edited->presetSettings());
    if (auto group = edited->presetGroup())
        group->addPresetAndSave(kept);
    edited->commitModel();
    finish();
}

void TNQXHPEQBrowserModel::cancel()
{
    // After a commit this must not restore, or the preset just kept would be undone on the effect
    // when the sheet disappears.
    if (!m_didFinish)
        restoreStateAtOpen();
    finish();
}

// Has to run before finish, which drops the archive and the effect.
void TNQXHPEQBrowserModel::restoreStateAtOpen()
{
    auto edited = effect();
    if (!edited)
        return;
    if (m_archiveAtOpen) {
        edited->node()->vlUpdateFromPlist(Value(*m_archiveAtOpen));
        return;
    }
    applyToEffect(m_originalSettings);
    if (m_originalProfile)
        applyToEffect(m_originalProfile->settings());
}

void TNQXHPEQBrowserModel::finish()
{
    if (m_didFinish)
        return;
    // Set before the presenter is called: hiding the browser may lead to handleDisappear, whose
    // cancel then neither restores nor finishes again.
    m_didFinish = true;
    ++m_visitGeneration;
    m_pendingReads = 0;
    m_archiveAtOpen.reset();
    m_effect.reset();
    // The owner is used here because m_effect was just cleared; beginFor set both to the same
    // effect.
    if (auto presenter = owner()) {
        presenter->setProfileBrowserPresented(false);
        presenter->resetNodeForMissingProfileIfNeeded();
    }
}

bool TNQXHPEQBrowserModel::selectFirstProfile()
{
    const std::vector<std::shared_ptr<QXModelBase>> visible = visibleModels();
    auto isHeadphone = [](const std::shared_ptr<QXModelBase>& model) {
        auto row = std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(model);
        return row && row->isHeadphone();
    };
    auto first = std::find_if(visible.begin(), visible.end(), isHeadphone);
    // With all groups closed no headphone is visible, so the first row is taken, such as a
    // manufacturer's. It is selected and revealed but previews nothing.
    if (first == visible.end() && !visible.empty() && std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(visible.front()))
        first = visible.begin();
    auto rowScope = scope();
    if (first == visible.end() || !rowScope)
        return false;
    // Only the selection is changed here; the preview follows through modelDidChange, which
    // observes it.
    rowScope->selection()->selectOnlyUID((*first)->uid());
    rowScope->revealUID((*first)->uid());
    return true;
}
