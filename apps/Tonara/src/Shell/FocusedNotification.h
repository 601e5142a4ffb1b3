// FocusedNotification: the one request of the process that sends the user to a control, by the identifier it carries.
#pragma once

// A notice whose action points at a place in a window posts a request here;
// views that carry the identifier follow it and bring themselves forward.
// The sequence makes a repeated request for the same identifier a new one.
// Both properties tell the registrar of each read, and of a write only when
// it changes the value. Main thread.
//
//     FocusedNotification::shared()->focus("AppExclusions", std::nullopt);
//     auto token = observedFocusRequestPublisher(
//         [](FocusedNotification& focus) { return focus.request(); }, FocusedNotification::shared())
//                      .sink([](const std::optional<FocusedNotification::FocusRequest>& request) { ... });

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Observation/ObservationTracking.h"

class FocusedNotification {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    struct FocusRequest {
        std::string id;
        // The window the request is meant for; none for any window.
        std::optional<int64_t> windowNumber;
        // The counter's value when the request was posted; the first is 1.
        int64_t sequence = 0;
        bool operator==(const FocusRequest&) const = default;
    };

    static const std::shared_ptr<FocusedNotification>& shared();
    // One of its own, for tests.
    static std::shared_ptr<FocusedNotification> make();
    explicit FocusedNotification(PassKey) { }

    std::optional<FocusRequest> request() const;
    void setRequest(std::optional<FocusRequest> request);
    int64_t nextSequence() const;
    void setNextSequence(int64_t sequence);

    // Counts one more request, then makes it the current one.
    void focus(const std::string& id, std::optional<int64_t> windowNumber);

private:
    platform::observation::ObservationRegistrar m_registrar;
    std::optional<FocusRequest> m_request;
    int64_t m_nextSequence = 0;
};
