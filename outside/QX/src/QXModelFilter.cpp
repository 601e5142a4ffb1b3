// QXModelFilter: the walk over the tree.
#include "QXModelFilter.h"

#include "QXKeyValue.h"

#include <algorithm>

#include "QXFilterMatching.h"
#include "QXModelTree.h"
#include "QXScope.h"

// Walks the sub-models below a weakly held root and collects those to show, afresh on each call,
// since no result is kept. The setters and changes of the scope set here end in modelChanged(),
// which tells observers to ask again; a setter given the value it already has announces nothing.
// The constructor publishes the text as a key with a setter, and the list as a key without one
// that depends on the text.
QXModelFilter::QXModelFilter()
{
    setRegisteringClass("QXModelFilter");
    registerKey("filterText", [this] { return platform::observation::AnyValue(m_filterText); },
        [this](const platform::observation::AnyValue& value) {
            // A value that does not convert to a string is refused with false, and the text stays
            // as it was.
            const auto text = QXPlistValue(value);
            if (!text || !text->string())
                return false;
            setFilterText(*text->string());
            return true;
        });
    registerKey("models", [this] { return platform::observation::AnyValue(matchingModels()); }, nullptr, false);
    registerDependentKeys("models", {"filterText"});
}

QXModelFilter::~QXModelFilter()
{
    if (m_scope)
        m_scope->removeObserver(*this);
}

std::shared_ptr<QXScope> QXModelFilter::scope() const
{
    if (m_scope)
        return m_scope;
    auto top = root();
    return top ? top->scope() : nullptr;
}

void QXModelFilter::setScope(std::shared_ptr<QXScope> scope)
{
    if (QXObserveChangesInstead(m_scope, std::move(scope), *this))
        modelChanged();
}

void QXModelFilter::modelDidChange(QXModelBase&)
{
    modelChanged();
}

void QXModelFilter::setFilterText(std::string text)
{
    if (text == m_filterText)
        return;
    m_filterText = std::move(text);
    modelChanged();
}

bool QXModelFilter::isFiltering() const
{
    // One byte other than these six ends the search: " a" filters, " \t" does not. The text itself
    // is not trimmed, so matches() hands it on with its spaces.
    return std::any_of(m_filterText.begin(), m_filterText.end(),
        [](unsigned char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'; });
}

void QXModelFilter::setRoot(const std::shared_ptr<QXModelTree>& root)
{
    if (root == m_root.lock())
        return;
    m_root = root;
    modelChanged();
}

void QXModelFilter::setDescends(bool descends)
{
    if (descends == m_descends)
        return;
    m_descends = descends;
    modelChanged();
}

bool QXModelFilter::matches(const QXModelBase& model) const
{
    if (!isFiltering())
        return true;
    const auto* matching = dynamic_cast<const QXFilterMatching*>(&model);
    return matching && matching->matchesFilterText(m_filterText);
}

std::vector<std::shared_ptr<QXModelBase>> QXModelFilter::matchingModels() const
{
    std::vector<std::shared_ptr<QXModelBase>> shown;
    if (auto top = root())
        collect(*top, isFiltering(), shown);
    return shown;
}

void QXModelFilter::collect(const QXModelTree& parent, bool filtering,
    std::vector<std::shared_ptr<QXModelBase>>& into) const
{
    for (const auto& model : parent.subModels()) {
        // Null when the filter does not descend, which keeps both branches below from going
        // deeper.
        const auto* tree = m_descends ? dynamic_cast<const QXModelTree*>(model.get()) : nullptr;
        if (!filtering) {
            into.push_back(model);
            // The scope set here, else the model's own; without one nothing is closed.
            auto expansion = m_scope ? m_scope : model->scope();
            if (tree && (!expansion || expansion->isExpanded(model->uid())))
                collect(*tree, false, into);
            continue;
        }
        // The parent's place is kept first, then filled only when it or something below it is shown.
        size_t place = into.size();
        into.push_back(model);
        if (tree)
            collect(*tree, true, into);
        // If `into` held 2 entries, the parent took index 2 and the size became 3. Still 3 after
        // the walk means nothing below is shown, so the parent must match by itself or is popped;
        // at 4 or more it stays without being asked.
        if (into.size() == place + 1 && !matches(*model))
            into.pop_back();
    }
}
