// TNQXSourceProjection: the section rules and the reuse of the cached rows.
#include "TNQXSourceProjection.h"

#include <utility>

#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNDeviceModelSource.h"
#include "TNModelSource.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

// Filters the source list's submodels into one section and forwards drops and selection order to
// that same list. Membership isn't stored: hasRow works it out from a source's type and state at
// each call. rows() keeps its last result and changes it only where the new one differs, while
// leadingRows() and isEmpty() walk the list afresh and leave that cache alone. The bound keys are
// read-only.
TNQXSourceProjection::TNQXSourceProjection(std::shared_ptr<SourceList> list, std::string section)
    : QXModelFace(list), m_list(std::move(list)), m_section(std::move(section))
{
    setRegisteringClass("TNQXSourceProjection");
    registerKey("section", [this] { return AnyValue(m_section); }, nullptr, false);
    registerKey("rows", [this] { return AnyValue(rows()); }, nullptr, false);
    registerKey("isEmpty", [this] { return AnyValue(isEmpty()); }, nullptr, false);
}

bool TNQXSourceProjection::hasRow(const TNModelSource& source) const
{
    // The device section is decided by type alone; the sections below need an application.
    if (m_section == kDevicesSection)
        return dynamic_cast<const TNDeviceModelSource*>(&source) != nullptr;
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application)
        return false;
    if (m_section == kApplicationsSection)
        return !application->isExcluded() && application->visible();
    // Reached for any section name but the two constants. An excluded application that is visible
    // but not active therefore has no row in either application section.
    return application->isExcluded() && application->isActive();
}

const std::vector<std::shared_ptr<QXModelBase>>& TNQXSourceProjection::rows()
{
    if (!m_list) {
        m_cachedRows.clear();
        return m_cachedRows;
    }
    // Stays empty while the matches equal the head of the cache, so an unchanged section builds no
    // new list. With A, B, C cached and A, C now matching, A is counted, C differs from B, and the
    // new list starts as a copy of A and takes C.
    std::optional<std::vector<std::shared_ptr<QXModelBase>>> started;
    size_t gathered = 0;
    for (const std::shared_ptr<QXModelBase>& model : m_list->subModels()) {
        const auto* source = dynamic_cast<const TNModelSource*>(model.get());
        if (!source || !hasRow(*source))
            continue;
        // A match beyond the cache's end fails the size test and counts as a difference too, so an
        // added last row also starts a new list.
        if (!started && gathered < m_cachedRows.size() && m_cachedRows[gathered] == model) {
            ++gathered;
            continue;
        }
        if (!started)
            started.emplace(m_cachedRows.begin(), m_cachedRows.begin() + static_cast<std::ptrdiff_t>(gathered));
        started->push_back(model);
        ++gathered;
    }
    // A new list replaces the cache. Without one, matches that ran out early cut it, as from A, B,
    // C to A, B; otherwise it is left untouched.
    if (started)
        m_cachedRows = std::move(*started);
    else if (gathered < m_cachedRows.size())
        m_cachedRows.resize(gathered);
    // The reference is to the member itself, so a later call can change the rows a caller still
    // refers to.
    return m_cachedRows;
}

std::vector<std::shared_ptr<TNModelSource>> TNQXSourceProjection::leadingRows(long limit) const
{
    std::vector<std::shared_ptr<TNModelSource>> found;
    if (!m_list)
        return found;
    for (const std::shared_ptr<QXModelBase>& model : m_list->subModels()) {
        auto source = std::dynamic_pointer_cast<TNModelSource>(model);
        if (!source || !hasRow(*source))
            continue;
        found.push_back(std::move(source));
        // Tested after the push, so a limit of 1 stops at the first match; isEmpty() relies on
        // this to avoid walking the whole list.
        if (limit > 0 && static_cast<long>(found.size()) == limit)
            break;
    }
    return found;
}

std::vector<std::shared_ptr<QXModelBase>> TNQXSourceProjection::qxSelectionOrderForList(const std::optional<std::string>&) const
{
    std::vector<std::shared_ptr<QXModelBase>> order;
    if (m_list) {
        for (std::shared_ptr<TNModelSource>& source : m_list->displayedSources())
            order.push_back(std::move(source));
    }
    return order;
}

void TNQXSourceProjection::qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items,
    const std::shared_ptr<QXModelBase>& from, long index, const std::optional<std::string>& context)
{
    if (m_list)
        m_list->qxMoveForDrop(items, from, index, context.value_or(m_section));
}

void TNQXSourceProjection::qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
    const std::optional<std::string>& context)
{
    if (m_list)
        m_list->qxInsertForDrop(items, index, context.value_or(m_section));
}
