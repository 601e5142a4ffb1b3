// WrapperTestHost: a unit host in the test process: the launcher's service answering registrations, a processor
// whose answers the test holds back or gives, and an audio channel that applies a gain.
#pragma once

#include "../Client/LauncherServiceHost.h"
#include "../Transport/TransportTestSupport.h"
#include "FarunitClient.h"
#include "FarunitWrapperUnit.h"
#include "VLAUMessagePort.h"
#include "VLAUWireTypes.h"
#include "VLAUXPCProtocols.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/XPC/XPCListener.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace WrapperTestSupport {

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::ReplyHandler;

// Plays the host's side of the connection, from a unit's registration to the teardown. A
// registration reaches m_service, which passes it to answerRegistration; that opens an audio
// receiver on the port name it carries and answers with a state holding m_processor's endpoint.
// Connections to that endpoint get the handlers of processorMethods, which record each call and
// answer from m_answers, or park the answer in m_held until release() or stop(). Handlers and the
// test share these lists under m_mutex, and no reply is sent while it is locked.
struct Call {
    std::string selector;
    Arguments arguments;
};

class TestHost {
public:
    TestHost()
    {
        // Interfaces, exported object and the entry in m_clients are all in place before resume(),
        // because calls may arrive as soon as the connection runs.
        m_processor->setDelegate([this](const std::shared_ptr<platform::xpc::Connection>& connection) {
            connection->setExportedInterface(FarunitHostProcessorXPCInterface());
            connection->setRemoteObjectInterface(FarunitWrapperUnitXPCInterface());
            connection->setExportedObject(processorMethods());
            {
                std::lock_guard lock(m_mutex);
                m_clients.push_back(connection);
            }
            connection->resume();
            return true;
        });
        m_processor->resume();
        m_client = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_service.appPath()));
        // The empty sync waits for what the new client has already put on its registration queue,
        // so a test starts with that work done.
        m_client->registrationQueue()->sync([] { });
        FarunitWrapperUnit::setDefaultManager(m_client);
    }
    ~TestHost() { stop(); }

    // Also run by the destructor, so a test may call it early: the lists are swapped out, and a
    // second run finds no reply to answer twice. The stall is lifted first, so that a receiver
    // waiting in pass() can finish.
    void stop()
    {
        m_stall->set(false);
        std::vector<std::shared_ptr<platform::xpc::Connection>> clients;
        std::vector<ReplyHandler> held;
        {
            std::lock_guard lock(m_mutex);
            clients.swap(m_clients);
            held.swap(m_held);
            m_receivers.clear();
        }
        // Replies go out after the lock is released: m_mutex is not recursive, and a reply that
        // led back into this host would deadlock.
        for (auto& reply : held)
            reply({});
        for (const auto& connection : clients) {
            connection->invalidate();
            // Waits for handlers already queued on the connection; they use this object through a
            // plain pointer and must be done before its members go.
            connection->queue()->sync([] { });
        }
        m_processor->invalidate();
        if (m_client) {
            for (const auto& descriptor : m_descriptors)
                m_client->invalidateConnection(
                    m_client->hostServiceKey(VLAUHostArchitecture::currentProcess, descriptor, 0, true), nullptr);
            m_client->registrationQueue()->sync([] { });
        }
        m_service.stop();
        // The default manager is static and would otherwise outlast this host.
        FarunitWrapperUnit::setDefaultManager(nullptr);
    }

    // What the processor answers.
    struct Answers {
        int32_t registrationStatus = 0;
        bool hold = false;               // The processor's replies wait until released.
        bool holdRegistration = false;   // So do the registrations' answers.
        bool openAudioChannel = true;    // A receiver for the registration's port name.
        bool sharedMemory = true;
        // Captured when a registration is answered, so a later setAnswers() leaves receivers
        // already open at their old gain.
        float gain = 0.5f;
        double latency = 0.004;
        float value = 0.25f;
    };
    // Replaces the whole set, flags included. Turning hold off this way stops further holding but
    // leaves the replies already in m_held waiting for release() or stop().
    void setAnswers(Answers answers)
    {
        std::lock_guard lock(m_mutex);
        m_answers = answers;
    }
    // Takes m_mutex itself, so it must not be called with the lock held; the handlers read it
    // before they enter their locked part.
    Answers answers()
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    // Answers every held reply with nothing.
    void release()
    {
        std::vector<ReplyHandler> held;
        {
            // Flags and list change under one lock, so a call coming in meanwhile is either in the
            // swapped list or answered at once, never left behind.
            std::lock_guard lock(m_mutex);
            m_answers.hold = false;
            m_answers.holdRegistration = false;
            held.swap(m_held);
        }
        // The empty argument is ignored by the wrappers in m_held; each sends the answer that was
        // stored when its call came in.
        for (auto& reply : held)
            reply({});
    }
    // While stalled, the audio channel's receiver keeps each block until let go (real time, not the clock's).
    class Stall {
    public:
        void set(bool stalled)
        {
            // Stored before the signals, so that a woken waiter reads false and leaves. Each
            // signal wakes one waiter, so four waiting blocks are covered.
            m_stalled.store(stalled);
            if (!stalled) {
                for (int i = 0; i < 4; ++i)
                    m_gate.signal();
            }
        }
        // Waits in the Dispatch layer, so that the test's clock sees the receiver as idle.
        void pass()
        {
            m_arrived.fetch_add(1);
            // A loop, since signals nobody waited for stay in the semaphore: after a set(false)
            // with no waiter, the next stalled block passes wait() four times before it really
            // blocks.
            while (m_stalled.load())
                m_gate.wait();
        }
        // Counts blocks on arrival, before any wait, so a test can tell that one is being held.
        int arrived() const { return m_arrived.load(); }

    private:
        std::atomic<bool> m_stalled {false};
        std::atomic<int> m_arrived {0};
        platform::dispatch::Semaphore m_gate {0};
    };
    Stall& stall() { return *m_stall; }

    // Stops the audio channel's receivers: sends fail from then on.
    void closeAudioChannels()
    {
        std::lock_guard lock(m_mutex);
        m_receivers.clear();
    }
    // Ends the processor's connections from the host's side.
    void dropClients()
    {
        // The service and the processor's listener stay up, so a unit can register again and
        // connect anew.
        std::vector<std::shared_ptr<platform::xpc::Connection>> clients;
        {
            std::lock_guard lock(m_mutex);
            clients.swap(m_clients);
        }
        for (const auto& connection : clients)
            connection->invalidate();
    }
    // Returns copies in order of arrival, so a test can look at them while further calls are
    // recorded. The selector must match in full, colons included.
    std::vector<Call> calls(const std::string& selector)
    {
        std::lock_guard lock(m_mutex);
        std::vector<Call> found;
        for (const auto& call : m_calls) {
            if (call.selector == selector)
                found.push_back(call);
        }
        return found;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Counts registrations as they arrive, so refused and held ones are included; clearCalls()
    // does not reset it.
    int registrations() const { return m_registrations.load(); }
    // The wrapper unit's exported object, as the host reaches it.
    std::optional<platform::xpc::Connection::Proxy> clientProxy()
    {
        std::lock_guard lock(m_mutex);
        if (m_clients.empty())
            return std::nullopt;
        // The newest connection accepted, which after a reconnect is the one in use.
        return m_clients.back()->remoteObjectProxy();
    }
    const std::shared_ptr<FarunitClient>& client() const { return m_client; }
    // A unit whose host connection is dropped when the host stops.
    void uses(std::shared_ptr<VLAUDescriptor> descriptor) { m_descriptors.push_back(std::move(descriptor)); }

    static std::shared_ptr<platform::audiotoolbox::AUParameterTree> tree()
    {
        using platform::audiotoolbox::AUParameterTree;
        // Addresses 0 and 1 are the keys of the parameter values in the registration's answer. The
        // second parameter has equal minimum and maximum, a range of zero width.
        return AUParameterTree::createTree({
            AUParameterTree::createParameter("gain", "Gain", 0, 0, 2, kAudioUnitParameterUnit_Generic, "", 0, {}, {}),
            AUParameterTree::createParameter("flat", "Flat", 1, 1, 1, kAudioUnitParameterUnit_Generic, "", 0, {}, {}),
        });
    }

private:
    void answerRegistration(Arguments arguments, const ReplyHandler& reply)
    {
        ++m_registrations;
        auto archive = VLAUArchiveOf(arguments.at(0));
        auto registration = archive ? VLAURegistration::initWithCoder(*archive) : nullptr;
        const Answers answers = this->answers();
        if (!registration || answers.registrationStatus != 0) {
            // A refusal has an empty value where the state would be, then the status. A status set
            // by the test wins; with status 0, a registration that cannot be decoded gives 6001.
            reply({Value(), Value(answers.registrationStatus ? answers.registrationStatus : 6001)});
            return;
        }
        // The receiver is running before the answer goes out, so the unit finds the port open when
        // it first sends. If the port cannot be opened, the registration still succeeds.
        if (answers.openAudioChannel) {
            auto receiver = std::shared_ptr<VLAUMessagePortRecieve>(
                VLAUMessagePortRecieve::initWithPortName(registration->remotePortName()));
            if (receiver) {
                const float gain = answers.gain;
                auto stall = m_stall;
                receiver->resume([gain, stall](float* samples, int32_t channels, int32_t frames, double) {
                    stall->pass();
                    // Scales the block in place; 2 channels of 512 frames are 1024 samples. The
                    // product is taken in 64 bits so that it cannot overflow an int32_t.
                    for (int64_t i = 0; i < int64_t(channels) * frames; ++i)
                        samples[i] *= gain;
                });
                std::lock_guard lock(m_mutex);
                m_receivers.push_back(receiver);
            }
        }
        // The listener is anonymous, so clients can reach it only through the endpoint carried
        // here.
        VLAUInitialState state(m_processor->endpoint(), 0.001, tree(), registration->remotePortName(),
            {{0, 1.0f}, {1, 1.0f}}, {{0, 0.75f}}, {{0, "Main"}}, Dictionary {{"preset", Value("first")}},
            {{0, "Warm"}, {1, "Bright"}});
        state.rendersOverSharedMemory = answers.sharedMemory;
        platform::xpc::Arguments answer {VLAUCodedObject(state.encodeWithCoder()), Value(0)};
        {
            std::lock_guard lock(m_mutex);
            // Reads the live flag, not the copy taken above: checking and parking under one lock
            // means a release() in between lets the answer go at once instead of stranding it.
            if (m_answers.holdRegistration) {
                m_held.push_back([reply, answer](Arguments) { reply(answer); });
                return;
            }
        }
        reply(answer);
    }

    std::map<std::string, platform::xpc::MethodHandler> processorMethods()
    {
        // Handlers record before they answer, so a call shows in calls() even while its reply is
        // held.
        auto record = [this](const char* selector, Arguments arguments) {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({selector, std::move(arguments)});
        };
        // Answers at once or, while held, when released.
        auto answer = [this](const ReplyHandler& reply, Arguments arguments) {
            {
                std::lock_guard lock(m_mutex);
                if (m_answers.hold) {
                    m_held.push_back([reply, arguments](Arguments) { reply(arguments); });
                    return;
                }
            }
            reply(std::move(arguments));
        };
        // One-way methods drop the reply handler, so hold has no effect on them.
        auto oneWay = [record](const char* selector) {
            return [record, selector](Arguments arguments, ReplyHandler) { record(selector, std::move(arguments)); };
        };
        return {
            {"setSettingsWithSettings:", oneWay("setSettingsWithSettings:")},
            {"setValueWithValue:for:", oneWay("setValueWithValue:for:")},
            {"activate", oneWay("activate")},
            {"setPresetWithPreset:settings:", [record, answer](Arguments arguments, ReplyHandler reply) {
                record("setPresetWithPreset:settings:", arguments);
                // Echoes the decoded preset's name, which shows that it survived the trip; missing
                // or undecodable arguments give an empty name.
                auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
                auto preset = archive ? VLAUPresetFromArchive(archive->root) : std::nullopt;
                answer(reply, {Value(Dictionary {{"preset", Value(preset ? preset->name : std::string())}})});
            }},
            {"getPresetWithPreset:", [record, answer](Arguments arguments, ReplyHandler reply) {
                record("getPresetWithPreset:", arguments);
                answer(reply, {VLAUCodedObject(VLAUKeyedArchive {VLAUPresetArchive({7, "From host"}), {}})});
            }},
            {"setRateWithRate:channels:completion:", [record, answer](Arguments arguments, ReplyHandler reply) {
                record("setRateWithRate:channels:completion:", arguments);
                answer(reply, {});
            }},
            {"getLatencyWithCompletion:", [this, record, answer](Arguments arguments, ReplyHandler reply) {
                record("getLatencyWithCompletion:", arguments);
                // The latency is read when the request arrives, so a held reply keeps that value
                // even if setAnswers() changes it before the release.
                answer(reply, {Value(answers().latency)});
            }},
            {"resetWithCompletion:", [record, answer](Arguments arguments, ReplyHandler reply) {
                record("resetWithCompletion:", arguments);
                answer(reply, {});
            }},
            {"getValueForParameterWithParam:completion:", [this, record, answer](Arguments arguments, ReplyHandler reply) {
                record("getValueForParameterWithParam:completion:", arguments);
                answer(reply, {Value(answers().value)});
            }},
        };
    }

    std::shared_ptr<platform::xpc::Listener> m_processor = platform::xpc::Listener::anonymous();
    // Shared with the receivers' callbacks, so the gate lives as long as any of them may wait on
    // it.
    std::shared_ptr<Stall> m_stall = std::make_shared<Stall>();
    std::atomic<int> m_registrations {0};
    std::mutex m_mutex;
    Answers m_answers;                                                   // Guarded by m_mutex, as the four below.
    std::vector<Call> m_calls;
    std::vector<ReplyHandler> m_held;
    std::vector<std::shared_ptr<platform::xpc::Connection>> m_clients;
    std::vector<std::shared_ptr<VLAUMessagePortRecieve>> m_receivers;
    // Declared after the members its handlers use, so it is built after them and destroyed before
    // them.
    ClientTestSupport::LauncherServiceHost m_service {{
        {"applyLaunchContextWithEncodedLaunchContext:", [](Arguments, ReplyHandler) { }},
        {"hostAppThemeChangedWithAccentColor:", [](Arguments, ReplyHandler) { }},
        {"registerWithRegistration:rate:channels:settings:completion:",
            [this](Arguments arguments, ReplyHandler reply) { answerRegistration(std::move(arguments), reply); }},
    }};
    std::shared_ptr<FarunitClient> m_client;
    // Not guarded by m_mutex: uses() and stop() must not run at the same time.
    std::vector<std::shared_ptr<VLAUDescriptor>> m_descriptors;
};

} // namespace WrapperTestSupport
