// RemoteViewHostTestSupport: a scripted service for the application's side of remote views: it records every
// message the host sends, answers as a test scripts it or holds the reply for later, and sends host messages back.
#pragma once

#include "VLAURemoteView.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewController.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURemoteViewRendezvous.h"

#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Transaction.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/XPC/XPCListener.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;

// What the service heard lives apart from it: the connection's queue may
// still deliver a message after the service object is gone.
class ScriptedService {
public:
    using Answer = std::function<void(const platform::xpc::Arguments&, const platform::xpc::ReplyHandler&)>;

    ScriptedService() : ScriptedService(platform::xpc::Listener::anonymous()) { }
    explicit ScriptedService(std::shared_ptr<platform::xpc::Listener> listener)
        : m_listener(std::move(listener)), m_state(std::make_shared<State>())
    {
        m_listener->setDelegate([state = m_state](const std::shared_ptr<platform::xpc::Connection>& connection) {
            std::map<std::string, platform::xpc::MethodHandler> methods;
            for (const auto& method : VLAURemoteViewInterface::serviceProtocol().methods()) {
                methods.emplace(method.selector, [state, selector = method.selector](platform::xpc::Arguments arguments,
                                                     platform::xpc::ReplyHandler reply) {
                    Answer answer;
                    {
                        std::lock_guard guard(state->lock);
                        state->heard.push_back({selector, arguments});
                        if (auto scripted = state->answers.find(selector);
                            scripted != state->answers.end() && scripted->second)
                            answer = scripted->second;
                        else if (reply)
                            state->held[selector].push_back(reply);
                    }
                    if (answer)
                        answer(arguments, reply);
                });
            }
            connection->setExportedInterface(VLAURemoteViewInterface::serviceInterface());
            connection->setExportedObject(std::move(methods));
            connection->setRemoteObjectInterface(VLAURemoteViewInterface::hostInterface());
            connection->setInvalidationHandler([state] { state->ended = true; });
            connection->resume();
            std::lock_guard guard(state->lock);
            state->connection = connection;
            return true;
        });
        m_listener->resume();
    }
    ~ScriptedService()
    {
        m_listener->invalidate();
        std::shared_ptr<platform::xpc::Connection> connection;
        {
            std::lock_guard guard(m_state->lock);
            // The connection's methods hold the state: keeping the connection here would keep both for good.
            connection = std::move(m_state->connection);
            m_state->held.clear();
        }
        if (connection)
            connection->invalidate();
    }

    platform::xpc::Endpoint endpoint() const { return m_listener->endpoint(); }

    // Answers every later call of `selector` this way; a call without an answer holds its reply.
    void answer(const std::string& selector, Answer answer)
    {
        std::lock_guard guard(m_state->lock);
        m_state->answers[selector] = std::move(answer);
    }
    void answerWith(const std::string& selector, platform::xpc::Arguments reply)
    {
        answer(selector, [reply](const platform::xpc::Arguments&, const platform::xpc::ReplyHandler& handler) {
            if (handler)
                handler(reply);
        });
    }
    // Answers the oldest held call of `selector`; false when none waits.
    bool answerHeld(const std::string& selector, platform::xpc::Arguments reply)
    {
        platform::xpc::ReplyHandler handler;
        {
            std::lock_guard guard(m_state->lock);
            auto& held = m_state->held[selector];
            if (held.empty())
                return false;
            handler = held.front();
            held.erase(held.begin());
        }
        handler(std::move(reply));
        return true;
    }

    std::vector<platform::xpc::Arguments> heard(const std::string& selector) const
    {
        std::lock_guard guard(m_state->lock);
        std::vector<platform::xpc::Arguments> matching;
        for (const auto& [name, arguments] : m_state->heard)
            if (name == selector)
                matching.push_back(arguments);
        return matching;
    }
    std::vector<std::string> heardSelectors() const
    {
        std::lock_guard guard(m_state->lock);
        std::vector<std::string> selectors;
        for (const auto& entry : m_state->heard)
            selectors.push_back(entry.first);
        return selectors;
    }
    void waitFor(platform::testing::World& world, const std::string& selector, size_t count = 1) const
    {
        world.runUntil([&] { return heard(selector).size() >= count; });
    }
    // Waits for the host's last message about its end and answers its reason.
    // In one process that message always comes before the connection's end
    // is heard, so none (or more than one) fails the test.
    platform::foundation::Value waitForEnd(platform::testing::World& world) const
    {
        world.runUntil([&] { return !heard("invalidateWithReason:").empty() || m_state->ended.load(); });
        world.runUntilIdle();
        const auto ends = heard("invalidateWithReason:");
        EXPECT_EQ(ends.size(), 1u) << "the host's last message about its end";
        return ends.empty() ? platform::foundation::Value() : platform::xpc::valueAt(ends.front(), 0);
    }
    bool connected() const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->connection != nullptr;
    }
    // Sends a host message to the application over the connection it accepted.
    void sendToHost(const std::string& selector, platform::xpc::Arguments arguments,
        platform::xpc::ReplyHandler reply = {})
    {
        std::shared_ptr<platform::xpc::Connection> connection;
        {
            std::lock_guard guard(m_state->lock);
            connection = m_state->connection;
        }
        if (connection)
            connection->remoteObjectProxy().call(selector, std::move(arguments), std::move(reply));
    }

private:
    struct State {
        mutable std::mutex lock;
        std::vector<std::pair<std::string, platform::xpc::Arguments>> heard; // Guarded by lock, as all below.
        std::map<std::string, Answer> answers;
        std::map<std::string, std::vector<platform::xpc::ReplyHandler>> held;
        std::shared_ptr<platform::xpc::Connection> connection;
        std::atomic<bool> ended = false;
    };
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::shared_ptr<State> m_state;
};

inline const char* const kBootstrap = "bootstrapWithParameters:reply:";
inline const char* const kAssociate =
    "associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:";
inline const char* const kGeometry = "hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:";
inline const char* const kFence = "hostWillChangeGeometryUnderFence:";

struct ViewDelegate : VLAURemoteViewDelegate {
    std::optional<bool> remoteViewGuestDidResizeItselfToSize(VLAURemoteView&, CGSize size) override
    {
        guestSizes.push_back(size);
        return takesGuestSize;
    }
    std::vector<CGSize> guestSizes;
    bool takesGuestSize = false;
};

// Records what the rendezvous code is asked.
struct RecordingRendezvous : VLAURemoteViewRendezvousWindows {
    explicit RecordingRendezvous(std::shared_ptr<int> ends) : ends(std::move(ends)) { }
    void endAll() override { ++*ends; }
    void keepAtLevels() override { }
    void add(const VLAURendezvousParameters&, const platform::xpc::Endpoint&,
        const VLAURemoteViewMarshalDelegate::RendezvousReply& reply) override
    {
        reply(true);
    }
    void end(const std::string&) override { }
    void didChangeFrame(const std::string&, CGRect, std::shared_ptr<VLAURemoteViewFence>) override { }
    void wantsKey(const std::string&) override { }
    void didChangeModalSession(const std::string&, bool) override { }
    void wantsDragFromScreenPoint(const std::string&, CGPoint) override { }
    void didChangeProperties(const std::string&, const Value&) override { }
    // Shared: a view may end its windows after the test that counts them.
    std::shared_ptr<int> ends;
};

// A remote view in a window in front, connected to a scripted service and associated.
struct HostedView : ::testing::Test {
    void SetUp() override
    {
        Dictionary answer;
        answer.set(Value(VLAURemoteViewServiceProcessIdentifierKey), Value(int32_t(4242)));
        service.answerWith(kBootstrap, {Value(answer), Value()});
        service.answerWith(kAssociate, {VLAURemoteViewEncodeRect(CGRectZero), Value(int64_t(0)), Value(int64_t(12))});
        window = platform::appkit::Window::create(CGRectMake(100, 100, 400, 300), platform::appkit::WindowStyleMask(0));
        window->orderFront();
        window->makeKeyWindow();
        bool connected = false;
        controller = VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(service.endpoint(),
            [&](auto, auto) { connected = true; });
        view = controller->remoteView();
        view->setDelegate(delegate);
        world.runUntil([&] { return connected; });
        window->contentView()->addSubview(view);
        service.waitFor(world, kAssociate);
        world.runUntilIdle();
    }
    void TearDown() override
    {
        controller->disconnect();
        world.runUntilIdle();
        view->removeFromSuperview();
        window->orderOut();
        VLAURemoteViewInstallRendezvous();
    }
    size_t heard(const char* selector) const { return service.heard(selector).size(); }
    // The guest says its window took `size`; back once the view has heard it.
    void guestShows(CGSize size)
    {
        service.sendToHost("serviceWindowDidChangeFrame:", {VLAURemoteViewEncodeRect(CGRectMake(0, 0, size.width,
                                                                size.height))});
        barrier();
    }
    // Waits until the view has handled every message the service sent before:
    // they reach it in order, and a rendezvous request the marshal cannot read
    // is answered NO by the marshal itself, after them.
    void barrier()
    {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        service.sendToHost("serviceRequestsRendezvousWindow:listenerEndpoint:reply:",
            {Value("no parameters"), service.endpoint()}, [answered](Arguments) { *answered = true; });
        world.runUntil([&] { return answered->load(); });
        world.runUntilIdle();
    }

    platform::testing::World world;
    ScriptedService service;
    std::shared_ptr<ViewDelegate> delegate = std::make_shared<ViewDelegate>();
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<VLAURemoteViewController> controller;
    std::shared_ptr<VLAURemoteView> view;
};

