// platform::observation::ObservationRegistrar and withObservationTracking: which keys of an object a piece of code
// read, and one call back at the next change of any of them.
#pragma once

// An observable object keeps a registrar and tells it of every read of a key
// (access) and every change (withMutation). withObservationTracking runs
// `apply`, records the keys it read on this thread through any registrar, and
// arms `onChange` for them: the next mutation of any of them calls it once, on
// the mutating thread, before the change is made, with no lock of ours held.
// After that the arming is spent; code that wants to keep watching arms again.
// Tracking scopes nest: what an inner scope reads counts for the scopes around
// it too, and each scope keeps its own arming. Whether writing an equal value
// is a change is the writer's choice: a mutation it announces always fires.
//
//     class Model {
//     public:
//         double volume() const { m_registrar.access("volume"); return m_volume; }
//         void setVolume(double v) { m_registrar.withMutation("volume", [&] { m_volume = v; }); }
//     private:
//         ObservationRegistrar m_registrar;
//         double m_volume = 1;
//     };
//     withObservationTracking([&] { model.volume(); }, [] { /* the volume is about to change */ });
//
// Any thread; a registrar may be read on one thread and mutated on another.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::observation {

class ObservationRegistrar {
public:
    ObservationRegistrar();
    ~ObservationRegistrar();
    ObservationRegistrar(const ObservationRegistrar&) = delete;
    ObservationRegistrar& operator=(const ObservationRegistrar&) = delete;

    // Records a read of `key` in this thread's innermost tracking scope, if any.
    void access(std::string_view key) const;
    // Calls the armings of `key` once each, then runs `change`.
    void withMutation(std::string_view key, const std::function<void()>& change);

    struct State;

private:
    const std::shared_ptr<State> m_state;
};

// Runs `apply` on this thread and arms `onChange` for the keys it read; an
// `apply` that read nothing arms nothing.
void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

} // namespace platform::observation
