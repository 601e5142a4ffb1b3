// platform::runtime::MemberTable: each class's own members, kept in the class, and run-time classes.
#include "MemberTable.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform::runtime {

// In the order defined, so a class's own selectors list as they were stated.
struct RuntimeClass::Members {
    std::vector<std::pair<std::string, ImplementationPtr>> entries;

    std::pair<std::string, ImplementationPtr>* find(std::string_view selector)
    {
        for (auto& entry : entries) {
            if (entry.first == selector)
                return &entry;
        }
        return nullptr;
    }
};

namespace {

// One lock for every class's table: exchanges touch two classes at once.
std::mutex& tableMutex()
{
    static auto* mutex = new std::mutex;   // Never destroyed: classes are asked until the process ends.
    return *mutex;
}

std::atomic<bool> s_allocationFails{false};

} // namespace

void MemberTable::define(const RuntimeClass& cls, std::string selector, ImplementationPtr implementation)
{
    platform::check(implementation != nullptr, "a class member defined without an implementation");
    std::lock_guard lock(tableMutex());
    if (!cls.m_members)
        cls.m_members = std::make_shared<RuntimeClass::Members>();
    if (auto* entry = cls.m_members->find(selector))
        entry->second = std::move(implementation);
    else
        cls.m_members->entries.emplace_back(std::move(selector), std::move(implementation));
}

bool MemberTable::defines(const RuntimeClass& cls, std::string_view selector)
{
    return ownImplementation(cls, selector) != nullptr;
}

ImplementationPtr MemberTable::ownImplementation(const RuntimeClass& cls, std::string_view selector)
{
    std::lock_guard lock(tableMutex());
    if (!cls.m_members)
        return nullptr;
    auto* entry = cls.m_members->find(selector);
    return entry ? entry->second : nullptr;
}

ImplementationPtr MemberTable::implementation(const RuntimeClass& cls, std::string_view selector)
{
    std::lock_guard lock(tableMutex());
    for (const RuntimeClass* at = &cls; at; at = at->runtimeSuperclass().get()) {
        if (!at->m_members)
            continue;
        if (auto* entry = at->m_members->find(selector))
            return entry->second;
    }
    return nullptr;
}

bool MemberTable::add(const RuntimeClass& cls, std::string selector, ImplementationPtr implementation)
{
    platform::check(implementation != nullptr, "a class member added without an implementation");
    std::lock_guard lock(tableMutex());
    if (!cls.m_members)
        cls.m_members = std::make_shared<RuntimeClass::Members>();
    if (cls.m_members->find(selector))
        return false;
    cls.m_members->entries.emplace_back(std::move(selector), std::move(implementation));
    return true;
}

bool MemberTable::exchange(const RuntimeClass& first, std::string_view firstSelector, const RuntimeClass& second,
    std::string_view secondSelector)
{
    std::lock_guard lock(tableMutex());
    auto* one = first.m_members ? first.m_members->find(firstSelector) : nullptr;
    auto* other = second.m_members ? second.m_members->find(secondSelector) : nullptr;
    if (!one || !other)
        return false;
    std::swap(one->second, other->second);
    return true;
}

std::vector<std::string> MemberTable::ownSelectors(const RuntimeClass& cls)
{
    std::lock_guard lock(tableMutex());
    std::vector<std::string> selectors;
    if (cls.m_members) {
        for (const auto& entry : cls.m_members->entries)
            selectors.push_back(entry.first);
    }
    return selectors;
}

std::shared_ptr<RuntimeClass> MemberTable::allocateClassPair(std::shared_ptr<RuntimeClass> superclass, std::string name)
{
    if (s_allocationFails.load(std::memory_order_relaxed) || name.empty() || ClassRegistry::lookUpClass(name))
        return nullptr;
    return std::make_shared<RuntimeClass>(std::move(name), std::move(superclass));
}

void MemberTable::registerClassPair(const std::shared_ptr<RuntimeClass>& cls)
{
    ClassRegistry::registerClass(cls);
}

void MemberTable::setClassPairAllocationFails(bool fails)
{
    s_allocationFails.store(fails, std::memory_order_relaxed);
}

} // namespace platform::runtime
