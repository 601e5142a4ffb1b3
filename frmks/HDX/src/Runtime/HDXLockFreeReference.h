// HDXLockFreeReference: one object reference that real-time threads read without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// One object reference that real-time threads read without locks or waiting
// while other threads replace it. Readers never block; a writer never waits
// for readers, it pays their references in advance. Any number of writers
// may race; exactly one wins per generation. An old object stays alive until
// the last reader that saw it lets go of what it got.
class HDXLockFreeReference {
public:
    HDXLockFreeReference();
    explicit HDXLockFreeReference(std::shared_ptr<void> object);
    ~HDXLockFreeReference();
    HDXLockFreeReference(const HDXLockFreeReference&) = delete;
    HDXLockFreeReference& operator=(const HDXLockFreeReference&) = delete;

    // Real-time safe: no lock, no allocation. Null when empty.
    std::shared_ptr<void> copyObjectReference() const noexcept;
    template<typename T>
    std::shared_ptr<T> copyObjectReferenceAs() const noexcept
    {
        return std::static_pointer_cast<T>(copyObjectReference());
    }
    void setObjectReference(std::shared_ptr<void> object);
    // Replaces the current object by `object` only when the current one is
    // `expected` (by identity; both may be null).
    bool setObjectReference(std::shared_ptr<void> object, const std::shared_ptr<void>& expected);

    struct Box;
    struct Bucket;

private:
    Box* getObjectAtIndex(uint32_t index) const noexcept;
    void setObject(Box* box, uint32_t index) noexcept;
    uint32_t setObjectAtFreeIndex(Box* box);
    // Registers as a reader of the current object; null when empty.
    Box* enter(uint64_t& word) const noexcept;
    // Withdraws a registration made at `word`; true when a writer prepaid a reference.
    bool leave(uint64_t word) const noexcept;

    mutable std::atomic<uint64_t> m_girc;
    Bucket* m_buckets;
};
