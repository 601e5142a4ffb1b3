// QXListDropProtocols: what models answer to drops on the lists that show them, and what they may read of a drag of
// list rows that runs inside the application: whether one runs, what it moves and whether it copies.
#pragma once

// The lists' drop session lives in the interface toolkit, above the models;
// these declarations sit below both, so a model learns of drops without
// reaching up. The session installs itself as the local drag while it exists
// (QXLocalListDrag::setCurrent); without it no local drag runs. Main queue only.
//
//     if (const QXLocalListDrag* drag = QXLocalListDrag::current(); drag && drag->hasLocalSourceList()) ...

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QXModelBase;

enum class QXListDropIntent { copy, move };

// The list's owner model carries a drop out in its own children; the list then shows the change through its items.
class QXListDropOwner {
public:
    virtual ~QXListDropOwner() = default;
    // `items` leave `from` (the model they belong to) and go before the gap `index`.
    virtual void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items,
        const std::shared_ptr<QXModelBase>& from, long index, const std::optional<std::string>& context) = 0;
    // `items` are new to the owner (copies or imported) and go before the gap `index`.
    virtual void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::optional<std::string>& context) = 0;
};

// A model that a copy drop can duplicate.
class QXListDropCopyingModel {
public:
    virtual ~QXListDropCopyingModel() = default;
    // A copy with an identity of its own, or null when none can be made.
    virtual std::shared_ptr<QXModelBase> qxCopyForDrop() const = 0;
};

// A drag of list rows inside the application, as models may read it.
class QXLocalListDrag {
public:
    virtual ~QXLocalListDrag() = default;
    // Whether a drag of rows out of one of the application's lists runs now.
    virtual bool hasLocalSourceList() const = 0;
    virtual std::vector<std::shared_ptr<QXModelBase>> localMovingObjects() const = 0;
    // Move unless Option is held; move while no drag runs.
    virtual QXListDropIntent localIntent() const = 0;

    // The drag the process's drop session answers, or null before it exists.
    static const QXLocalListDrag* current() { return slot(); }
    static void setCurrent(const QXLocalListDrag* drag) { slot() = drag; }

private:
    static const QXLocalListDrag*& slot()
    {
        static const QXLocalListDrag* drag = nullptr;
        return drag;
    }
};
