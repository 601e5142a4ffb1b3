// HDXProcessManager: the process-wide list of audio client processes, folded from the process source's states.
#include "HDXProcessManager.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"

#include "HDXDeviceManager.h"
#include "HDXDispatch.h"
#include "HDXDispatchQueue.h"
#include "HDXKnownProcesses.h"
#include "HDXProcessSource.h"
#include "HDXProcessState.h"
#include "HDXSynchronization.h"

#include <map>
#include <tuple>
#include <utility>

using platform::observation::AnyValue;

namespace {

// Guards every manager's lists and notifiers, and the singleton's creation.
HDXRecursiveLock& managerLock()
{
    static HDXRecursiveLock* lock = new HDXRecursiveLock("HDXProcessManager");
    return *lock;
}

std::shared_ptr<HDXProcessManager>& singleton()
{
    static std::shared_ptr<HDXProcessManager>* manager = new std::shared_ptr<HDXProcessManager>();
    return *manager;
}

const std::shared_ptr<platform::dispatch::Queue>& managerQueue()
{
    static const std::shared_ptr<platform::dispatch::Queue> queue = platform::dispatch::Queue::createSerial("HDXProcessManager");
    return queue;
}

} // namespace

std::shared_ptr<HDXProcessManager> HDXProcessManager::sharedProcessManager()
{
    // Asked for before the lock is taken, so a first creation of the device manager does not
    // happen inside this hold.
    HDXDeviceManager::sharedDeviceManager();
    return managerLock().execobj([] {
        auto& manager = singleton();
        if (!manager) {
            // Stored before start(): the lock is recursive, so a nested call on this thread during
            // the start gets this object instead of making a second one.
            manager = std::make_shared<HDXProcessManager>(PassKey{});
            // No provider of its own: the source follows whichever one is installed, when it is.
            manager->start(nullptr);
        }
        return manager;
    });
}

void HDXProcessManager::resetSharedProcessManager()
{
    std::shared_ptr<HDXProcessManager> manager = managerLock().execobj([] { return std::exchange(singleton(), nullptr); });
    // Lets work already queued on the source finish. The lock is released first, since a pass that
    // reports to the manager needs it in _updateProcessStates() and waiting under it could
    // deadlock.
    if (manager && manager->m_source)
        manager->m_source->queue()->dispatchSync([] { });
}

std::shared_ptr<HDXProcessManager> HDXProcessManager::create(std::shared_ptr<HDXProcessStateProvider> provider)
{
    auto manager = std::make_shared<HDXProcessManager>(PassKey{});
    managerLock().execute([&] { manager->start(std::move(provider)); });
    return manager;
}

HDXProcessManager::HDXProcessManager(PassKey)
{
    setRegisteringClass("HDXProcessManager");
    // Each observable key is registered twice: the live value from the accessor, and under "_kvo_"
    // the copy that m_snapshots keeps. The names must agree with those given to valueOr() and
    // updateValueForKey().
    registerKey("exemptProcesses", [this] { return AnyValue(exemptProcesses()); }, nullptr, false);
    registerKey("_kvo_exemptProcesses", m_snapshots.getter("exemptProcesses"), m_snapshots.setter("exemptProcesses"), false);
    registerKey("runningProcesses", [this] { return AnyValue(runningProcesses()); }, nullptr, false);
    registerKey("_kvo_runningProcesses", m_snapshots.getter("runningProcesses"), m_snapshots.setter("runningProcesses"), false);
}

HDXProcessManager::~HDXProcessManager() = default;

void HDXProcessManager::start(std::shared_ptr<HDXProcessStateProvider> provider)
{
    // Needs an object already owned by a shared_ptr, so it cannot move to the constructor. It
    // comes first because _updateProcessStates() publishes through m_kvo.
    m_kvo = HDXKVOHelper::create(shared_from_this());
    m_source = HDXProcessSource::create(std::move(provider));
    // The source's start queued its first pass; once this returns it has run.
    m_source->queue()->dispatchSync([] { });
    if (!_isOperationallyViable())
        return;
    // The manager owns the source, so a strong capture would be a cycle that keeps both alive.
    // Registering before the first fold below means that a change arriving between the two is not
    // missed.
    m_source->addUpdateNotifier([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->_updateProcessStates(self->m_source->states());
    });
    _updateProcessStates(m_source->states());
}

// Observable keys.

HDXProcessSet HDXProcessManager::setFromTable() const
{
    HDXProcessSet processes;
    for (const auto& [reference, process] : m_runningProcessesByRef)
        processes.insert(process);
    return processes;
}

HDXProcessSet HDXProcessManager::runningProcesses() const
{
    return m_snapshots.valueOr<HDXProcessSet>(m_kvo.get(), "runningProcesses",
        [&] { return managerLock().execobj([&] { return setFromTable(); }); });
}

HDXProcessSet HDXProcessManager::exemptProcesses() const
{
    return m_snapshots.valueOr<HDXProcessSet>(m_kvo.get(), "exemptProcesses",
        [&] { return managerLock().execobj([&] { return m_exemptProcesses; }); });
}

// Updates.

void HDXProcessManager::_updateProcessStates(const HDXProcessStates& states)
{
    // Results are gathered under the lock and announced after it. With A and B in the table and
    // states for B and C, B keeps its object, A is terminated and C gets a new one: `added` is
    // {C}, `terminated` is {A}, and `updated` is {A, C}, plus B if its state or display name
    // changed.
    HDXProcessSet added;
    HDXProcessSet terminated;
    HDXProcessSet updated;
    bool exemptChanged = false;
    std::vector<HDXProcessManagerNotifier> notifiers;

    managerLock().execute([&] {
        auto old = std::move(m_runningProcessesByRef);
        m_runningProcessesByRef.clear();
        // Counts each replacement of the table, changed or not, so a lookup working on a copy can
        // tell that an update came in between.
        ++m_runningProcessesGeneration;

        // New states wait until the departed processes are terminated. If a pid comes back under
        // another reference, the old object has given it up before the new one takes it.
        std::vector<std::shared_ptr<HDXProcessState>> newStates;
        for (const auto& state : states) {
            const HDXProcessReference& reference = state->reference();
            std::shared_ptr<HDXProcess> process;
            if (auto entry = old.find(reference); entry != old.end()) {
                process = entry->second;
                // Taking found entries out leaves in `old` just the processes that no state names
                // any more.
                old.erase(entry);
                m_runningProcessesByRef.emplace(reference, process);
            } else if (auto entry = m_runningProcessesByRef.find(reference); entry != m_runningProcessesByRef.end()) {
                // The same reference twice in one set is one process: a second
                // object would never be terminated.
                process = entry->second;
            } else {
                newStates.push_back(state);
                continue;
            }
            if (process->updateWithState(state))
                m_updatedProcesses.insert(process);
        }

        for (auto& [reference, process] : old) {
            if (m_exemptProcesses.erase(process))
                exemptChanged = true;
            terminated.insert(process);
            process->terminate();
        }

        for (const auto& state : newStates) {
            // Two new states with one reference both land in newStates; the first makes the object
            // and the second is folded into it.
            if (auto entry = m_runningProcessesByRef.find(state->reference()); entry != m_runningProcessesByRef.end()) {
                if (entry->second->updateWithState(state))
                    m_updatedProcesses.insert(entry->second);
                continue;
            }
            auto process = HDXProcess::initWithState(state);
            if (!process)
                continue;
            added.insert(process);
            m_runningProcessesByRef.emplace(state->reference(), process);
            if (process->isExempt()) {
                m_exemptProcesses.insert(process);
                exemptChanged = true;
            }
        }

        // Needs the finished table, because a display name depends on how many processes share the
        // name now.
        _updateProcessDisplayNames();

        // Arrivals and departures count as updates too, so an empty `updated` means that there is
        // nothing to announce.
        updated = added;
        updated.insert(terminated.begin(), terminated.end());
        updated.insert(m_updatedProcesses.begin(), m_updatedProcesses.end());
        m_updatedProcesses.clear();
        if (!updated.empty())
            notifiers = m_notifiers;
    });

    // The set is published for a change inside a member too, not just for a new membership.
    if (!updated.empty())
        m_kvo->updateValueForKey("runningProcesses");
    if (exemptChanged)
        m_kvo->updateValueForKey("exemptProcesses");
    for (const HDXProcessManagerNotifier& notifier : notifiers)
        notifier.notify(added, terminated, updated);
}

void HDXProcessManager::_updateProcessDisplayNames()
{
    // Runs under the caller's lock. Two processes named "Player" with pids 40 and 52 become
    // "Player (40)" and "Player (52)"; when one goes, the other is alone in its group and its
    // display name is cleared, which brings the plain name back.
    std::map<std::string, std::vector<std::shared_ptr<HDXProcess>>> byName;
    for (const auto& [reference, process] : m_runningProcessesByRef)
        byName[process->name()].push_back(process);
    for (const auto& [name, processes] : byName) {
        for (const auto& process : processes) {
            std::optional<std::string> displayName;
            if (processes.size() > 1)
                displayName = platform::foundation::format("%@ (%d)", name, process->processID());
            if (process->updateDisplayName(std::move(displayName)))
                m_updatedProcesses.insert(process);
        }
    }
}

// Lookups.

std::shared_ptr<HDXProcess> HDXProcessManager::processWithPID(int32_t pid) const
{
    return managerLock().execobj([&]() -> std::shared_ptr<HDXProcess> {
        for (const auto& [reference, process] : m_runningProcessesByRef) {
            if (process->processID() == pid)
                return process;
        }
        return nullptr;
    });
}

HDXProcessSet HDXProcessManager::processesWithReference(const HDXProcessReference* reference) const
{
    if (!reference)
        return {};
    // At most two passes. If the generation was 7 with the copy and is 8 after the tests, the
    // result may hold a terminated process or lack a new one, so the work is done again. The
    // second result is returned even if the table has moved on, which bounds the work.
    for (int pass = 0;; ++pass) {
        // Not a structured binding: clang 14 refuses to capture one in the lambda below.
        uint64_t generation = 0;
        HDXProcessSet processes;
        std::tie(generation, processes) = managerLock().execobj([&] { return std::pair(m_runningProcessesGeneration, setFromTable()); });
        // The tests may walk process trees and read paths: never under the lock.
        HDXProcessSet kept;
        for (const auto& process : processes) {
            if (process->isReferenceEqual(reference))
                kept.insert(process);
        }
        bool unchanged = managerLock().execobj([&] { return generation == m_runningProcessesGeneration; });
        if (unchanged || pass == 1)
            return kept;
    }
}

std::shared_ptr<HDXProcess> HDXProcessManager::processWithReference(const HDXProcessReference* reference) const
{
    if (!reference)
        return nullptr;
    for (int pass = 0;; ++pass) {
        uint64_t generation = 0;
        std::shared_ptr<HDXProcess> direct;
        std::vector<std::shared_ptr<HDXProcess>> processes;
        managerLock().execute([&] {
            generation = m_runningProcessesGeneration;
            // An exact key is preferred: isReferenceEqual() also accepts a helper for its
            // application's reference, so a scan alone could return the helper in place of the
            // application.
            if (auto entry = m_runningProcessesByRef.find(*reference); entry != m_runningProcessesByRef.end())
                direct = entry->second;
            for (const auto& [key, process] : m_runningProcessesByRef)
                processes.push_back(process);
        });
        if (direct)
            return direct;
        std::shared_ptr<HDXProcess> found;
        for (const auto& process : processes) {
            if (process->isReferenceEqual(reference)) {
                found = process;
                break;
            }
        }
        bool unchanged = managerLock().execobj([&] { return generation == m_runningProcessesGeneration; });
        if (unchanged || pass == 1)
            return found;
    }
}

HDXProcessSet HDXProcessManager::processesWithName(const std::string* name) const
{
    if (!name || name->empty())
        return {};
    std::optional<HDXProcessReference> reference = HDXProcessReference::initWithName(name);
    return reference ? processesWithReference(&*reference) : HDXProcessSet();
}

HDXProcessSet HDXProcessManager::processesWithBundleID(const std::string* bundleID) const
{
    // A bundle identifier that no reference can be made from gives an empty set.
    std::optional<HDXProcessReference> reference = HDXProcessReference::initWithBundleID(bundleID);
    return reference ? processesWithReference(&*reference) : HDXProcessSet();
}

// Notifiers.

void HDXProcessManager::addProcessNotifier(std::shared_ptr<platform::dispatch::Queue> queue, Notifier block)
{
    if (!block)
        return;
    HDXRecursiveLock& lock = managerLock();
    lock.execute([&] {
        // A block already present is not added again and gets no second opening call.
        for (const HDXProcessManagerNotifier& notifier : m_notifiers) {
            if (notifier.block() == block)
                return;
        }
        HDXProcessManagerNotifier notifier(std::move(queue), std::move(block));
        m_notifiers.push_back(notifier);
        // Copied in the same hold that adds the notifier: an earlier update is already in this
        // set, and a later one reaches the notifier through its own call, so no process falls
        // between.
        HDXProcessSet running = setFromTable();
        // Uses the shape of an ordinary update, where added processes are also in the updated set,
        // and runs the notifier outside the lock.
        lock.executeAfterUnlock([notifier, running] { notifier.notify(running, {}, running); });
    });
}

void HDXProcessManager::removeProcessNotifier(const Notifier& block)
{
    managerLock().execute([&] {
        // An update that has already copied the list can still call the block after this returns.
        std::erase_if(m_notifiers, [&](const HDXProcessManagerNotifier& notifier) { return notifier.block() == block; });
    });
}

// Class operations.

bool HDXProcessManager::isProcessExcluded(const std::string* bundleID, const std::string* name)
{
    return HDXKnownProcesses::isProcessExcluded(bundleID, name);
}

bool HDXProcessManager::isProcessExcludedWithBundleID(const std::string* bundleID)
{
    return HDXKnownProcesses::isProcessExcludedWithBundleID(bundleID);
}

bool HDXProcessManager::isProcessExcludedWithName(const std::string* name)
{
    return HDXKnownProcesses::isProcessExcludedWithName(name);
}

void HDXProcessManager::dispatch_async(std::function<void()> block)
{
    // One serial queue serves all callers, so blocks run one at a time in the order queued; a
    // block must not wait for one queued after it.
    managerQueue()->async([block = std::move(block)] { HDXCallBlock(block); });
}
