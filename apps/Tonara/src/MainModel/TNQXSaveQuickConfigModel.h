// TNQXSaveQuickConfigModel: the "Create New Config" sheet's model: the typed name, its check, and the presenter's
// commit and dismiss closures, each run at most once per presentation.
#pragma once

// One per process (shared()). A presenter installs its closures
// (beginOnCommit) and the sheet's buttons find the model through their
// view's model chain. commit() passes the name trimmed of white space and
// new lines at both ends (inner text as typed, the stored name untouched)
// to the commit closure, then runs the dismiss closure; a blank name
// commits nothing and leaves the sheet open. dismiss() drops the commit
// closure unrun and runs the dismiss closure. Both take the closures out
// before running them, so a dismiss that follows a commit (the sheet's
// view disappearing) does nothing. Keys: "name" (read and write) and
// "cantCommit". Main thread.
//
//     auto& sheet = TNQXSaveQuickConfigModel::shared();
//     sheet.beginOnCommit([](const std::string& name) { saveConfig(name); }, [] { closeSheet(); });

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "QXMarkupNode.h"

class TNQXSaveQuickConfigModel : public QXModelBase {
public:
    using CommitAction = std::function<void(const std::string& name)>;
    using DismissAction = std::function<void()>;

    TNQXSaveQuickConfigModel();
    static TNQXSaveQuickConfigModel& shared();
    static std::shared_ptr<TNQXSaveQuickConfigModel> sharedModel();
    std::string className() const override { return "TNQXSaveQuickConfigModel"; }

    std::string name() const { return m_name.get(); }
    void setName(std::string name) { m_name.set(std::move(name), *this); }
    // The name as it would be committed: white space and new lines trimmed at both ends.
    std::string committedName() const;
    bool cantCommit() const { return committedName().empty(); }

    // Replaces (and releases unrun) any closures installed before, then empties the name.
    void beginOnCommit(CommitAction commit, DismissAction dismiss);
    void commit();
    void dismiss();
    bool isPresenting() const { return m_onCommit || m_onDismiss; }

    // The sheet, 300 points wide; its buttons and its disappearance call commit and dismiss.
    static QXMarkupNode markup();

private:
    QXModelUpdating<std::string> m_name{""};
    CommitAction m_onCommit;
    DismissAction m_onDismiss;
};

// `text` without the white space and line ends (Unicode's White_Space) at either end.
std::string trimmedOfWhiteSpaceAndNewlines(std::string_view text);
