/*
 * Works out the order of the sources, devices before applications, and writes it back through one
 * path. Queries filter the sub-models by kind and state. Edits build a complete new order, set
 * flags and positions where needed, and pass the result to setSources(), which changes the tree,
 * renews the copy other threads read, and commits. Section moves and drops arrange the rows of one
 * section and then append the remaining application sources, because a source missing from the
 * list given to setSources() is removed.
 */
#include "SourceList.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "ModelTreeHelpers.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNDeviceModelSource.h"
#include "TNModelSource.h"
#include "platform/Dispatch/Thread.h"

namespace {

// Atomic, so these flags can be read on a thread other than the one that sets them.
std::atomic<bool> s_mainExists{false};
std::atomic<bool> s_rootInitialized{false};
std::atomic<bool> s_rootLoaded{false};

// Membership is by address. The set owns nothing, so the sources must outlive it; a null entry
// goes in as a null pointer.
template<typename T>
std::unordered_set<const T*> identities(const std::vector<std::shared_ptr<T>>& list)
{
    std::unordered_set<const T*> set;
    for (const auto& item : list)
        set.insert(item.get());
    return set;
}

// Keeps the first of repeated entries and drops nulls: [A, B, null, A] gives [A, B].
template<typename T>
std::vector<std::shared_ptr<T>> withoutRepeats(const std::vector<std::shared_ptr<T>>& list)
{
    std::unordered_set<const T*> seen;
    std::vector<std::shared_ptr<T>> unique;
    for (const auto& item : list) {
        if (item && seen.insert(item.get()).second)
            unique.push_back(item);
    }
    return unique;
}

// The partition is stable: with B and D favourites, [A, B, C, D] becomes [B, D, A, C].
std::vector<std::shared_ptr<TNAppModelSource>> favouritesFirst(std::vector<std::shared_ptr<TNAppModelSource>> list)
{
    std::stable_partition(list.begin(), list.end(), [](const auto& source) { return source->faved(); });
    return list;
}

bool shownIgnoringExclusion(const TNAppModelSource& source)
{
    return source.isVisibleRegardlessOfFaveStatus();
}

} // namespace

std::shared_ptr<SourceList> SourceList::create()
{
    auto list = std::make_shared<SourceList>();
    // Registration takes the finished list, so a SourceList built directly through its constructor
    // has no scope.
    list->m_scope = QXScope::registerScopeForRoot(*list);
    return list;
}

const std::shared_ptr<SourceList>& SourceList::main()
{
    // The initializer runs once, even when several threads ask first. The flag is set after
    // create() returns, so mainExists() still answers false while the list is being built.
    static const std::shared_ptr<SourceList>* list = [] {
        auto* made = new std::shared_ptr<SourceList>(create());  // Lives until the process ends.
        s_mainExists = true;
        return made;
    }();
    return *list;
}

bool SourceList::mainExists()
{
    return s_mainExists;
}

bool SourceList::rootInitialized()
{
    return s_rootInitialized;
}

void SourceList::setRootInitialized(bool value)
{
    s_rootInitialized = value;
}

bool SourceList::rootLoaded()
{
    return s_rootLoaded;
}

void SourceList::setRootLoaded(bool value)
{
    s_rootLoaded = value;
}

std::vector<std::shared_ptr<TNModelSource>> SourceList::subModelSources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list;
    for (const auto& model : subModels()) {
        // Sub-models of another type are skipped, so setSources() neither compares nor removes
        // them.
        if (auto source = std::dynamic_pointer_cast<TNModelSource>(model))
            list.push_back(std::move(source));
    }
    return list;
}

std::vector<std::shared_ptr<TNModelSource>> SourceList::sources() const
{
    // The tree is read on the main thread alone. The returned copy shares ownership, so its
    // sources stay alive for the caller even if the list drops them meanwhile.
    if (platform::dispatch::isMainThread())
        return subModelSources();
    std::lock_guard lock(m_sourcesSnapshotLock);
    return m_sourcesSnapshot;
}

std::vector<std::shared_ptr<TNAppModelSource>> SourceList::applicationSources() const
{
    return sourcesOfType<TNAppModelSource>();
}

std::vector<std::shared_ptr<TNModelSource>> SourceList::appSources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list = sources();
    std::erase_if(list, [](const auto& source) { return !source->isAppSource(); });
    return list;
}

std::vector<std::shared_ptr<TNModelSource>> SourceList::deviceSources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list;
    for (auto& device : sourcesOfType<TNDeviceModelSource>())
        list.push_back(std::move(device));
    return list;
}

std::vector<std::shared_ptr<TNAppModelSource>> SourceList::activeAppSources() const
{
    std::vector<std::shared_ptr<TNAppModelSource>> list = applicationSources();
    std::erase_if(list, [](const auto& source) { return !source->isActive(); });
    return list;
}

std::vector<std::shared_ptr<TNAppModelSource>> SourceList::excludedAppSources() const
{
    std::vector<std::shared_ptr<TNAppModelSource>> list = applicationSources();
    std::erase_if(list, [](const auto& source) { return !source->isExcluded(); });
    return list;
}

std::vector<std::shared_ptr<TNAppModelSource>> SourceList::shownAppSources() const
{
    std::vector<std::shared_ptr<TNAppModelSource>> list = applicationSources();
    std::erase_if(list, [](const auto& source) { return source->isExcluded() || !shownIgnoringExclusion(*source); });
    return list;
}

std::vector<std::shared_ptr<TNAppModelSource>> SourceList::sectionRows(bool inExcluded) const
{
    if (!inExcluded)
        return shownAppSources();
    // An excluded source that is not active gets no row here, though excludedAppSources() still
    // lists it.
    std::vector<std::shared_ptr<TNAppModelSource>> rows = activeAppSources();
    std::erase_if(rows, [](const auto& source) { return !source->isExcluded(); });
    return rows;
}

std::vector<std::shared_ptr<TNModelSource>> SourceList::displayedSources() const
{
    // The two sections cannot overlap: shownAppSources() leaves out the excluded sources and the
    // second section keeps nothing else.
    std::vector<std::shared_ptr<TNModelSource>> rows = deviceSources();
    for (auto& source : shownAppSources())
        rows.push_back(std::move(source));
    for (auto& source : sectionRows(true))
        rows.push_back(std::move(source));
    return rows;
}

std::shared_ptr<QXModelBase> SourceList::descendantForUID(const std::string& uid)
{
    // The lookup may answer the list itself, which is not its own descendant.
    std::shared_ptr<QXModelBase> found = modelWithUID(uid);
    return found.get() == this ? nullptr : found;
}

// Makes the sources exactly the given ones, in the given order. It replaces rather than merges, so
// callers pass the devices and applications that are to stay as well as the new ones.
void SourceList::setSources(const std::vector<std::shared_ptr<TNModelSource>>& given)
{
    const std::vector<std::shared_ptr<TNModelSource>> result = withoutRepeats(given);
    // Order counts in this comparison; an equal list ends here without a commit.
    if (result == subModelSources())
        return;
    const std::unordered_set<const TNModelSource*> kept = identities(result);
    for (const auto& current : subModelSources()) {
        if (!kept.contains(current.get()))
            removeSubModel(current);
    }
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i]->superModel().get() == this)
            continue;
        // Sources already here are not reinserted, so the order can still be wrong after this
        // loop. With A and C kept and [B, C, A] wanted, B goes in at 0 and gives [B, A, C]; the
        // sort below puts C before A. The index is capped because the list may still be shorter
        // than i.
        insertSubModel(result[i], std::min(i, countOfSubModels()));
    }
    sortSubModels(*this, std::vector<std::shared_ptr<QXModelBase>>(result.begin(), result.end()));
    {
        // Copied after the sort, so other threads see the final order, and before the commit, so
        // the copy is current when the commit runs. The lock is released first, so readers do not
        // wait for the commit.
        std::lock_guard lock(m_sourcesSnapshotLock);
        m_sourcesSnapshot = subModelSources();
    }
    commitModel();
}

void SourceList::setDeviceSources(const std::vector<std::shared_ptr<TNModelSource>>& given)
{
    const std::unordered_set<const TNModelSource*> present = identities(given);
    std::vector<std::shared_ptr<TNModelSource>> list;
    // The shared device sources are taken in this fixed order, whatever the order given: [input,
    // output] yields output, input. Other given entries are ignored, and the application sources
    // keep their order.
    for (const auto* fixed : {&TNModelSource::output(), &TNModelSource::input(), &TNModelSource::soundEffects()}) {
        if (present.contains(fixed->get()))
            list.push_back(*fixed);
    }
    for (auto& source : appSources())
        list.push_back(std::move(source));
    setSources(list);
}

// Positions follow the given order while the list puts favourites first: for [A, B, C] with B a
// favourite, the positions are 0, 1, 2 and the list reads B, A, C. Entries must not be null, and
// an application source left out of the argument leaves the list.
void SourceList::renumberPositions(const std::vector<std::shared_ptr<TNAppModelSource>>& given)
{
    for (size_t i = 0; i < given.size(); ++i) {
        TNAppModelSource& source = *given[i];
        const double previous = source.position();
        if (previous == static_cast<double>(i))
            continue;
        source.setPosition(static_cast<double>(i));
        // A first placement is where the source starts, not an undo step.
        if (previous < 0 && source.sourceUndoBridge())
            source.sourceUndoBridge()->refreshBaselineWithKey("position");
    }
    std::vector<std::shared_ptr<TNModelSource>> list = deviceSources();
    for (auto& source : favouritesFirst(given))
        list.push_back(std::move(source));
    setSources(list);
}

// Keeps the order as given, without bringing favourites forward as renumberPositions() does. The
// order must name every application source that is to stay.
void SourceList::setAppOrderRenumbered(const std::vector<std::shared_ptr<TNAppModelSource>>& order)
{
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->setPosition(static_cast<double>(i));
    std::vector<std::shared_ptr<TNModelSource>> list = deviceSources();
    for (const auto& source : order)
        list.push_back(source);
    setSources(list);
}

// Moves the given rows one step within their section and answers whether anything changed. Moved
// rows that have no unmoved row ahead of them in that direction stay put.
bool SourceList::moveSources(const std::vector<std::shared_ptr<TNAppModelSource>>& moved, bool inExcluded, bool up)
{
    const std::vector<std::shared_ptr<TNAppModelSource>> rows = sectionRows(inExcluded);
    const std::unordered_set<const TNAppModelSource*> movedSet = identities(moved);
    std::vector<std::shared_ptr<TNAppModelSource>> order = rows;
    const size_t n = order.size();
    if (up) {
        // Going from the top lets neighbours move as a block: with B and C moved, [A, B, C, D]
        // becomes [B, A, C, D], then [B, C, A, D].
        for (size_t i = 1; i < n; ++i) {
            if (movedSet.contains(order[i].get()) && !movedSet.contains(order[i - 1].get()))
                std::swap(order[i], order[i - 1]);
        }
    } else if (n >= 2) {
        // Mirrors the upward pass from the bottom, starting at n - 2: with B and C moved, [A, B,
        // C, D] becomes [A, B, D, C], then [A, D, B, C]. The check on n keeps n - 1 from wrapping
        // for an empty section.
        for (size_t i = n - 1; i-- > 0;) {
            if (movedSet.contains(order[i].get()) && !movedSet.contains(order[i + 1].get()))
                std::swap(order[i], order[i + 1]);
        }
    }
    if (order == rows)
        return false;
    if (!inExcluded) {
        // Rows above a moved row keep their place only as favourites.
        size_t last = 0;
        // Finds the lowest moved row after the move. If C moved up in [A, B, C], the order is [A,
        // C, B] and last is 1, so A and C become favourites and B keeps its flag.
        for (size_t i = 0; i < n; ++i) {
            if (movedSet.contains(order[i].get()))
                last = i;
        }
        for (size_t i = 0; i <= last; ++i)
            order[i]->setFaved(true);
    }
    // Sources without a row in this section follow it in their present order; without them
    // setSources() would remove them.
    const std::unordered_set<const TNAppModelSource*> inSection = identities(order);
    for (auto& source : applicationSources()) {
        if (!inSection.contains(source.get()))
            order.push_back(std::move(source));
    }
    setAppOrderRenumbered(order);
    return true;
}

// Favourites come first, then lower positions, and at equal positions the shown sources precede
// the hidden ones. The sorting steps run from the weakest rule to the strongest, and each must be
// stable to preserve the one before.
void SourceList::resortAppSources()
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps = applicationSources();
    std::stable_partition(apps.begin(), apps.end(), [](const auto& source) { return shownIgnoringExclusion(*source); });
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a->position() < b->position(); });
    std::vector<std::shared_ptr<TNModelSource>> list = deviceSources();
    for (auto& source : favouritesFirst(std::move(apps)))
        list.push_back(std::move(source));
    setSources(list);
}

// Puts the sources into a section at an index counted in its rows as they stood before the drop,
// and sets their flags to match. Sources not yet in the list are added.
void SourceList::place(const std::vector<std::shared_ptr<TNAppModelSource>>& dropped, bool inExcluded, long index)
{
    const std::vector<std::shared_ptr<TNAppModelSource>> unique = withoutRepeats(dropped);
    const std::unordered_set<const TNAppModelSource*> droppedSet = identities(unique);
    const std::vector<std::shared_ptr<TNAppModelSource>> listed = applicationSources();
    const std::unordered_set<const TNAppModelSource*> listedSet = identities(listed);
    std::vector<std::shared_ptr<TNAppModelSource>> placed;
    // Sources already listed go in list order, not in the order they were dragged; new ones follow
    // in the order given.
    for (const auto& source : listed) {
        if (droppedSet.contains(source.get()))
            placed.push_back(source);
    }
    for (const auto& source : unique) {
        if (!listedSet.contains(source.get()))
            placed.push_back(source);
    }
    const std::unordered_set<const TNAppModelSource*> placedSet = identities(placed);

    // Read before the flags change below, since those flags decide which rows the section has.
    const std::vector<std::shared_ptr<TNAppModelSource>> rows = sectionRows(inExcluded);
    const long k = std::clamp(index, 0L, static_cast<long>(rows.size()));
    // Placed rows above the index are taken out first, so the index shrinks by their number.
    // Dropping A at 3 in [A, B, C, D] gives k = 3 and before = 1; A goes in at 2 of [B, C, D],
    // making [B, C, A, D].
    long before = 0;
    for (long i = 0; i < k; ++i) {
        if (placedSet.contains(rows[static_cast<size_t>(i)].get()))
            ++before;
    }

    TNAudioExclusions& exclusions = TNAudioExclusions::shared();
    for (const auto& source : placed) {
        source->setIsExcluded(inExcluded);
        source->setFaved(!inExcluded);
        if (inExcluded) {
            source->setMenuBar(false);
            exclusions.insert(source->appRef());
        } else {
            exclusions.remove(source->appRef());
        }
    }

    std::vector<std::shared_ptr<TNAppModelSource>> order;
    for (const auto& row : rows) {
        if (!placedSet.contains(row.get()))
            order.push_back(row);
    }
    const long at = std::clamp(k - before, 0L, static_cast<long>(order.size()));
    order.insert(order.begin() + at, placed.begin(), placed.end());
    const std::unordered_set<const TNAppModelSource*> inSection = identities(order);
    for (const auto& source : listed) {
        if (!inSection.contains(source.get()))
            order.push_back(source);
    }
    setAppOrderRenumbered(order);
}

// Accepts a drop whole or not at all: an unknown section, or one item that is not an application
// source, gives an empty result. inExcluded is written only once these checks pass.
std::vector<std::shared_ptr<TNAppModelSource>> SourceList::droppedAppSources(
    const std::vector<std::shared_ptr<QXModelBase>>& items, const std::string& context, bool& inExcluded)
{
    if (context != kApplicationsSection && context != kExcludedSection)
        return {};
    std::vector<std::shared_ptr<TNAppModelSource>> apps;
    for (const auto& item : items) {
        auto source = std::dynamic_pointer_cast<TNAppModelSource>(item);
        if (!source)
            return {};
        apps.push_back(std::move(source));
    }
    inExcluded = context == kExcludedSection;
    return apps;
}

void SourceList::qxInsertForDrop(
    const std::vector<std::shared_ptr<QXModelBase>>& items, long index, const std::optional<std::string>& context)
{
    bool inExcluded = false;
    // A drop without a context becomes the empty string, which names neither section and is
    // refused.
    std::vector<std::shared_ptr<TNAppModelSource>> apps = droppedAppSources(items, context.value_or(""), inExcluded);
    if (!apps.empty())
        place(apps, inExcluded, index);
}

void SourceList::qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from,
    long index, const std::optional<std::string>& context)
{
    bool inExcluded = false;
    std::vector<std::shared_ptr<TNAppModelSource>> apps = droppedAppSources(items, context.value_or(""), inExcluded);
    if (apps.empty())
        return;
    // The sources leave their former list before they are placed here. A move within this list
    // skips this, since place() takes the old rows out itself.
    if (auto other = std::dynamic_pointer_cast<SourceList>(from); other && other.get() != this) {
        const std::unordered_set<const TNAppModelSource*> leaving = identities(apps);
        std::vector<std::shared_ptr<TNModelSource>> remaining = other->sources();
        std::erase_if(remaining, [&](const auto& source) {
            // Device sources cast to null, which is never in the set, so they remain in the other
            // list.
            return leaving.contains(dynamic_cast<const TNAppModelSource*>(source.get()));
        });
        other->setSources(remaining);
    }
    place(apps, inExcluded, index);
}

// Not atomic, so it is to be set and read on one thread.
static bool s_mainModelExists = false;

bool TNQXMainModelExists()
{
    return s_mainModelExists;
}

void TNQXMainModelSetExists(bool exists)
{
    s_mainModelExists = exists;
}
