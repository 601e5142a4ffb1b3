// AssociatedObjects: per-object storage that others attach values to, released with the object.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace platform::observation {

// A base for objects that carry associated storage. Values are held strongly
// under a key's identity and released when the object is destroyed, after
// the derived class's own destructor has run. Any thread.
class AssociatedObjects {
public:
    // Replaces the value under `key`; null removes it. The old value is
    // released after our lock is dropped, so its destructor may call back.
    void setAssociatedObject(const void* key, std::shared_ptr<void> value);
    std::shared_ptr<void> associatedObject(const void* key) const;

protected:
    AssociatedObjects() = default;
    ~AssociatedObjects();

private:
    mutable std::mutex m_mutex;
    std::map<const void*, std::shared_ptr<void>> m_values;  // Guarded by m_mutex.
};

} // namespace platform::observation
