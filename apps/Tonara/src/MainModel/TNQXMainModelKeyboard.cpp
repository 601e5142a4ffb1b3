// TNQXMainModel: the popover's keyboard: the gate, the commands of each key, and the rules behind the arrows.
#include "TNQXMainModel.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"

#include "ModelsList.h"
#include "QXListReorderDragger.h"
#include "QXSelection.h"
#include "QXSliderView.h"
#include "ReorderAnnouncements.h"
#include "SourceList.h"
#include "SourceRowGates.h"
#include "TNAppModelSource.h"
#include "TNEffectModel.h"
#include "TNHotKeyManager.h"
#include "TNModelSource.h"
#include "TNQXListTypeSelect.h"
#include "TNQXListView.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXSegmentButtonView.h"
#include "TNQXSlider.h"
#include "TNVoiceOver.h"
#include "VolumeController.h"

using platform::appkit::Event;
using platform::appkit::Window;

namespace {

using Sources = std::vector<std::shared_ptr<TNModelSource>>;
using Effects = std::vector<std::shared_ptr<TNEffectModel>>;

namespace keys {
// Key codes name the key itself and not the character it types, so these matches hold on every
// keyboard layout.
constexpr uint16_t kLeft = 123;
constexpr uint16_t kRight = 124;
constexpr uint16_t kDown = 125;
constexpr uint16_t kUp = 126;
constexpr uint16_t kSpace = 49;
constexpr uint16_t kDelete = 51;
constexpr uint16_t kForwardDelete = 117;
} // namespace keys

// Caps Lock, the numeric pad and the function flag are no modifiers here.
constexpr platform::appkit::EventModifierFlags kModifierMask = platform::appkit::kEventModifierFlagShift
    | platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagOption
    | platform::appkit::kEventModifierFlagCommand;
constexpr auto kShift = platform::appkit::kEventModifierFlagShift;
constexpr auto kOption = platform::appkit::kEventModifierFlagOption;
constexpr auto kCommand = platform::appkit::kEventModifierFlagCommand;

// Arrow keys arrive with the numeric pad and function flags set. Masking them off lets
// dispatchKey() compare with ==, as in `modifiers == 0`, and still recognise a plain arrow.
platform::appkit::EventModifierFlags modifiersOf(const Event& event)
{
    return event.modifierFlags & kModifierMask;
}

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for the
// negative values a plain char can have in UTF-8 text.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isArrow(uint16_t keyCode)
{
    return keyCode == keys::kLeft || keyCode == keys::kRight || keyCode == keys::kUp || keyCode == keys::kDown;
}

bool isVertical(uint16_t keyCode)
{
    return keyCode == keys::kUp || keyCode == keys::kDown;
}

// Takes exactly one ASCII digit: "7" gives 7, while an empty text or "12" gives none.
std::optional<size_t> digitOf(const std::string& text)
{
    if (text.size() != 1 || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    return size_t(text[0] - '0');
}

// A null responder fails both casts and so counts as no text object.
bool isTextObject(const std::shared_ptr<platform::appkit::Responder>& responder)
{
    return std::dynamic_pointer_cast<platform::appkit::TextView>(responder)
        || std::dynamic_pointer_cast<platform::appkit::TextField>(responder);
}

template<typename Model>
std::vector<std::string> uidsOf(const std::vector<std::shared_ptr<Model>>& models)
{
    std::vector<std::string> uids;
    for (const auto& model : models)
        uids.push_back(model->uid());
    return uids;
}

// Answers -1 for a uid that is not in the list. The result is signed so that callers can test for
// that and do range arithmetic below zero.
template<typename Model>
long indexOf(const std::vector<std::shared_ptr<Model>>& models, const std::string& uid)
{
    for (size_t i = 0; i < models.size(); ++i) {
        if (models[i]->uid() == uid)
            return long(i);
    }
    return -1;
}

// The keyboard step's reveal: the list that scrolls to the row knows from the mark that the keyboard asked.
void reveal(const QXModelBase& model)
{
    // The mark is set before the selection's reveal uid, so it is already in place for whatever
    // reacts to the reveal.
    TNQXListView::keyboardRevealUID() = model.uid();
    if (auto selection = model.selection())
        selection->setRevealUID(model.uid());
}

void selectOnly(const QXModelBase& model)
{
    if (auto selection = model.selection())
        selection->selectOnlyUID(model.uid());
}

// The row values the list speaks after a volume or mute change, when the keyboard is on a list.
void announceRowValues(Window& window)
{
    if (auto list = std::dynamic_pointer_cast<TNQXListView>(window.firstResponder()))
        list->announceSelectedRowValues();
}

// The excluded section's rows: the excluded applications that play.
std::vector<std::shared_ptr<TNAppModelSource>> excludedRows(const SourceList& list)
{
    // Starts from the active applications, so an excluded application that is silent gets no row
    // and cannot be reached by the arrows.
    std::vector<std::shared_ptr<TNAppModelSource>> rows = list.activeAppSources();
    std::erase_if(rows, [](const auto& source) { return !source->isExcluded(); });
    return rows;
}

// The application sources of the two lower sections as the section lists order them.
Sources applicationAndExcludedRows(const SourceList& list)
{
    // Shown applications come first, then the excluded ones, whether or not their sections are
    // expanded. Device sources are not part of it, so code that works on these rows cannot extend
    // over a system row.
    Sources rows;
    for (auto& source : list.shownAppSources())
        rows.push_back(std::move(source));
    for (auto& source : excludedRows(list))
        rows.push_back(std::move(source));
    return rows;
}

// The selection's anchor, when it is a visible effect of one of `sources`, with its source.
std::pair<std::shared_ptr<TNModelSource>, std::shared_ptr<TNEffectModel>> anchoredEffect(const Sources& sources)
{
    // Only visible effects are searched, so an anchor on a hidden effect, or on a source's own
    // row, gives a pair of nulls. Callers test the effect half.
    for (const auto& source : sources) {
        auto selection = source->selection();
        if (!selection || selection->anchorUID().empty())
            continue;
        for (const auto& effect : source->visibleEffects()) {
            if (effect->uid() == selection->anchorUID())
                return {source, effect};
        }
    }
    return {nullptr, nullptr};
}

} // namespace

// --- The gate.

bool TNQXMainModel::handleKeyDown(const Event& event, Window& window)
{
    // Window number 0 means the event belongs to no window. With a sheet attached the keys are the
    // sheet's, so nothing here may act on the rows behind it.
    if (event.windowNumber == 0 || event.windowNumber != window.windowNumber() || window.attachedSheet())
        return false;
    const std::shared_ptr<platform::appkit::Responder> responder = window.firstResponder();
    if (isTextObject(responder))
        return false;
    // The slider is offered the key first. When it takes it, false tells the caller that the
    // popover did not, and no row command runs for the same key.
    if (auto slider = std::dynamic_pointer_cast<TNQXSlider>(responder)) {
        if (slider->handleTypedKey(event))
            return false;
    } else if (std::dynamic_pointer_cast<QXSliderView>(responder) || std::dynamic_pointer_cast<TNQXSegmentButtonView>(responder)) {
        // The control keeps its arrows; with Command they are the popover's.
        if (isArrow(event.keyCode) && !(modifiersOf(event) & kCommand))
            return false;
    }
    // Undo is tried before the other commands, so no later branch, type selection included, can
    // claim its keys.
    if (handleUndoKey(event, window))
        return true;
    return dispatchKey(event, window);
}

// --- The commands, first match decides.

bool TNQXMainModel::dispatchKey(const Event& event, Window& window)
{
    const auto modifiers = modifiersOf(event);
    const std::string text = lowercased(event.charactersIgnoringModifiers);
    const uint16_t key = event.keyCode;

    // The comparison is exact, so Command with Option or Shift does not enter. These commands
    // stand above the test for an empty selection because a digit must select a row even when
    // nothing is selected yet.
    if (modifiers == kCommand) {
        if (std::optional<size_t> number = digitOf(text))
            return selectRow(*number);
        if (text == "c") {
            // Gathered before the copy because the announcement needs the effects' names. With
            // none selected the copy answers false and the key is left to others.
            const Effects copied = selectedEffects(selectedSources());
            if (!copySelectedEffects())
                return false;
            TNAnnounceForVoiceOver("Copied " + effectsAnnouncementSubject(copied), platform::appkit::kAccessibilityPriorityHigh,
                kCommandAnnouncementDelay);
            return true;
        }
        if (text == "x")
            return cutSelectedEffects();
        if (text == "v")
            return pasteEffects();
    }
    // Typed text ends here whether or not a row matches. The space bar and arrow branches below
    // are reached only by keys that typeSelectText() turns away.
    if (std::optional<std::string> typed = typeSelectText(event))
        return typeSelect(appendTypeSelectText(*typed, event));

    // Read once for this key: the branches below act on the sources selected at this point, even
    // when a command changes the selection on its way.
    const Sources selected = selectedSources();
    // With nothing selected only a bare arrow does anything. Down and Right start at the first
    // navigable source, Up and Left at the last; no effect row is chosen this way.
    if (selected.empty()) {
        if (!isArrow(key) || modifiers != 0)
            return false;
        const Sources navigable = navigableSources();
        if (navigable.empty())
            return false;
        const bool forward = key == keys::kDown || key == keys::kRight;
        const std::shared_ptr<TNModelSource>& chosen = forward ? navigable.front() : navigable.back();
        selectOnly(*chosen);
        reveal(*chosen);
        return true;
    }

    if (std::optional<TNQXVolumeKeyCommand> command = volumeKeyCommand(event)) {
        if (command->kind == TNQXVolumeKeyCommand::Kind::Step) {
            const Sources targets = volumeTargets(selected);
            // The controller is used without a null test because volumeTargets() leaves out
            // sources that have none.
            for (const auto& target : targets) {
                const std::shared_ptr<VolumeController> controller = target->volumeController();
                // The getVolume callback wins when one is installed; otherwise the controller's
                // own value is the starting point.
                const double current = controller->getVolume ? controller->getVolume() : controller->volume();
                // The current volume is capped before the step is added, so a step down takes
                // effect at once. With a limit of 1.0, a reading of 1.5 and a step of -0.1 the
                // value set is 0.9, not 1.4.
                controller->setUserSetVolume(std::min(controller->limit(), current) + command->step);
            }
            // No selected source could take the step, so the key is reported as not taken.
            if (targets.empty())
                return false;
            announceRowValues(window);
            return true;
        }
        // A held key toggles once.
        if (!event.isARepeat) {
            toggleMute(selected);
            announceRowValues(window);
        }
        // A repeat is still taken, or a held key would be passed on after its first toggle.
        return true;
    }

    // Space acts on an effect's editor only while a reorderable row has the keyboard. In other
    // cases it runs through to the end and is not taken.
    if (key == keys::kSpace && modifiers == 0 && std::dynamic_pointer_cast<QXListReorderRowView>(window.firstResponder())) {
        auto [source, effect] = anchoredEffect(selected);
        // An anchor can remain on an effect that is no longer selected, so both are required,
        // along with an editor to show.
        if (effect && effect->selection() && effect->selection()->isSelectedUID(effect->uid()) && effect->hasPopover()) {
            // Repeats are swallowed, so holding the bar does not open and close the editor in
            // turn.
            if (!event.isARepeat) {
                if (effect->rowFace().popoverPresented())
                    effect->rowFace().setPopoverPresented(false);
                else
                    effect->openEditor();
            }
            return true;
        }
    }
    // Shift is tested as a bit, so Shift-Option-Down extends as well. The arrow branches that
    // follow compare the whole set of modifiers and would not match it.
    if (isVertical(key) && (modifiers & kShift))
        return extendSelection(selected, key == keys::kUp);
    if (isVertical(key) && modifiers == kOption)
        return moveSelectedRows(selected, key == keys::kUp, window);
    if (isVertical(key) && modifiers == 0)
        return stepSelection(key == keys::kUp);
    if ((key == keys::kLeft || key == keys::kRight) && modifiers == 0)
        return disclose(selected, key == keys::kRight);
    if (modifiers == kCommand && text == "e") {
        // Each selected source is expanded and its first effect made the anchor. A source without
        // effects is only expanded, and the key counts as taken either way.
        for (const auto& source : selected) {
            source->setIsExpanded(true);
            const Effects chain = source->effects();
            if (!chain.empty() && chain.front()->selection())
                chain.front()->selection()->selectAsAnchor(chain.front()->uid());
        }
        return true;
    }
    if (modifiers == kCommand && text == "a") {
        if (allEffects(selected).empty())
            return false;
        selectAllEffects(selected);
        return true;
    }
    // With Option the whole chain of each selected source is switched through one flag; Command-B
    // below flips the selected effects one by one.
    if (modifiers == (kCommand | kOption) && text == "b") {
        toggleEffectsDisabled(selected);
        return true;
    }
    if (modifiers == kCommand && text == "b") {
        const Effects effects = selectedEffects(selected);
        if (effects.empty())
            return false;
        toggleEnabled(effects);
        return true;
    }
    if (key == keys::kDelete || key == keys::kForwardDelete) {
        const Effects effects = selectedEffects(selected);
        // Selected effects outrank their sources: while one is selected, the key removes effects
        // and no source. Otherwise the same trigger is pulled that the delete command binds to.
        if (!effects.empty())
            removeEffects(effects, true);
        else
            setDeleteSelectedSource(true);
        return true;
    }
    return false;
}

// --- Rows.

std::vector<std::shared_ptr<TNModelSource>> TNQXMainModel::selectedSources() const
{
    // Without a models list, as under a preview, there is no selection to read.
    if (!m_models)
        return {};
    // The set is ordered by pointer, which says nothing about the rows. Walking the source list
    // instead gives the commands a stable order to rely on.
    const std::set<std::shared_ptr<TNModelSource>> chosen = m_models->selectedModels();
    Sources ordered;
    for (const auto& source : m_sources->sources()) {
        if (chosen.contains(source))
            ordered.push_back(source);
    }
    return ordered;
}

std::vector<std::shared_ptr<TNModelSource>> TNQXMainModel::navigableSources()
{
    Sources sources;
    if (systemExpanded()) {
        for (auto& source : m_sources->deviceSources())
            sources.push_back(std::move(source));
    }
    if (applicationsExpanded()) {
        for (auto& source : m_sources->shownAppSources())
            sources.push_back(std::move(source));
    }
    const std::vector<std::shared_ptr<TNAppModelSource>> excluded = excludedRows(*m_sources);
    if (!excluded.empty() && excludedExpanded()) {
        for (const auto& source : excluded)
            sources.push_back(source);
    }
    // With every section collapsed, or the expanded ones empty, the arrows would have nowhere to
    // go. The two lower sections then serve although they are closed.
    if (sources.empty())
        return applicationAndExcludedRows(*m_sources);
    return sources;
}

std::vector<std::shared_ptr<QXModelBase>> TNQXMainModel::navigationRows(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    // Each source is followed directly by its visible effects: A with a1 and a2, then B, gives A,
    // a1, a2, B. stepSelection() walks exactly this order.
    std::vector<std::shared_ptr<QXModelBase>> rows;
    for (const auto& source : sources) {
        rows.push_back(source);
        for (auto& effect : source->visibleEffects())
            rows.push_back(std::move(effect));
    }
    return rows;
}

bool TNQXMainModel::selectRow(size_t number)
{
    Sources rows;
    const Sources devices = m_sources->deviceSources();
    if (!devices.empty())
        rows.push_back(devices.front());
    for (auto& source : m_sources->shownAppSources())
        rows.push_back(std::move(source));
    // Refused before anything is expanded or selected. One device row and three applications make
    // four rows, so 3 is the last number that works and 4 is past the end.
    if (number >= rows.size())
        return false;
    const std::shared_ptr<TNModelSource>& row = rows[number];
    // The section is opened before the row is selected and revealed, since a row in a collapsed
    // section could not be shown.
    if (row->isAppSource())
        setApplicationsExpanded(true);
    else
        setSystemExpanded(true);
    selectOnly(*row);
    // Set directly and not through reveal(), so the mark that names a keyboard reveal is left as
    // it was.
    if (auto selection = row->selection())
        selection->setRevealUID(row->uid());
    return true;
}

bool TNQXMainModel::typeSelect(const std::string& text)
{
    std::vector<std::shared_ptr<QXModelBase>> candidates;
    for (const auto& source : navigableSources()) {
        candidates.push_back(source);
        // Effects can be found by typing only when both gates show them, so typing cannot select
        // an effect inside a collapsed source.
        if (contentExpandedVisible(*source) && expansionEffectsVisible(*source)) {
            for (auto& effect : source->effects())
                candidates.push_back(std::move(effect));
        }
    }
    // Stays empty when nothing is anchored or the anchor is not among the candidates, for example
    // in a collapsed section; the matcher is then told that there is no anchor.
    std::optional<size_t> anchor;
    if (auto chosen = selection(); chosen && !chosen->anchorUID().empty()) {
        const long at = indexOf(candidates, chosen->anchorUID());
        if (at >= 0)
            anchor = size_t(at);
    }
    // The matcher knows the rows by index only and asks here for each label. A row that offers no
    // label answers none.
    const std::optional<size_t> found = typeSelectMatch(text, candidates.size(), anchor, [&](size_t index) -> std::optional<std::string> {
        if (auto* selectable = dynamic_cast<const QXTypeSelectable*>(candidates[index].get()))
            return selectable->qxTypeSelectLabel();
        return std::nullopt;
    });
    // A text without a match leaves the selection where it is.
    if (!found)
        return false;
    selectOnly(*candidates[*found]);
    reveal(*candidates[*found]);
    return true;
}

// --- The arrows.

bool TNQXMainModel::stepSelection(bool up)
{
    const std::vector<std::shared_ptr<QXModelBase>> rows = navigationRows(navigableSources());
    if (rows.empty())
        return false;
    const auto chosen = selection();
    // These bound the selected rows: `first` keeps the earliest index, `last` is overwritten until
    // the latest. Gaps between them do not matter.
    std::optional<size_t> first, last;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (chosen && chosen->isSelectedUID(rows[i]->uid())) {
            first = first.value_or(i);
            last = i;
        }
    }
    const size_t count = rows.size();
    // Used when none of the rows is selected: Up enters at the bottom, Down at the top.
    size_t target = up ? count - 1 : 0;
    // A step leaves from the edge of the selection in its direction and wraps round. Of 5 rows
    // with 1 to 3 selected, Up goes to 0 and Down to 4. `count` is added before 1 is subtracted
    // because the index is unsigned: from row 0, Up gives (5 + 0 - 1) % 5 = 4.
    if (first)
        target = up ? (count + *first - 1) % count : (*last + 1) % count;
    selectOnly(*rows[target]);
    reveal(*rows[target]);
    return true;
}

bool TNQXMainModel::extendSelection(const std::vector<std::shared_ptr<TNModelSource>>& selected, bool up)
{
    // With an effect as the anchor the extension stays among the visible effects of that one
    // source and never runs on into the next source.
    if (auto [source, effect] = anchoredEffect(selected); effect) {
        const std::vector<std::string> order = uidsOf(source->visibleEffects());
        const auto chosen = effect->selection();
        // The flag asks for the forward direction, hence the negation of `up`. At the end of the
        // effects there is no next uid; nothing changes, but the key is still taken.
        if (std::optional<std::string> next = chosen->uidForExtensionInOrder(order, !up)) {
            chosen->extendTo(*next, order);
            for (const auto& candidate : source->visibleEffects()) {
                if (candidate->uid() == *next)
                    reveal(*candidate);
            }
        }
        return true;
    }
    const Sources rows = applicationAndExcludedRows(*m_sources);
    // The lowest and highest selected positions, -1 until one is found. Selected sources that are
    // not among these rows, such as devices, are passed over.
    long lo = -1, hi = -1;
    for (const auto& source : selected) {
        const long at = indexOf(rows, source->uid());
        if (at < 0)
            continue;
        lo = lo < 0 ? at : std::min(lo, at);
        hi = std::max(hi, at);
    }
    // Only sources outside the two lower sections are selected, so there is nothing to extend.
    if (lo < 0)
        return false;
    // One row beyond the selection, held inside the list. Of 6 rows with 2 and 3 selected, Up
    // targets 1 and spans 1 to 3, Down targets 4 and spans 2 to 4. At either end the target is the
    // edge row itself.
    const long target = up ? std::max(lo - 1, 0L) : std::min(long(rows.size()) - 1, hi + 1);
    const Sources span(rows.begin() + std::min(lo, target), rows.begin() + std::max(hi, target) + 1);
    extendSourceSelection(span, rows[size_t(target)]);
    reveal(*rows[size_t(target)]);
    return true;
}

void TNQXMainModel::extendSourceSelection(const std::vector<std::shared_ptr<TNModelSource>>& rows,
    const std::shared_ptr<TNModelSource>& target)
{
    // Rows that are not on display are dropped first, since they have no place in the order the
    // extension runs over.
    const Sources displayed = applicationAndExcludedRows(*m_sources);
    Sources kept;
    for (const auto& row : rows) {
        if (indexOf(displayed, row->uid()) >= 0)
            kept.push_back(row);
    }
    const auto chosen = selection();
    if (kept.empty() || !chosen)
        return;
    // The last displayed row stands in when no target is given or the target is not among the rows
    // kept.
    std::shared_ptr<TNModelSource> picked = kept.back();
    if (target && indexOf(kept, target->uid()) >= 0)
        picked = target;
    // An extension needs a fixed end to start from. Without a selection or an anchor, the first
    // kept row is selected and becomes that end.
    if (chosen->selectedUIDs().empty() || chosen->anchorUID().empty())
        chosen->selectOnlyUID(kept.front()->uid());
    // The order handed over is that of all displayed rows, not just the kept ones, so an anchor
    // that is displayed but outside `rows` still has a position in it.
    chosen->extendTo(picked->uid(), uidsOf(displayed));
}

bool TNQXMainModel::moveSelectedRows(const std::vector<std::shared_ptr<TNModelSource>>& selected, bool up, Window& window)
{
    std::vector<std::shared_ptr<QXModelBase>> collected;
    const Sources withEffects = sourcesWithSelectedEffects(selected);
    // Selected effects outrank the rows here as well: while any source has some, only effects
    // move, each within its own source's chain.
    if (!withEffects.empty()) {
        for (const auto& source : withEffects) {
            // Taken before the move, so that these same effects can be announced afterwards. A
            // chain that refuses the nudge is skipped and adds nothing to the announcement.
            const Effects moving = source->selectedEffects();
            if (!source->nudgeEffects(moving, up))
                continue;
            // The chain order after the move decides which end to show.
            Effects inOrder = source->selectedEffects();
            if (!inOrder.empty())
                reveal(up ? *inOrder.front() : *inOrder.back());
            collected.insert(collected.end(), moving.begin(), moving.end());
        }
    } else {
        const auto chosen = selection();
        // Index 0 holds ordinary applications, index 1 the excluded ones. Devices fail the cast,
        // and a source counts only when its own row is selected.
        std::vector<std::shared_ptr<TNAppModelSource>> groups[2];
        for (const auto& source : selected) {
            auto application = std::dynamic_pointer_cast<TNAppModelSource>(source);
            if (application && chosen && chosen->isSelectedUID(application->uid()))
                groups[application->isExcluded() ? 1 : 0].push_back(application);
        }
        // Only rows that cannot be moved were selected, so the key is left to others.
        if (groups[0].empty() && groups[1].empty())
            return false;
        // The two lists have orders of their own, so each group moves within its list and one may
        // succeed while the other is refused.
        for (bool excluded : {false, true}) {
            const auto& group = groups[excluded ? 1 : 0];
            if (group.empty() || !m_sources->moveSources(group, excluded, up))
                continue;
            const std::unordered_set<const TNAppModelSource*> moved = [&] {
                std::unordered_set<const TNAppModelSource*> set;
                for (const auto& source : group)
                    set.insert(source.get());
                return set;
            }();
            std::vector<std::shared_ptr<TNAppModelSource>> inOrder;
            // The list is read again after the move, because `group` still has the order from
            // before it. The leading row in the direction of travel is the one revealed: the first
            // when moving up, the last when moving down.
            for (auto& row : (excluded ? excludedRows(*m_sources) : m_sources->shownAppSources())) {
                if (moved.contains(row.get()))
                    inOrder.push_back(std::move(row));
            }
            if (!inOrder.empty())
                reveal(up ? *inOrder.front() : *inOrder.back());
            collected.insert(collected.end(), group.begin(), group.end());
        }
    }
    // Everything that moved is announced in one call, after both lists have settled. When every
    // move was refused nothing is announced, yet the key is taken.
    if (!collected.empty() && window.contentView())
        announceReorderInList(collected, *window.contentView());
    return true;
}

bool TNQXMainModel::disclose(const std::vector<std::shared_ptr<TNModelSource>>& selected, bool expand)
{
    bool changed = false;
    for (const auto& source : selected) {
        // Left goes back in two steps: with an effect selected it returns to the source's row, and
        // the next press collapses the source.
        if (!expand) {
            if (source->hasSelectedEffects())
                selectOnly(*source);
            else if (source->isExpanded())
                source->setIsExpanded(false);
            continue;
        }
        // Right mirrors that: the first press only expands the source, and a second one moves to
        // its first effect.
        if (!source->isExpanded()) {
            source->setIsExpanded(true);
            changed = true;
            continue;
        }
        const Effects chain = source->effects();
        if (!chain.empty() && !source->hasSelectedEffects() && chain.front()->selection()) {
            chain.front()->selection()->selectAsAnchor(chain.front()->uid());
            changed = true;
        }
    }
    // Left is taken every time. Right is taken only when it expanded a source or moved to an
    // effect, so a press with nothing left to open is passed on.
    return !expand || changed;
}

// --- What the commands act on.

std::vector<std::shared_ptr<TNModelSource>> TNQXMainModel::volumeTargets(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    Sources targets;
    for (const auto& source : sources) {
        // When a source is open and its effects are selected, the keyboard is working on the
        // effects, so its volume stays put. In a collapsed source the selected effects are out of
        // sight and the source still counts.
        if (source->isExpanded() && source->hasSelectedEffects())
            continue;
        if (source->volumeController())
            targets.push_back(source);
    }
    return targets;
}

std::vector<std::shared_ptr<TNModelSource>> TNQXMainModel::sourcesWithSelectedEffects(
    const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    Sources found;
    for (const auto& source : sources) {
        if (source->hasSelectedEffects())
            found.push_back(source);
    }
    return found;
}

std::vector<std::shared_ptr<TNEffectModel>> TNQXMainModel::selectedEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    // The result is grouped by source in the order given, so selectedSources() passes the source
    // list's order on to copying and removal.
    Effects effects;
    for (const auto& source : sources) {
        for (auto& effect : source->selectedEffects())
            effects.push_back(std::move(effect));
    }
    return effects;
}

std::vector<std::shared_ptr<TNEffectModel>> TNQXMainModel::allEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    // Takes the full chains, including effects that visibleEffects() would leave out.
    Effects effects;
    for (const auto& source : sources) {
        for (auto& effect : source->effects())
            effects.push_back(std::move(effect));
    }
    return effects;
}

void TNQXMainModel::toggleMute(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    for (const auto& source : sources) {
        const std::shared_ptr<VolumeController> controller = source->volumeController();
        if (!controller)
            continue;
        // Each source flips by its own state: with A muted and B not, one press leaves A sounding
        // and B muted. The mute timer is cancelled before unmuting so that it does not keep
        // running afterwards.
        if (controller->muted()) {
            controller->muteTimer()->cancel();
            controller->setUserMuted(false, std::nullopt);
        } else {
            // Under VoiceOver a source that names what muting silences asks first, and mutes once confirmed.
            controller->setUserMuted(true, std::nullopt);
        }
    }
}

void TNQXMainModel::toggleEnabled(const std::vector<std::shared_ptr<TNEffectModel>>& effects)
{
    // Each effect is inverted separately, so a mixed selection stays mixed: on and off become off
    // and on.
    for (const auto& effect : effects)
        effect->setEnabled(!effect->enabled());
}

void TNQXMainModel::toggleEffectsDisabled(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    for (const auto& source : sources) {
        // The flag flips before the notification, the badge refresh and the commit, so all three
        // run with the new value.
        source->setDisableEffects(!source->disableEffects());
        source->modelChanged();
        source->refreshFXBadge();
        source->commitModel();
    }
}

void TNQXMainModel::selectAllEffects(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    // Effects are added to the selection without clearing it first.
    for (const auto& effect : allEffects(sources)) {
        if (auto selection = effect->selection())
            selection->addExtensionUID(effect->uid());
    }
}

void TNQXMainModel::removeEffects(const std::vector<std::shared_ptr<TNEffectModel>>& effects, bool announce)
{
    // A batch leaves one chain: effects of several sources go source by source, and are spoken once.
    std::vector<std::pair<const QXModelBase*, Effects>> bySource;
    // Groups form in the order their sources first appear: a1, b1, a2 become {a1, a2} and {b1}.
    // The parent pointer serves only as an identity. All groups are complete before the first
    // removal.
    for (const auto& effect : effects) {
        const QXModelBase* source = effect->superModel().get();
        auto group = std::find_if(bySource.begin(), bySource.end(), [&](const auto& entry) { return entry.first == source; });
        if (group == bySource.end())
            bySource.emplace_back(source, Effects{effect});
        else
            group->second.push_back(effect);
    }
    // With a single source the batch call does its own speaking, as `announce` asks.
    if (bySource.size() == 1) {
        effects.front()->removeFromParentWithBatch(effects, announce);
        return;
    }
    // Each batch is silent here, so that one sentence can cover them all below. An empty list
    // reaches this point too, and removes and says nothing.
    for (const auto& [source, batch] : bySource)
        batch.front()->removeFromParentWithBatch(batch, false);
    if (announce && !bySource.empty())
        TNAnnounceForVoiceOver("Removed " + effectsAnnouncementSubject(effects), platform::appkit::kAccessibilityPriorityMedium,
            TNEffectModel::kRemovalAnnouncementDelay);
}

// --- The other windows' Command-digit rows.

std::optional<Event> TNQXMainModel::handleCommandNumber(const Event& event)
{
    // Returning the event passes it on to its window, an empty result swallows it. Only a digit
    // with Command alone gets any further.
    if (modifiersOf(event) != kCommand)
        return event;
    const std::optional<size_t> number = digitOf(lowercased(event.charactersIgnoringModifiers));
    if (!number)
        return event;
    // The main popover is left out because handleKeyDown() serves its digits itself. Sheets, and
    // windows with one attached, keep their keys.
    const std::shared_ptr<Window> window = event.windowNumber ? Window::windowWithWindowNumber(event.windowNumber) : nullptr;
    if (!window || std::dynamic_pointer_cast<TNQXMainPopoverWindow>(window) || window->attachedSheet() || window->isSheet())
        return event;
    // While a hot key is being recorded, Command with a digit may be the very combination the user
    // wants to record.
    if (TNHotKeyManager::shared()->currentRecording())
        return event;
    // A text view with the keyboard focus in any of the application's windows, not just the one
    // the event came from, keeps the digit from being used here.
    for (const auto& open : platform::appkit::applicationWindows()) {
        if (std::dynamic_pointer_cast<platform::appkit::TextView>(open->firstResponder()))
            return event;
    }
    // Checked before the popover is shown, so a digit beyond the last application does not bring
    // it up. With three applications 0 to 3 go on, 0 standing for the system row.
    if (*number > m_sources->shownAppSources().size())
        return event;
    if (auto& show = TNQXMainPopoverWindow::applicationHooks().showMainPopoverWithActivate)
        show(true);
    // Runs after the popover is asked to show. If selectRow() finds no such row after all, the
    // event still goes on to its window.
    if (selectRow(*number))
        return std::nullopt;
    return event;
}
