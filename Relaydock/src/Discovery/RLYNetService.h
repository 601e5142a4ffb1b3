// RLYNetService: the delegate of one Bonjour service object, whose resolve and stop run on the browser's service thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "RLYServiceValues.h"

// The callbacks are set once, on the main thread, before any operation is
// asked for, and run on the service thread. resolve() and stop() run on the
// service thread only; the two flags may be read anywhere under stateLock.
// The platform does not own its delegate, so the wrapper keeps itself alive
// while a resolve runs and from a stop request until the stop has run.
class RLYNetService : public platform::network::NetServiceDelegate, public std::enable_shared_from_this<RLYNetService> {
public:
    using Callback = std::function<void(const std::shared_ptr<RLYNetService>&)>;
    using FailureCallback = std::function<void(const std::shared_ptr<RLYNetService>&, const platform::network::NetServiceErrorDictionary&)>;
    using TXTCallback = std::function<void(const std::shared_ptr<RLYNetService>&, const std::vector<uint8_t>&)>;

    static std::shared_ptr<RLYNetService> create(RLYServicePtr netService);
    ~RLYNetService() override;

    const RLYServicePtr& netService() const { return m_netService; }

    // Service thread.
    void resolve();
    void stop();

    // Under stateLock.
    bool isResolving() const;
    bool isStopping() const;
    // Marks the wrapper stopping when it is not yet; false when it already was.
    bool markStopping();

    Callback didResolve;
    FailureCallback didNotResolve;
    TXTCallback didUpdateTXTRecord;
    Callback didStop;

    void netServiceDidResolveAddress(const RLYServicePtr& service) override;
    void netServiceDidNotResolve(const RLYServicePtr& service, const platform::network::NetServiceErrorDictionary& error) override;
    void netServiceDidUpdateTXTRecordData(const RLYServicePtr& service, const std::vector<uint8_t>& data) override;

    struct PassKey { };
    RLYNetService(PassKey, RLYServicePtr netService);

private:
    const RLYServicePtr m_netService;
    mutable std::mutex m_stateLock;
    bool m_isResolving = false;   // Guarded by m_stateLock.
    bool m_isStopping = false;    // Guarded by m_stateLock; once true, for good.
    std::shared_ptr<RLYNetService> m_operationSelfRetain;   // Service thread.
};
