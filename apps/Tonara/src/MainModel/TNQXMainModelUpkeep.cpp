// TNQXMainModel: the hidden rows and their tabs, the effect editors one at a time, the section handles, and the
// upkeep that follows every change of the models: alerts, the Vedid Uvazod spin and the selection.
#include "TNQXMainModel.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"

#include "AppActivity.h"
#include "MWApplicationReference+TNAudio.h"
#include "ModelsList.h"
#include "QXSelection.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudioPolicy.h"
#include "TNEffectModel.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource.h"
#include "TNQXSourceProjection.h"

namespace {

// Maps the two flags to one of four slots in m_hidden: 0 above, 1 below, 2 excluded above, 3
// excluded below. For example, excluded and below gives 2 + 1 = 3.
size_t hiddenIndex(bool excluded, bool above)
{
    return (excluded ? 2 : 0) + (above ? 0 : 1);
}

// Compares by pointer and in order, so the same rows in another order count as a change. The sizes
// are checked first because the three-iterator std::equal would read past the end of a shorter
// second list.
bool sameSources(const std::vector<std::shared_ptr<TNModelSource>>& one, const std::vector<std::shared_ptr<TNModelSource>>& other)
{
    return one.size() == other.size() && std::equal(one.begin(), one.end(), other.begin());
}

} // namespace

void TNQXMainModel::setHiddenSources(const std::vector<std::shared_ptr<TNModelSource>>& above,
    const std::vector<std::shared_ptr<TNModelSource>>& below, bool excluded)
{
    for (const bool isAbove : {true, false}) {
        const auto& reported = isAbove ? above : below;
        HiddenRows& rows = m_hidden[hiddenIndex(excluded, isAbove)];
        // An empty report keeps the rows known before: the tab goes, what it stood for stays for its animation.
        if (!reported.empty() && !sameSources(rows.sources, reported)) {
            rows.sources = reported;
            if (platform::dispatch::isMainThread())
                modelChanged();
        }
        // Set after the sources, so whoever reads the flag next finds the rows it stands for.
        rows.visible.set(!reported.empty(), *this);
    }
}

// May return rows while hiddenSourcesVisible is false for the same flags, since an empty report
// lowers the flag but keeps the list.
std::vector<std::shared_ptr<TNModelSource>> TNQXMainModel::hiddenSources(bool excluded, bool above) const
{
    return m_hidden[hiddenIndex(excluded, above)].sources;
}

bool TNQXMainModel::hiddenSourcesVisible(bool excluded, bool above) const
{
    return m_hidden[hiddenIndex(excluded, above)].visible.get();
}

void TNQXMainModel::revealNearestHiddenSource(bool excluded, bool above)
{
    // A copy on purpose: a reference to one of its elements is passed on below and must stay valid
    // even if the reveal leads to a new report that replaces the stored list.
    const std::vector<std::shared_ptr<TNModelSource>> hidden = m_hidden[hiddenIndex(excluded, above)].sources;
    if (hidden.empty())
        return;
    // The nearest hidden row is the one next to the visible area: with A, B, C hidden above it is
    // C, with the same three hidden below it is A.
    revealHiddenSource(above ? hidden.back() : hidden.front());
}

void TNQXMainModel::revealHiddenSource(const std::shared_ptr<TNModelSource>& source)
{
    if (!source)
        return;
    if (auto own = source->selection())
        own->setRevealUID(source->uid());
    if (auto chosen = selection())
        chosen->selectOnlyUID(source->uid());
    if (auto shown = presenter())
        shown->placeSectionRowsNow();
}

// Keeps one unpinned editor open at a time: the others are closed across all sections before this
// one opens, and the effect itself is passed as the exception. An effect without a popover returns
// false before anything is closed.
bool TNQXMainModel::openEffectEditorFor(const std::shared_ptr<TNEffectModel>& effect)
{
    if (!effect || !effect->hasPopover())
        return false;
    for (const auto& row : allSectionRows())
        closeUnpinnedEffectEditorsExcept(*row, effect);
    return effect->openEditor();
}

bool TNQXMainModel::isEffectEditorOpenFor(const std::shared_ptr<TNEffectModel>& effect) const
{
    return effect && effect->rowFace().popoverPresented();
}

void TNQXMainModel::closeEffectEditorFor(const std::shared_ptr<TNEffectModel>& effect)
{
    if (effect)
        effect->closeEditor();
}

// While the app is inactive no handle is active. With only the system section expanded, the handle
// below it is active, but the other one still needs expanded applications or a non-empty, expanded
// excluded section.
bool TNQXMainModel::sectionResizeHandleActive(TNQXSectionResizePair pair)
{
    if (!AppActivity::shared()->appActive.get())
        return false;
    if (pair == TNQXSectionResizePair::BelowSystem)
        return systemExpanded() || applicationsExpanded();
    if (applicationsExpanded())
        return true;
    return !excludedSources().isEmpty() && excludedExpanded();
}

void TNQXMainModel::modelDidChange(QXModelBase& model)
{
    if (!m_models || &model != m_models.get())
        return;
    if (scanSourceAlerts())
        refreshRowsForWindowWidth();
    // Compares for a change and not for a value, so each flip of the flag moves the spin token on
    // by one; the token's number itself carries no meaning here.
    if (m_models->configLoadedFlag() != m_observedConfigLoadedFlag) {
        m_observedConfigLoadedFlag = m_models->configLoadedFlag();
        m_quickConfigSpinIsSave = false;
        m_quickConfigSpinToken.set(m_quickConfigSpinToken.get() + 1, *this);
    }
    SourceRowsSignature signature = SourceRowsSignature::make(sections());
    // Changes that leave the rows' signature as it was end here, without touching the selection or
    // calling modelChanged.
    if (m_relayedSourceRowsSignature && *m_relayedSourceRowsSignature == signature)
        return;
    // Runs before modelChanged, so that observers see the new rows with the selection already
    // moved.
    keepSelectionOnRows();
    m_relayedSourceRowsSignature = std::move(signature);
    modelChanged();
}

std::vector<std::shared_ptr<TNModelSource>> TNQXMainModel::allSectionRows()
{
    std::vector<std::shared_ptr<TNModelSource>> rows;
    for (TNQXSourceProjection* section : sections()) {
        for (const auto& row : section->rows()) {
            if (auto source = std::dynamic_pointer_cast<TNModelSource>(row))
                rows.push_back(std::move(source));
        }
    }
    return rows;
}

void TNQXMainModel::keepSelectionOnRows()
{
    // Swaps in the current rows and takes the previous ones out. The shared pointers keep rows
    // that have left alive until the end of this method, which still reads their UIDs.
    const std::vector<std::shared_ptr<TNModelSource>> oldRows = std::exchange(m_relayedRowSources, allSectionRows());
    const std::vector<std::shared_ptr<TNModelSource>>& newRows = m_relayedRowSources;
    auto chosen = selection();
    auto isSelected = [&](const TNModelSource& source) { return chosen && chosen->isSelectedUID(source.uid()); };
    auto isNew = [&](const TNModelSource* source) {
        return std::any_of(newRows.begin(), newRows.end(), [&](const auto& row) { return row.get() == source; });
    };

    std::unordered_set<const TNModelSource*> vanished;
    for (const auto& row : oldRows) {
        // A row's UID may already be gone from the selection when the row leaves, so the set
        // remembered from the last pass is asked as well.
        if (!isNew(row.get()) && (isSelected(*row) || m_relayedSelectedRows.contains(row.get())))
            vanished.insert(row.get());
    }
    m_relayedSelectedRows.clear();
    for (const auto& row : newRows) {
        if (isSelected(*row))
            m_relayedSelectedRows.insert(row.get());
    }
    // The selection is only moved when a selected row left and no remaining row is selected.
    if (vanished.empty() || !m_relayedSelectedRows.empty())
        return;

    // The old order without the rows that left unselected; the replacement is the row now where the first
    // vanished one was, or the last.
    std::vector<std::shared_ptr<TNModelSource>> kept;
    // The old rows A, B, C, D with B vanished give kept A, C, D and index 1, so C is chosen. With
    // D vanished the index is 3, past the end of A, B, C, and the last row C is chosen.
    std::optional<size_t> firstVanished;
    for (const auto& row : oldRows) {
        if (vanished.contains(row.get())) {
            if (!firstVanished)
                firstVanished = kept.size();
        } else if (isNew(row.get())) {
            kept.push_back(row);
        }
    }
    if (kept.empty() || !chosen)
        return;
    const std::shared_ptr<TNModelSource>& replacement = *firstVanished < kept.size() ? kept[*firstVanished] : kept.back();
    chosen->selectOnlyUID(replacement->uid());
    if (auto own = replacement->selection())
        own->setRevealUID(replacement->uid());
    // The set was filled before this selection was made, so the replacement is recorded by hand;
    // otherwise the next pass would not know it had been selected.
    m_relayedSelectedRows = {replacement.get()};
}
