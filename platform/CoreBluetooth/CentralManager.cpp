/*
 * A single process-wide Radio holds the state and a weak list of managers, and a change of state
 * or an advertisement fans out from it to the managers still alive. Each manager passes the news
 * on through its own queue, so its delegate is called there and not on the thread that changed the
 * radio. Queued blocks hold the manager weakly and look at its state and scanning again when they
 * run. Managers come from make(), which registers them with the Radio; one built otherwise hears
 * nothing from it.
 */
#include "platform/CoreBluetooth/CentralManager.h"

#include <algorithm>
#include <atomic>
#include <sstream>

namespace platform::corebluetooth {

namespace {

const char* stateName(ManagerState state)
{
    switch (state) {
    case ManagerState::unknown: return "unknown";
    case ManagerState::resetting: return "resetting";
    case ManagerState::unsupported: return "unsupported";
    case ManagerState::unauthorized: return "unauthorized";
    case ManagerState::poweredOff: return "poweredOff";
    case ManagerState::poweredOn: return "poweredOn";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

// Counts on across Radio::reset(), so a serial is not used twice in a process, unlike the count of
// managers made.
std::atomic<int> s_serials{0};

} // namespace

std::string Peripheral::description() const
{
    std::ostringstream text;
    text << "<CBPeripheral identifier = " << identifier.uuidString() << ", name = " << (name.empty() ? "(null)" : name) << ">";
    return text.str();
}

// A null queue means the main queue. The first state cannot be queued from here: weak_from_this()
// is still empty during construction, and the block would find no manager.
CentralManager::CentralManager(std::weak_ptr<CentralManagerDelegate> delegate, std::shared_ptr<dispatch::Queue> queue,
    foundation::Dictionary options)
    : m_delegate(std::move(delegate))
    , m_queue(queue ? std::move(queue) : dispatch::Queue::main())
    , m_options(std::move(options))
    , m_serial(++s_serials)
{
}

CentralManager::~CentralManager() = default;

std::shared_ptr<CentralManager> CentralManager::make(std::weak_ptr<CentralManagerDelegate> delegate,
    std::shared_ptr<dispatch::Queue> queue, foundation::Dictionary options)
{
    auto manager = std::make_shared<CentralManager>(std::move(delegate), std::move(queue), std::move(options));
    // Registered before the first state is queued, so a change that comes in between still reaches
    // the manager.
    Radio::shared().add(manager);
    // As the platform's do: the first state arrives after the manager is made.
    manager->deliverState();
    return manager;
}

ManagerState CentralManager::state() const
{
    return Radio::shared().state();
}

void CentralManager::scanForPeripheralsWithServices(std::vector<std::string>, foundation::Dictionary options)
{
    // The Radio's mutex is taken below while this one is held, so the Radio must not call into a
    // manager under its own lock. The service list is ignored.
    std::lock_guard guard(m_mutex);
    // A radio that is not on scans nothing, and the scan is not remembered.
    if (Radio::shared().state() != ManagerState::poweredOn)
        return;
    m_scanning = true;
    m_scanOptions = std::move(options);
}

void CentralManager::stopScan()
{
    std::lock_guard guard(m_mutex);
    m_scanning = false;
}

bool CentralManager::isScanning() const
{
    std::lock_guard guard(m_mutex);
    return m_scanning;
}

// The options of the last accepted scan; stopScan() leaves them in place.
foundation::Dictionary CentralManager::scanOptions() const
{
    std::lock_guard guard(m_mutex);
    return m_scanOptions;
}

std::string CentralManager::description() const
{
    std::ostringstream text;
    text << "<CBCentralManager: " << m_serial << ", state = " << stateName(state()) << ">";
    return text.str();
}

bool CentralManager::respondsToRetrieveAddressForPeripheral() const
{
    return Radio::shared().addressQuery().has_value();
}

std::optional<foundation::Value> CentralManager::retrieveAddressForPeripheral(const Peripheral& peripheral) const
{
    std::optional<Radio::AddressQuery> query = Radio::shared().addressQuery();
    // The query is a copy and runs outside the Radio's lock, so it may itself call the Radio.
    return query ? (*query)(peripheral) : std::nullopt;
}

void CentralManager::deliverState()
{
    m_queue->async([weak = weak_from_this()] {
        std::shared_ptr<CentralManager> self = weak.lock();
        if (!self)
            return;
        // The state is read now, not when the block was queued: two quick changes give two
        // callbacks that both see the later state. The scan ends first, so the delegate already
        // finds isScanning() false.
        if (self->state() != ManagerState::poweredOn)
            self->stopScan();
        if (std::shared_ptr<CentralManagerDelegate> delegate = self->m_delegate.lock())
            delegate->centralManagerDidUpdateState(*self);
    });
}

void CentralManager::deliver(const Advertisement& advertisement)
{
    m_queue->async([weak = weak_from_this(), advertisement] {
        std::shared_ptr<CentralManager> self = weak.lock();
        // Scanning is asked again on the queue: a stop queued before it wins.
        if (!self || !self->isScanning())
            return;
        if (std::shared_ptr<CentralManagerDelegate> delegate = self->m_delegate.lock())
            delegate->centralManagerDidDiscoverPeripheral(*self, advertisement.peripheral, advertisement.data, advertisement.rssi);
    });
}

Radio& Radio::shared()
{
    static Radio* radio = new Radio();  // Lives until the process ends.
    return *radio;
}

ManagerState Radio::state() const
{
    std::lock_guard guard(m_mutex);
    return m_state;
}

void Radio::setState(ManagerState state)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_state == state)
            return;
        m_state = state;
    }
    // Outside the block above because live() locks the same mutex.
    for (const std::shared_ptr<CentralManager>& manager : live())
        manager->deliverState();
}

void Radio::advertise(Advertisement advertisement)
{
    if (state() != ManagerState::poweredOn)
        return;
    // The scanning check here only spares the queue; deliver() decides. Repeated advertisements
    // are each delivered.
    for (const std::shared_ptr<CentralManager>& manager : live()) {
        if (manager->isScanning())
            manager->deliver(advertisement);
    }
}

// Radio state and scanning are judged when the delay is over, not at the call.
void Radio::advertise(dispatch::Duration delay, Advertisement advertisement)
{
    dispatch::Queue::global()->after(delay, [advertisement = std::move(advertisement)]() mutable {
        Radio::shared().advertise(std::move(advertisement));
    });
}

void Radio::setAddressQuery(std::optional<AddressQuery> query)
{
    std::lock_guard guard(m_mutex);
    m_addressQuery = std::move(query);
}

std::optional<Radio::AddressQuery> Radio::addressQuery() const
{
    std::lock_guard guard(m_mutex);
    return m_addressQuery;
}

int Radio::managersMade() const
{
    std::lock_guard guard(m_mutex);
    return m_made;
}

// Tells no manager, unlike setState(), and keeps the list: a setState(poweredOff) right after it
// is no change and calls no one.
void Radio::reset()
{
    std::lock_guard guard(m_mutex);
    m_state = ManagerState::poweredOff;
    m_addressQuery.reset();
    m_made = 0;
}

void Radio::add(const std::shared_ptr<CentralManager>& manager)
{
    std::lock_guard guard(m_mutex);
    // Expired entries go here, while the count only grows: after three managers made and two
    // released, live() gives one and managersMade() 3.
    std::erase_if(m_managers, [](const std::weak_ptr<CentralManager>& weak) { return weak.expired(); });
    m_managers.push_back(manager);
    ++m_made;
}

// The strong references keep each manager alive while the caller loops without the lock.
std::vector<std::shared_ptr<CentralManager>> Radio::live()
{
    std::lock_guard guard(m_mutex);
    std::vector<std::shared_ptr<CentralManager>> managers;
    for (const std::weak_ptr<CentralManager>& weak : m_managers) {
        if (std::shared_ptr<CentralManager> manager = weak.lock())
            managers.push_back(std::move(manager));
    }
    return managers;
}

} // namespace platform::corebluetooth
