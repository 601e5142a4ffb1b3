// TNQXInfoReaper: frees a markup tree's infos once the object built from it has gone.
#pragma once

// Main thread. A reaper rides on the object built from markup (a view or a
// window), one per tree it was built from, and goes with it. Its tree is
// then cleared on a later turn of the main queue, never inside the object's
// teardown: every info reachable from the root (its parents, unless
// inherited by name, and what it made) has its links to what it made cut,
// and those objects are let go of only after every link is cut. The info's
// three fields are read by name; when the runtime lacks one, the first
// clearing says so on the system log and clearing does nothing from then on.
//
//     TNQXInfoReaper::reapInfo(info, view);   // the tree is cleared after view goes

#include <memory>

#include "platform/Observation/AssociatedObjects.h"

class QXInfo;

class TNQXInfoReaper {
public:
    explicit TNQXInfoReaper(std::shared_ptr<QXInfo> root) : m_root(std::move(root)) { }
    ~TNQXInfoReaper();
    TNQXInfoReaper(const TNQXInfoReaper&) = delete;
    TNQXInfoReaper& operator=(const TNQXInfoReaper&) = delete;

    const std::shared_ptr<QXInfo>& root() const { return m_root; }

    // Nothing when either is missing.
    static void reapInfo(const std::shared_ptr<QXInfo>& info, platform::observation::AssociatedObjects* object);
    static void clearTree(const std::shared_ptr<QXInfo>& root);

private:
    std::shared_ptr<QXInfo> m_root;
};
