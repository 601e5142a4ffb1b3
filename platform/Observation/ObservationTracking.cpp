// platform::observation::ObservationRegistrar and withObservationTracking: which keys of an object a piece of code
// read, and one call back at the next change of any of them.
#include "platform/Observation/ObservationTracking.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::observation {

namespace {

// One onChange, armed over the keys of every registrar its scope read.
struct Arming {
    explicit Arming(std::function<void()> callback) : onChange(std::move(callback)) { }

    // The first mutation takes the callback; the others find it spent.
    void fire()
    {
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex);
            if (spent)
                return;
            spent = true;
            callback = std::move(onChange);
        }
        callback();
    }
    bool isSpent()
    {
        std::lock_guard lock(mutex);
        return spent;
    }

    std::mutex mutex;
    bool spent = false;                  // Guarded by mutex.
    std::function<void()> onChange;      // Guarded by mutex.
};

} // namespace

struct ObservationRegistrar::State {
    void arm(const std::string& key, const std::shared_ptr<Arming>& arming)
    {
        std::lock_guard lock(mutex);
        auto& armed = armings[key];
        // Spent armings of keys nobody changes would otherwise pile up.
        std::erase_if(armed, [](const std::shared_ptr<Arming>& entry) { return entry->isSpent(); });
        armed.push_back(arming);
    }

    std::mutex mutex;
    std::map<std::string, std::vector<std::shared_ptr<Arming>>, std::less<>> armings;   // Guarded by mutex.
};

namespace {

struct Scope {
    std::vector<std::pair<std::shared_ptr<ObservationRegistrar::State>, std::string>> reads;
};

thread_local Scope* t_innermostScope = nullptr;

} // namespace

ObservationRegistrar::ObservationRegistrar() : m_state(std::make_shared<State>()) { }

ObservationRegistrar::~ObservationRegistrar() = default;

void ObservationRegistrar::access(std::string_view key) const
{
    if (t_innermostScope)
        t_innermostScope->reads.emplace_back(m_state, std::string(key));
}

void ObservationRegistrar::withMutation(std::string_view key, const std::function<void()>& change)
{
    std::vector<std::shared_ptr<Arming>> due;
    {
        std::lock_guard lock(m_state->mutex);
        if (auto found = m_state->armings.find(key); found != m_state->armings.end()) {
            due = std::move(found->second);
            m_state->armings.erase(found);
        }
    }
    // Outside our lock: an onChange commonly reads the object again, or arms anew.
    for (const auto& arming : due)
        arming->fire();
    if (change)
        change();
}

void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange)
{
    Scope scope;
    Scope* const outer = std::exchange(t_innermostScope, &scope);
    struct Restore {
        Scope* outer;
        Scope& scope;
        ~Restore()
        {
            t_innermostScope = outer;
            // The outer scope read whatever this one read.
            if (outer)
                outer->reads.insert(outer->reads.end(), scope.reads.begin(), scope.reads.end());
        }
    } restore {outer, scope};
    apply();
    if (scope.reads.empty())
        return;
    auto arming = std::make_shared<Arming>(std::move(onChange));
    std::sort(scope.reads.begin(), scope.reads.end());
    scope.reads.erase(std::unique(scope.reads.begin(), scope.reads.end()), scope.reads.end());
    for (const auto& [state, key] : scope.reads)
        state->arm(key, arming);
}

} // namespace platform::observation
