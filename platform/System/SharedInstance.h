// platform::system::SharedInstance: the one source of an interface that system code consults, replaceable by tests.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace platform::system {

// Holds the installed source; until one is installed (or after null is
// installed) `get()` makes a `Default`. Any thread. The previous source is
// released after the lock, so its destructor may install another.
template<typename Interface, typename Default>
class SharedInstance {
public:
    std::shared_ptr<Interface> get()
    {
        std::lock_guard lock(m_lock);
        if (!m_instance)
            m_instance = std::make_shared<Default>();
        return m_instance;
    }

    void set(std::shared_ptr<Interface> instance)
    {
        std::shared_ptr<Interface> previous;
        std::lock_guard lock(m_lock);
        previous = std::exchange(m_instance, std::move(instance));
    }

private:
    std::mutex m_lock;
    std::shared_ptr<Interface> m_instance;   // Guarded by m_lock.
};

} // namespace platform::system
