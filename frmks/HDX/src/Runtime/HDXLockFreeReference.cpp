// HDXLockFreeReference: the reader-count protocol behind a lock-free object reference.
#include "HDXLockFreeReference.h"

#include <thread>

#include "platform/Foundation/Check.h"

namespace {

constexpr uint64_t kCountMask = 0xFFF;
constexpr int kIndexShift = 12;
constexpr uint64_t kIndexMask = 0x3FF;
constexpr int kGenerationShift = 22;
constexpr uint64_t kGenerationMask = (uint64_t(1) << 40) - 1;
constexpr uint32_t kNoIndex = 1023;
constexpr uint64_t kMaxReaders = 4094;

uint64_t countOf(uint64_t word) { return word & kCountMask; }
uint32_t indexOf(uint64_t word) { return static_cast<uint32_t>((word >> kIndexShift) & kIndexMask); }
uint64_t generationOf(uint64_t word) { return (word >> kGenerationShift) & kGenerationMask; }
bool sameObject(uint64_t a, uint64_t b) { return indexOf(a) == indexOf(b) && generationOf(a) == generationOf(b); }
uint64_t makeWord(uint64_t generation, uint32_t index, uint64_t count)
{
    return ((generation & kGenerationMask) << kGenerationShift) | (uint64_t(index) << kIndexShift) | count;
}

} // namespace

// The counted record a slot holds: the reference protocol retains and
// releases boxes; the object inside never changes, so readers copy it freely.
struct HDXLockFreeReference::Box {
    explicit Box(std::shared_ptr<void> object) : object(std::move(object)) { }
    const std::shared_ptr<void> object;
    std::atomic<int64_t> references{1};

    void retain(int64_t times = 1) noexcept { references.fetch_add(times, std::memory_order_seq_cst); }
    void release(int64_t times = 1) noexcept
    {
        if (references.fetch_sub(times, std::memory_order_seq_cst) == times)
            delete this;
    }
};

struct HDXLockFreeReference::Bucket {
    std::atomic<Bucket*> next{nullptr};
    std::atomic<Box*> slots[4] = {};
};

HDXLockFreeReference::HDXLockFreeReference() : m_girc(makeWord(0, kNoIndex, 0)), m_buckets(new Bucket) { }

HDXLockFreeReference::HDXLockFreeReference(std::shared_ptr<void> object) : HDXLockFreeReference()
{
    setObjectReference(std::move(object));
}

HDXLockFreeReference::~HDXLockFreeReference()
{
    for (Bucket* bucket = m_buckets; bucket;) {
        for (auto& slot : bucket->slots) {
            if (Box* box = slot.load())
                box->release();
        }
        Bucket* next = bucket->next.load();
        delete bucket;
        bucket = next;
    }
}

HDXLockFreeReference::Box* HDXLockFreeReference::getObjectAtIndex(uint32_t index) const noexcept
{
    Bucket* bucket = m_buckets;
    for (uint32_t i = 0; i < index / 4 && bucket; ++i)
        bucket = bucket->next.load();
    return bucket ? bucket->slots[index % 4].load() : nullptr;
}

void HDXLockFreeReference::setObject(Box* box, uint32_t index) noexcept
{
    Bucket* bucket = m_buckets;
    for (uint32_t i = 0; i < index / 4; ++i)
        bucket = bucket->next.load();
    bucket->slots[index % 4].store(box);
}

uint32_t HDXLockFreeReference::setObjectAtFreeIndex(Box* box)
{
    uint32_t base = 0;
    for (Bucket* bucket = m_buckets;; base += 4) {
        for (uint32_t i = 0; i < 4; ++i) {
            Box* empty = nullptr;
            if (bucket->slots[i].compare_exchange_strong(empty, box)) {
                platform::check(base + i < kNoIndex, "HDXLockFreeReference: the lock-free reference's slot table is full");
                return base + i;
            }
        }
        Bucket* next = bucket->next.load();
        if (!next) {
            auto* fresh = new Bucket;
            if (bucket->next.compare_exchange_strong(next, fresh))
                next = fresh;
            else
                delete fresh;  // Another writer appended first; `next` is theirs.
        }
        bucket = next;
    }
}

HDXLockFreeReference::Box* HDXLockFreeReference::enter(uint64_t& word) const noexcept
{
    for (;;) {
        word = m_girc.load(std::memory_order_seq_cst);
        if (indexOf(word) == kNoIndex)
            return nullptr;
        if (countOf(word) >= kMaxReaders) {
            // Thousands of readers inside at once: let them leave rather than stop.
            std::this_thread::yield();
            continue;
        }
        Box* box = getObjectAtIndex(indexOf(word));
        // A writer emptied the slot after we read the word; the word is stale.
        if (!box)
            continue;
        if (m_girc.compare_exchange_strong(word, word + 1, std::memory_order_seq_cst)) {
            word += 1;
            // Registered under an unchanged word, the box is alive: a writer
            // that replaces it now pays our reference first.
            box->retain();
            return box;
        }
    }
}

bool HDXLockFreeReference::leave(uint64_t word) const noexcept
{
    for (;;) {
        uint64_t current = m_girc.load(std::memory_order_seq_cst);
        if (!sameObject(current, word))
            return true;
        if (m_girc.compare_exchange_strong(current, current - 1, std::memory_order_seq_cst))
            return false;
    }
}

std::shared_ptr<void> HDXLockFreeReference::copyObjectReference() const noexcept
{
    uint64_t word;
    Box* box = enter(word);
    if (!box)
        return nullptr;
    bool prepaid = leave(word);
    std::shared_ptr<void> object = box->object;
    box->release(prepaid ? 2 : 1);
    return object;
}

void HDXLockFreeReference::setObjectReference(std::shared_ptr<void> object)
{
    for (;;) {
        std::shared_ptr<void> current = copyObjectReference();
        if (setObjectReference(object, current))
            return;
    }
}

bool HDXLockFreeReference::setObjectReference(std::shared_ptr<void> object, const std::shared_ptr<void>& expected)
{
    if (object.get() == expected.get())
        return true;

    uint64_t word;
    Box* old = enter(word);
    if (!old) {
        if (expected)
            return false;
    } else if (old->object.get() != expected.get()) {
        bool prepaid = leave(word);
        old->release(prepaid ? 2 : 1);
        return false;
    }

    Box* fresh = nullptr;
    uint32_t freshIndex = kNoIndex;
    if (object) {
        fresh = new Box(std::move(object));
        freshIndex = setObjectAtFreeIndex(fresh);
    }

    for (;;) {
        uint64_t current = m_girc.load(std::memory_order_seq_cst);
        if (!sameObject(current, word)) {
            // Lost to another writer, who also paid a reference for us.
            if (old)
                old->release(2);
            if (fresh) {
                setObject(nullptr, freshIndex);
                fresh->release();
            }
            return false;
        }
        int64_t others = 0;
        if (old) {
            platform::check(countOf(current) > 0, "HDXLockFreeReference: the lock-free reference's reader count is corrupt");
            others = static_cast<int64_t>(countOf(current)) - 1;
            if (others > 0)
                old->retain(others);
        }
        uint64_t next = makeWord(generationOf(current) + 1, freshIndex, 0);
        if (m_girc.compare_exchange_strong(current, next, std::memory_order_seq_cst)) {
            if (old) {
                setObject(nullptr, indexOf(word));
                old->release(2);  // The slot's reference and ours.
            }
            return true;
        }
        if (others > 0)
            old->release(others);
    }
}
