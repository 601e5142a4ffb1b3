// QXModelBase: the model every interface model derives from: change and commit delivery, identity, super-model, scope and selection, the property-list pair.
#pragma once

// Main queue only.
//
// modelChanged() announces that one of the model's values really changed:
// its change observers hear modelDidChange() before the call returns. While
// a model batch holds delivery (QXModelBatch), the notice is kept instead and
// reaches the observers when the change driver delivers.
// commitModel() announces a change worth saving: the commit observers of the
// model and of every model above it hear modelDidCommit(), nearest first.
// Both go through postModelChanged() and postModelCommitted(), which an
// application may hook once (installPostHook), the original still callable.
//
//     class Volume : public QXModelTree { ... void setLevel(float v) { m_level = v; modelChanged(); } };
//     volume->addChangeObserver(view);
//     volume->setLevel(0.5f);   // view.modelDidChange(*volume) has run.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"
#include "platform/Dispatch/WorkItem.h"

#include "QXModelObserver.h"

class QXScope;
class QXSelection;


class QXModelBase : public platform::observation::Observable, public std::enable_shared_from_this<QXModelBase> {
public:
    QXModelBase();
    ~QXModelBase() override;

    // The platform's name of the model's class; subclasses answer theirs.
    virtual std::string className() const { return "QXModelBase"; }

    void modelChanged();
    void commitModel();
    // The posts behind the two above; hooks see every one of them.
    void postModelChanged();
    void postModelCommitted();
    // Asks the views showing this model, its change observers, to be scrolled
    // into view. Nothing scrolls where no view shows it or none is in a scroll view.
    void scrollToVisible();

    enum class Post { Changed, Committed };
    // `original` runs the runtime's own post for `model`.
    using PostHook = std::function<void(QXModelBase& model, const std::function<void()>& original)>;
    // Any thread; once per post: a second install changes nothing and answers false.
    static bool installPostHook(Post post, PostHook hook);

    // Registering twice registers once. One removeObserver() ends both kinds;
    // removing an observer never registered is harmless. An observer removed
    // while a delivery runs is not called for the rest of it.
    void addChangeObserver(QXModelObserver& observer);
    void addCommitObserver(QXModelObserver& observer);
    void removeObserver(QXModelObserver& observer);
    bool hasChangeObserver(const QXModelObserver& observer) const;
    bool hasCommitObserver(const QXModelObserver& observer) const;

    // Held weakly: a model never keeps the one above it alive.
    std::shared_ptr<QXModelBase> superModel() const { return m_superModel.lock(); }
    // Hangs the model below `model` without making it a sub-model.
    void setSuperModel(const std::shared_ptr<QXModelBase>& model) { m_superModel = model; }
    // The topmost model above this one, or this one.
    std::shared_ptr<QXModelBase> rootModel();

    // A new model has a fresh one (an upper-case UUID text).
    const std::string& uid() const { return m_uid; }
    void adoptUID(std::string uid);
    static std::string makeUID();

    // Tree hooks: after the model became a sub-model (superModel() set), and
    // before it stops being one (superModel() still set).
    virtual void didAddToSuperModel() { }
    virtual void willRemoveFromSuperModel() { }
    // The class a model's sub-models are made of, when it names one.
    virtual std::string expectedSubModelClass() const { return {}; }

    // The style names of the model; a subclass appends its own to its base's.
    virtual std::vector<std::string> styles() const { return {}; }

    // The scope this model is the root of, or the nearest one above it, or none.
    std::shared_ptr<QXScope> scope() const;
    // The selection of the model's scope, or none.
    std::shared_ptr<QXSelection> selection() const;
    bool isSelected() const;
    // The expansion of this model in its scope (false without one).
    bool expanded() const;
    void setExpanded(bool expanded);

    // Runs `action` once, `delay` seconds after the first of the calls made
    // for `selector` while it is pending; later calls until then join it.
    // The model is held weakly meanwhile.
    void coalescePerformSelector(const std::string& selector, double delay, std::function<void()> action);
    void cancelCoalescedPerform(const std::string& selector);
    // Delivers, now, whatever the change driver holds.
    static void runDisplayLoop();

    // The property-list pair. The base reads and writes nothing.
    virtual void vlUpdateFromPlist(const platform::foundation::Value& plist) { (void)plist; }
    virtual platform::foundation::Value vlSaveToPlist() const { return platform::foundation::Dictionary(); }

    // The runtime's own delivery, for the change driver. Main queue.
    void deliverChange();
    void deliverCommit();

protected:
    friend class QXScope;
    void setOwnScope(std::shared_ptr<QXScope> scope) { m_ownScope = std::move(scope); }

private:
    struct ObserverEntry {
        QXModelObserver* observer;
        std::weak_ptr<const void> lifetime;
        bool change = false;
        bool commit = false;
    };
    enum class Kind { Change, Commit, Show };
    void addObserver(QXModelObserver& observer, Kind kind);
    void notify(QXModelBase& model, Kind kind);
    void basePostModelChanged();
    void basePostModelCommitted();

    std::weak_ptr<QXModelBase> m_superModel;
    std::string m_uid;
    std::vector<ObserverEntry> m_observers;
    std::shared_ptr<QXScope> m_ownScope;
    std::map<std::string, std::shared_ptr<platform::dispatch::WorkItem>> m_coalesced;
};
