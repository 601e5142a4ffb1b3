// The list-drop session and the interface of models that take drops; the reordering of moved rows is QXListReorder's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QXListReorder.h"

class QXModelBase;

enum class QXListDropIntent { copy, move };

// One per process; the list sets it while a drag runs. Main thread.
class QXListDropSession {
public:
    static QXListDropSession& shared()
    {
        static QXListDropSession session;
        return session;
    }
    // Present while the drag started in one of the application's own lists.
    std::shared_ptr<QXModelBase> localSourceList;
    QXListDropIntent localIntent = QXListDropIntent::copy;
};

// The interface of models that take list drops.
class QXListDropOwner {
public:
    virtual ~QXListDropOwner() = default;
    virtual void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items,
        const std::shared_ptr<QXModelBase>& from, long index, const std::string& context) = 0;
    virtual void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::string& context) = 0;
};
