// HDXInstalledSlot: one process-wide object that any thread may read while another installs its successor.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

// Readers get a strong reference, so an object replaced while in use lives
// until its last reader lets go. Any thread.
//
// A slot that serves the whole process is made with `new` and never deleted:
// queue threads may still read it while static destructors run at exit, and a
// destroyed slot would hand them a destroyed lock.
template<typename T> class HDXInstalledSlot {
public:
    HDXInstalledSlot() = default;
    explicit HDXInstalledSlot(std::shared_ptr<T> initial)
        : m_object(std::move(initial))
    {
    }
    HDXInstalledSlot(const HDXInstalledSlot&) = delete;
    HDXInstalledSlot& operator=(const HDXInstalledSlot&) = delete;

    std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_lock);
        return m_object;
    }

    // The installed object, or the one `make()` returns, installed first when
    // there is none. `make` runs under the slot's lock, so it must not use this slot.
    template<typename Make> std::shared_ptr<T> getOrInstall(Make&& make)
    {
        std::lock_guard lock(m_lock);
        if (!m_object)
            m_object = std::forward<Make>(make)();
        return m_object;
    }

    // Installs `object` and hands back the object it replaces. The caller lets
    // go of that one after this returns, outside the slot's lock, since its
    // destructor may read the slot again.
    [[nodiscard]] std::shared_ptr<T> exchange(std::shared_ptr<T> object)
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_object, std::move(object));
    }

    // Installs `object`; the one it replaces is let go of once the slot is unlocked.
    void install(std::shared_ptr<T> object) { auto replaced = exchange(std::move(object)); }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<T> m_object; // Guarded by m_lock.
};
