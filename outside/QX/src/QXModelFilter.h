// QXModelFilter: the models of a tree that a list shows for a filter text, depth first, parents first.
#pragma once

// A model is shown when it matches the text (QXFilterMatching) or a model
// below it is shown, so a shown model always comes with the chain above it.
// A model that does not answer the filter is shown only for what is below
// it. With an empty text every model is shown; the expansion of the scope
// then decides whether a model's sub-models are shown, while a filtering
// list shows every parent of a match open. The root itself is never listed.
// Without descends(), only the root's own sub-models are looked at.
// The filter is a model: its change observers hear each change of its text,
// root or settings. Main queue only.

#include <memory>
#include <string>
#include <vector>

#include "QXModelBase.h"

class QXModelTree;
class QXScope;

class QXModelFilter : public QXModelBase, private QXModelObserver {
public:
    // "filterText" is a key a field binds to, read and written.
    QXModelFilter();
    ~QXModelFilter() override;
    std::string className() const override { return "QXModelFilter"; }

    const std::string& filterText() const { return m_filterText; }
    void setFilterText(std::string text);
    void clearFilterText() { setFilterText({}); }
    // A text of white space only filters nothing.
    bool isFiltering() const;

    std::shared_ptr<QXModelTree> root() const { return m_root.lock(); }
    void setRoot(const std::shared_ptr<QXModelTree>& root);

    bool descends() const { return m_descends; }
    void setDescends(bool descends);

    // The scope whose expansion the list follows: the one set here, else each model's own. A change
    // of the scope set here is announced as a change of the filter.
    std::shared_ptr<QXScope> scope() const;
    void setScope(std::shared_ptr<QXScope> scope);

    // Whether `model` itself matches: true for every model while not filtering.
    bool matches(const QXModelBase& model) const;
    // What the list shows.
    std::vector<std::shared_ptr<QXModelBase>> matchingModels() const;
    bool hasMatches() const { return !matchingModels().empty(); }

private:
    void collect(const QXModelTree& parent, bool filtering, std::vector<std::shared_ptr<QXModelBase>>& into) const;
    void modelDidChange(QXModelBase& model) override;

    std::string m_filterText;
    std::weak_ptr<QXModelTree> m_root;
    bool m_descends = true;
    std::shared_ptr<QXScope> m_scope;
};
