// The list-drop session and the reordering of moved rows.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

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

// `list` with `moved` (matched by identity, kept in their list order) taken
// out and put back as one block at `index`, the index first lowered by the
// number of moved objects that stood before it, then kept within the list.
template<typename T>
std::vector<std::shared_ptr<T>> reorderedMovingObjects(const std::vector<std::shared_ptr<T>>& list,
    const std::vector<std::shared_ptr<T>>& moved, long index)
{
    std::unordered_set<const T*> movedSet;
    for (const auto& object : moved)
        movedSet.insert(object.get());
    std::vector<std::shared_ptr<T>> block;
    std::vector<std::shared_ptr<T>> rest;
    long before = 0;
    for (long i = 0; i < static_cast<long>(list.size()); ++i) {
        if (movedSet.contains(list[i].get())) {
            block.push_back(list[i]);
            if (i < index)
                ++before;
        } else {
            rest.push_back(list[i]);
        }
    }
    long at = std::clamp(index - before, 0L, static_cast<long>(rest.size()));
    rest.insert(rest.begin() + at, block.begin(), block.end());
    return rest;
}

// The interface of models that take list drops.
class QXListDropOwner {
public:
    virtual ~QXListDropOwner() = default;
    virtual void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items,
        const std::shared_ptr<QXModelBase>& from, long index, const std::string& context) = 0;
    virtual void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::string& context) = 0;
};
