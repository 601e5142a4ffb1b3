// QXScope: the selection and the expansion of one model tree, kept by the tree's root.
#pragma once

// A model registered as a root carries its scope; every model below it
// reaches the scope through scope(). Expansion is kept per uid, with a
// default for uids never set. A scope is a model: its change observers hear
// each change of expansion. Main queue only.
//
//     auto scope = QXScope::registerScopeForRoot(*group);
//     preset->selection()->selectAsAnchor(preset->uid());   // the group's selection

#include <map>
#include <memory>
#include <string>

#include "platform/Foundation/Value.h"

#include "QXModelBase.h"

class QXSelection;

class QXScope : public QXModelBase {
public:
    // The root's scope, made the first time; a root registered again keeps its scope.
    static std::shared_ptr<QXScope> registerScopeForRoot(QXModelBase& root);
    // The scope `model` belongs to, or none.
    static std::shared_ptr<QXScope> scopeForModel(const QXModelBase& model) { return model.scope(); }

    std::string className() const override { return "QXScope"; }

    // None once the root has gone.
    QXModelBase* root() const { return m_root; }
    const std::shared_ptr<QXSelection>& selection() const { return m_selection; }
    // Asks the lists showing the tree to bring `uid` into view.
    void revealUID(const std::string& uid);

    bool defaultExpanded() const { return m_defaultExpanded; }
    void setDefaultExpanded(bool expanded);
    bool isExpanded(const std::string& uid) const;
    void setExpanded(const std::string& uid, bool expanded);
    // A dictionary from uid to expansion, of the uids set explicitly.
    platform::foundation::Value savedExpansion() const;
    // Takes a dictionary as savedExpansion() writes it; entries of another
    // kind are skipped. Replaces the explicit expansion.
    void restoreExpansion(const platform::foundation::Value& saved);

    // The root's end.
    void rootWillGo() { m_root = nullptr; }

    struct PassKey {
        explicit PassKey() = default;
    };
    QXScope(PassKey, QXModelBase& root);

private:
    QXModelBase* m_root;
    std::shared_ptr<QXSelection> m_selection;
    bool m_defaultExpanded = true;
    std::map<std::string, bool> m_expanded;
};
