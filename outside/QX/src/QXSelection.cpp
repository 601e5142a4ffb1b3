// QXSelection: selecting, anchoring and extending.
#include "QXSelection.h"

#include <algorithm>
#include <cstdlib>

// Keeps the selected uids in order, plus the anchor from which a range is extended. Row order is
// not stored here: callers pass it in to the methods that need it. Edits that would alter nothing
// return early, and the others end in changed(), which counts and announces them. The anchor is
// either empty or one of the selected uids, and every edit has to preserve that.
bool QXSelection::isSelectedUID(const std::string& uid) const
{
    return !uid.empty() && std::find(m_selected.begin(), m_selected.end(), uid) != m_selected.end();
}

void QXSelection::addUID(const std::string& uid)
{
    if (uid.empty() || isSelectedUID(uid))
        return;
    m_selected.push_back(uid);
    changed();
}

void QXSelection::removeUID(const std::string& uid)
{
    auto found = std::find(m_selected.begin(), m_selected.end(), uid);
    if (uid.empty() || found == m_selected.end())
        return;
    m_selected.erase(found);
    // Keeping a removed uid as anchor would let the next extension start from a row that is no
    // longer selected.
    if (m_anchor == uid)
        m_anchor.clear();
    changed();
}

void QXSelection::setSelectedUIDs(const std::vector<std::string>& uids)
{
    std::vector<std::string> selected;
    for (const auto& uid : uids)
        if (!uid.empty() && std::find(selected.begin(), selected.end(), uid) == selected.end())
            selected.push_back(uid);
    // The comparison includes order, so the same uids in another sequence count as a change.
    if (selected == m_selected)
        return;
    m_selected = std::move(selected);
    if (!isSelectedUID(m_anchor))
        m_anchor.clear();
    changed();
}

void QXSelection::selectAllInOrder(const std::vector<std::string>& order)
{
    std::vector<std::string> selected;
    for (const auto& uid : order)
        if (!uid.empty() && std::find(selected.begin(), selected.end(), uid) == selected.end())
            selected.push_back(uid);
    if (selected.empty()) {
        clear();
        return;
    }
    // Worked out before the list is moved from below. An empty anchor is never found, since empty
    // uids were filtered out, so the first uid then takes its place.
    const bool anchorStays = std::find(selected.begin(), selected.end(), m_anchor) != selected.end();
    if (selected == m_selected && anchorStays)
        return;
    m_selected = std::move(selected);
    if (!anchorStays)
        m_anchor = m_selected.front();
    changed();
}

void QXSelection::clear()
{
    if (m_selected.empty() && m_anchor.empty())
        return;
    m_selected.clear();
    m_anchor.clear();
    changed();
}

void QXSelection::selectAsAnchor(const std::string& uid)
{
    if (uid.empty()) {
        clear();
        return;
    }
    // Being the only selected uid is not enough to return: after addUID() alone there is no anchor
    // yet, and setting it is a change.
    if (m_anchor == uid && m_selected.size() == 1 && m_selected.front() == uid)
        return;
    m_selected = {uid};
    m_anchor = uid;
    changed();
}

void QXSelection::addAsAnchor(const std::string& uid)
{
    // A uid that is already selected but not the anchor passes this test, so the anchor moves to
    // it and observers are told.
    if (uid.empty() || (m_anchor == uid && isSelectedUID(uid)))
        return;
    if (!isSelectedUID(uid))
        m_selected.push_back(uid);
    m_anchor = uid;
    changed();
}

void QXSelection::extendSelectionTo(const std::string& uid, const std::vector<std::string>& order)
{
    auto target = std::find(order.begin(), order.end(), uid);
    // The empty anchor is ruled out first, as it could otherwise match an empty entry in the
    // order.
    auto anchor = m_anchor.empty() ? order.end() : std::find(order.begin(), order.end(), m_anchor);
    if (uid.empty() || target == order.end()) {
        return;
    }
    if (anchor == order.end()) {
        selectAsAnchor(uid);
        return;
    }
    // The target may lie on either side of the anchor: in A B C D with anchor C, extending to A
    // selects A B C. Both iterators are before the end, so last + 1 is valid. Uids selected
    // outside the run are dropped.
    auto first = std::min(anchor, target);
    auto last = std::max(anchor, target);
    std::vector<std::string> run(first, last + 1);
    std::erase(run, std::string());
    if (run == m_selected)
        return;
    m_selected = std::move(run);
    changed();
}

std::optional<std::string> QXSelection::uidForExtensionInOrder(const std::vector<std::string>& order, bool forward) const
{
    const auto anchor = std::find(order.begin(), order.end(), m_anchor);
    if (m_anchor.empty() || anchor == order.end())
        return std::nullopt;
    const auto anchorIndex = std::distance(order.begin(), anchor);
    // The end of the run: the selected position farthest from the anchor; on a tie, the one in the direction asked.
    std::optional<std::ptrdiff_t> end;
    // In A B C D E with anchor B and B C D selected, the end is D, so forward gives E and backward
    // gives C, which shrinks the run when extended to.
    for (std::ptrdiff_t index = 0; index < std::ptrdiff_t(order.size()); ++index) {
        if (!isSelectedUID(order[size_t(index)]))
            continue;
        const auto distance = std::abs(index - anchorIndex);
        // The -1 lets the first selected entry win even when it is the anchor itself, at distance
        // 0.
        const auto best = end ? std::abs(*end - anchorIndex) : -1;
        if (distance > best || (distance == best && (forward ? index > *end : index < *end)))
            end = index;
    }
    if (!end)
        return std::nullopt;
    const auto next = *end + (forward ? 1 : -1);
    if (next < 0 || next >= std::ptrdiff_t(order.size()))
        return std::nullopt;
    return order[size_t(next)];
}

void QXSelection::setRevealUID(const std::string& uid)
{
    // Not a change of the selection, but asked again it is a new request to show the row.
    m_reveal = uid;
    // Goes past changed(), so observers hear the request while selectionChangeCount() stays the
    // same.
    modelChanged();
}

void QXSelection::changed()
{
    // Raised before the announcement, so an observer reading the count gets the new one.
    ++m_changeCount;
    modelChanged();
}
