// Observable: accessors, dependent keys, pending old values and delivery.
#include "platform/Observation/Observable.h"

#include <algorithm>
#include <stdexcept>

namespace platform::observation {

struct Observable::State {
    struct Accessor {
        Getter getter;
        Setter setter;
        bool automatic = true;
    };
    struct Entry {
        uint64_t id;
        std::string key;
        unsigned options;
        std::weak_ptr<Observation> observation;
    };

    mutable std::mutex mutex;
    std::map<std::string, Accessor> accessors;                    // Guarded by mutex.
    std::map<std::string, std::vector<std::string>> dependents;   // Guarded by mutex: affecting key → dependent keys.
    std::vector<Entry> entries;                                   // Guarded by mutex.
    std::map<std::string, std::vector<AnyValue>> pendingOld;      // Guarded by mutex: one per open will-change.
    uint64_t nextId = 1;                                          // Guarded by mutex.
    // Keys in registration order, each with its registering class's turn.
    std::vector<std::pair<int, std::string>> order;               // Guarded by mutex.
    int classTurn = 0;                                            // Guarded by mutex.

    void remove(uint64_t id)
    {
        std::lock_guard lock(mutex);
        std::erase_if(entries, [&](const Entry& entry) { return entry.id == id; });
    }
};

class Observable::Observation {
public:
    Observation(std::weak_ptr<State> state, uint64_t id, Callback callback)
        : m_state(std::move(state)), m_id(id), m_callback(std::move(callback))
    {
    }
    ~Observation()
    {
        if (auto state = m_state.lock())
            state->remove(m_id);
    }
    void deliver(const Change& change) const { m_callback(change); }
    uint64_t id() const { return m_id; }

private:
    std::weak_ptr<State> m_state;
    uint64_t m_id;
    Callback m_callback;
};

namespace {

struct Delivery {
    std::shared_ptr<Observable::Observation> observation;
    unsigned options;
};

} // namespace

Observable::Observable() : m_state(std::make_shared<State>()) { }

Observable::~Observable() = default;

void Observable::registerKey(std::string key, Getter getter, Setter setter, bool automaticNotification)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->accessors.contains(key))
        m_state->order.emplace_back(m_state->classTurn, key);
    m_state->accessors[std::move(key)] = State::Accessor{std::move(getter), std::move(setter), automaticNotification};
}

void Observable::setRegisteringClass(std::string)
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->classTurn;
}

std::vector<std::string> Observable::registeredKeys() const
{
    std::vector<std::pair<int, std::string>> order;
    {
        std::lock_guard lock(m_state->mutex);
        order = m_state->order;
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> keys;
    for (auto& entry : order)
        keys.push_back(std::move(entry.second));
    return keys;
}

void Observable::registerDependentKeys(std::string key, std::vector<std::string> affectingKeys)
{
    std::lock_guard lock(m_state->mutex);
    for (auto& affecting : affectingKeys)
        m_state->dependents[affecting].push_back(key);
}

AnyValue Observable::valueForUndefinedKey(const std::string&) const
{
    return AnyValue();
}

bool Observable::setValueForUndefinedKey(const AnyValue&, const std::string&)
{
    return false;
}

AnyValue Observable::valueForKey(const std::string& key) const
{
    Getter getter;
    {
        std::lock_guard lock(m_state->mutex);
        auto found = m_state->accessors.find(key);
        if (found != m_state->accessors.end())
            getter = found->second.getter;
    }
    if (!getter)
        return valueForUndefinedKey(key);
    return getter();
}

AnyValue Observable::valueForKeyPath(const std::string& keyPath) const
{
    size_t dot = keyPath.find('.');
    AnyValue value = valueForKey(keyPath.substr(0, dot));
    while (dot != std::string::npos && value.isPresent()) {
        size_t next = keyPath.find('.', dot + 1);
        value = value.valueForKey(keyPath.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1));
        dot = next;
    }
    return value;
}

bool Observable::setValueForKey(AnyValue value, const std::string& key)
{
    Setter setter;
    bool automatic = false;
    bool known = false;
    {
        std::lock_guard lock(m_state->mutex);
        auto found = m_state->accessors.find(key);
        if (found != m_state->accessors.end()) {
            known = true;
            setter = found->second.setter;
            automatic = found->second.automatic;
        }
    }
    if (!known)
        return setValueForUndefinedKey(value, key);
    if (!setter)
        return false;
    if (automatic)
        willChangeValueForKey(key);
    bool accepted = setter(value);
    if (automatic)
        didChangeValueForKey(key);
    return accepted;
}

std::vector<std::string> Observable::affectedKeys(const std::string& key) const
{
    // The key itself, then whatever depends on it, transitively, each once.
    std::vector<std::string> keys{key};
    for (size_t i = 0; i < keys.size(); ++i) {
        std::vector<std::string> dependents = keysDerivedFrom(keys[i]);   // Asked outside our lock.
        {
            std::lock_guard lock(m_state->mutex);
            auto found = m_state->dependents.find(keys[i]);
            if (found != m_state->dependents.end())
                dependents.insert(dependents.begin(), found->second.begin(), found->second.end());
        }
        for (const auto& dependent : dependents) {
            if (std::find(keys.begin(), keys.end(), dependent) == keys.end())
                keys.push_back(dependent);
        }
    }
    return keys;
}

std::vector<std::string> Observable::keysDerivedFrom(const std::string&) const
{
    return {};
}

static std::vector<Delivery> observersOf(Observable::State& state, const std::string& key)
{
    std::vector<Delivery> deliveries;
    std::lock_guard lock(state.mutex);
    for (const auto& entry : state.entries) {
        if (entry.key != key)
            continue;
        if (auto observation = entry.observation.lock())
            deliveries.push_back(Delivery{std::move(observation), entry.options});
    }
    return deliveries;
}

void Observable::willChangeValueForKey(const std::string& key)
{
    for (const std::string& each : affectedKeys(key)) {
        AnyValue old = valueForKey(each);
        {
            std::lock_guard lock(m_state->mutex);
            m_state->pendingOld[each].push_back(old);
        }
        for (const Delivery& delivery : observersOf(*m_state, each)) {
            if (!(delivery.options & Prior))
                continue;
            Change change{each, (delivery.options & Old) ? old : AnyValue(), AnyValue(), true};
            delivery.observation->deliver(change);
        }
    }
}

void Observable::didChangeValueForKey(const std::string& key)
{
    for (const std::string& each : affectedKeys(key)) {
        AnyValue old;
        {
            std::lock_guard lock(m_state->mutex);
            auto& stack = m_state->pendingOld[each];
            if (!stack.empty()) {
                old = std::move(stack.back());
                stack.pop_back();
            }
        }
        std::vector<Delivery> deliveries = observersOf(*m_state, each);
        if (deliveries.empty())
            continue;
        AnyValue now = valueForKey(each);
        for (const Delivery& delivery : deliveries) {
            Change change{each, (delivery.options & Old) ? old : AnyValue(),
                (delivery.options & New) ? now : AnyValue(), false};
            delivery.observation->deliver(change);
        }
    }
}

std::shared_ptr<Observable::Observation> Observable::observe(std::string key, unsigned options, Callback callback)
{
    std::shared_ptr<Observation> observation;
    {
        std::lock_guard lock(m_state->mutex);
        uint64_t id = m_state->nextId++;
        observation = std::make_shared<Observation>(m_state, id, std::move(callback));
        m_state->entries.push_back(State::Entry{id, key, options, observation});
    }
    if (options & Initial)
        observation->deliver(Change{key, AnyValue(), (options & New) ? valueForKey(key) : AnyValue(), false});
    return observation;
}

void Observable::removeObserver(const std::shared_ptr<Observation>& observation)
{
    std::lock_guard lock(m_state->mutex);
    auto found = std::find_if(m_state->entries.begin(), m_state->entries.end(), [&](const State::Entry& entry) {
        return observation && entry.id == observation->id() && entry.observation.lock() == observation;
    });
    if (found == m_state->entries.end())
        throw std::invalid_argument("removeObserver: the observation is not registered on this object");
    m_state->entries.erase(found);
}

} // namespace platform::observation
