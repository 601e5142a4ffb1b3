// QXScope: registration, expansion and its saved form.
#include "QXScope.h"

#include "QXSelection.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Keeps explicit expanded or collapsed answers by uid over a default, and owns the selection that
// reveals are passed to. A root gets one scope, handed back on repeated registration. modelChanged
// follows a new default, a changed answer or a restored map that differs.
QXScope::QXScope(PassKey, QXModelBase& root) : m_root(&root), m_selection(std::make_shared<QXSelection>()) { }

std::shared_ptr<QXScope> QXScope::registerScopeForRoot(QXModelBase& root)
{
    if (root.m_ownScope)
        return root.m_ownScope;
    auto scope = std::make_shared<QXScope>(PassKey(), root);
    root.setOwnScope(scope);
    return scope;
}

void QXScope::revealUID(const std::string& uid)
{
    m_selection->setRevealUID(uid);
}

void QXScope::setDefaultExpanded(bool expanded)
{
    if (expanded == m_defaultExpanded)
        return;
    m_defaultExpanded = expanded;
    modelChanged();
}

bool QXScope::isExpanded(const std::string& uid) const
{
    auto found = m_expanded.find(uid);
    return found == m_expanded.end() ? m_defaultExpanded : found->second;
}

void QXScope::setExpanded(const std::string& uid, bool expanded)
{
    // An answer equal to the present one is still recorded, without modelChanged: with a default
    // of true, setting "a" to true keeps it expanded if the default later becomes false.
    if (uid.empty() || isExpanded(uid) == expanded) {
        if (!uid.empty())
            m_expanded[uid] = expanded;
        return;
    }
    m_expanded[uid] = expanded;
    modelChanged();
}

Value QXScope::savedExpansion() const
{
    Dictionary saved;
    for (const auto& [uid, expanded] : m_expanded)
        saved.set(uid, expanded);
    return saved;
}

// The whole map is replaced, not merged, so a value that is no dictionary clears every explicit
// answer.
void QXScope::restoreExpansion(const Value& saved)
{
    std::map<std::string, bool> restored;
    if (const auto* entries = saved.dictionary())
        for (const auto& entry : *entries) {
            const auto* uid = entry.key.string();
            auto expanded = entry.value.boolean();
            if (uid && !uid->empty() && expanded)
                restored[*uid] = *expanded;
        }
    if (restored == m_expanded)
        return;
    m_expanded = std::move(restored);
    modelChanged();
}
