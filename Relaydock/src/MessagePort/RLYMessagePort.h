// RLYMessagePort: one side of the named port pair between the application and a route service, typed by what it receives.
#pragma once

// The application uses RLYMessagePort<RLYServiceToAppMessage>, the route
// service RLYMessagePort<RLYAppToServiceMessage>; the route service makes its
// port with the launch configuration's names exchanged. Whoever owns a link
// calls invalidate() when it ends; dropping the last reference does too.
//
//     auto port = RLYMessagePort<RLYServiceToAppMessage>::create(local, remote, disconnected, callback, childPid);
//     co_await port->setupRemotePort();
//     port->sendMessage(RLYAppToServiceMessage::noop);
//     Answer answer = co_await port->template sendMessage<Answer>(question, 5.0);

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "RLYMessagePortCore.h"
#include "RLYOverrideKeys.h"
#include "RLYRouteMessages.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Dispatch/Seconds.h"

// How a type travels as JSON: specialise with `name`, `encode` and `decode`.
template<typename T>
struct RLYWireCoding;

template<>
struct RLYWireCoding<RLYServiceToAppMessage> {
    static constexpr const char* name = "RLYServiceToAppMessage";
    static std::string encode(const RLYServiceToAppMessage& value) { return value.json(); }
    static platform::Result<RLYServiceToAppMessage> decode(std::string_view text) { return RLYServiceToAppMessage::decode(text); }
};

template<>
struct RLYWireCoding<RLYAppToServiceMessage> {
    static constexpr const char* name = "RLYAppToServiceMessage";
    static std::string encode(RLYAppToServiceMessage value) { return RLYEncode(value); }
    static platform::Result<RLYAppToServiceMessage> decode(std::string_view text) { return RLYDecodeAppToServiceMessage(text); }
};

// True for the JSON text of an object without members, whatever its spacing.
bool RLYIsEmptyJSONObject(std::string_view text);

// A reply's payload as `Reply`, or thrown as the error form it carries: a
// connection error, an IPCError, an OperationTimeout, the cancellation error
// for exactly {}, and otherwise RLYReplyDecodingError with the first reading's failure.
template<typename Reply>
Reply RLYDecodeReply(std::string_view text)
{
    auto value = RLYWireCoding<Reply>::decode(text);
    if (value.ok())
        return std::move(value).value();
    if (auto error = RLYDeviceConnectionError::decode(text); error.ok())
        throw error.value();
    if (auto error = IPCError::decode(text); error.ok())
        throw error.value();
    if (auto operation = RLYDecodeOperationTimeout(text); operation.ok())
        throw OperationTimeout(operation.value());
    if (RLYIsEmptyJSONObject(text))
        throw platform::concurrency::CancellationError();
    throw RLYReplyDecodingError(value.error().message);
}

template<typename Message>
class RLYMessagePort {
public:
    using Disconnected = RLYMessagePortCore::Disconnected;
    // The reply's JSON (RLYWireCoding<T>::encode of any T), or none.
    using Callback = std::function<platform::concurrency::Async<std::optional<std::string>>(Message)>;

    // `expectedPeer`: the only process whose messages are taken (the launched
    // child, or the parent); 0 takes any process of this user.
    static std::shared_ptr<RLYMessagePort> create(std::string localPort, std::string remotePort,
        Disconnected disconnected, Callback callback, pid_t expectedPeer = 0)
    {
        RLYMessagePortCore::Options options;
        options.localPortName = std::move(localPort);
        options.remotePortName = std::move(remotePort);
        options.typeName = std::string("RLYMessagePort<") + RLYWireCoding<Message>::name + ">";
        options.disconnected = std::move(disconnected);
        if (callback)
            options.callback = [callback](std::string payload) { return dispatch(callback, std::move(payload)); };
        options.expectedPeer = expectedPeer;
        return std::shared_ptr<RLYMessagePort>(new RLYMessagePort(RLYMessagePortCore::create(std::move(options))));
    }
    ~RLYMessagePort() { m_core->invalidate(); }

    platform::concurrency::Async<void> setupRemotePort() { return m_core->setupRemotePort(); }
    void invalidate() { m_core->invalidate(); }
    bool hasRemotePort() const { return m_core->hasRemotePort(); }
    std::shared_ptr<platform::messageport::RemotePort> remotePort() const { return m_core->remotePort(); }
    void setRemotePort(std::shared_ptr<platform::messageport::RemotePort> port) { m_core->setRemotePort(std::move(port)); }
    const std::string& localPortName() const { return m_core->localPortName(); }
    const std::string& remotePortName() const { return m_core->remotePortName(); }
    std::string description() const { return m_core->description(); }
    RLYMessagePortCore& core() { return *m_core; }

    // One-way. An IPCMessage goes out as it is; anything else in a new one.
    void sendMessage(const IPCMessage& message) { m_core->sendMessage(message); }
    template<typename Payload>
    void sendMessage(const Payload& payload) { m_core->sendMessage(RLYWireCoding<Payload>::encode(payload)); }

    // A request, ended by its reply, its time-out (in seconds, plus 0.1 s),
    // a failed transmission, cancellation or invalidation.
    template<typename Reply, typename Payload>
    platform::concurrency::Async<Reply> sendMessage(Payload payload, std::optional<double> timeout)
    {
        return request<Reply>(m_core, RLYWireCoding<Payload>::encode(payload), timeout);
    }

private:
    explicit RLYMessagePort(std::shared_ptr<RLYMessagePortCore> core) : m_core(std::move(core)) { }

    static platform::concurrency::Async<std::optional<std::optional<std::string>>> dispatch(Callback callback,
        std::string payload)
    {
        auto message = RLYWireCoding<Message>::decode(payload);
        if (!message.ok())
            co_return std::nullopt;
        std::optional<std::string> reply = co_await callback(std::move(message).value());
        co_return std::optional<std::optional<std::string>>(std::move(reply));
    }

    template<typename Reply>
    static platform::concurrency::Async<Reply> request(std::shared_ptr<RLYMessagePortCore> core, std::string payload,
        std::optional<double> timeout)
    {
        std::optional<platform::dispatch::Duration> limit;
        if (timeout)
            limit = platform::dispatch::durationFromSeconds(*timeout);
        std::vector<uint8_t> bytes = co_await core->sendRequest(std::move(payload), limit);
        co_return RLYDecodeReply<Reply>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    std::shared_ptr<RLYMessagePortCore> m_core;
};
