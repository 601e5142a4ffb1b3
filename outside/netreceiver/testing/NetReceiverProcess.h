// NetReceiverProcess: a receiver process a test starts, its ports read from its ready line, and stopped whatever happens.
#pragma once

#include "NetReceiverClient.h"
#include "NetReceiverProtocol.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/System/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace netreceiver::testing {

// The receiver's standard input is a pipe only this object holds: if the
// test process dies, the pipe's end stops the receiver too.
class NetReceiverProcess {
public:
    explicit NetReceiverProcess(std::vector<std::string> arguments, std::string executable = NETRECEIVER_EXECUTABLE)
    {
        int input[2] = {-1, -1}, output[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes for the receiver";
            return;
        }
        auto launched = platform::system::ChildProcess::launch(
            {.executable = executable, .arguments = std::move(arguments), .standardInput = input[0], .standardOutput = output[1]});
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
        if (!launched) {
            ADD_FAILURE() << "the receiver did not start";
            return;
        }
        m_child = launched.value();
        readReady();
    }
    ~NetReceiverProcess() { stop(); }
    NetReceiverProcess(const NetReceiverProcess&) = delete;
    NetReceiverProcess& operator=(const NetReceiverProcess&) = delete;

    bool ready() const { return m_controlPort != 0; }
    uint16_t controlPort() const { return m_controlPort; }
    uint16_t audioPort() const { return m_audioPort; }
    pid_t pid() const { return m_child ? m_child->pid() : 0; }

    // What the receiver counted so far, asked over a statistics connection of
    // the test's own (made at the first call); none when it does not answer within 2 s.
    std::optional<netreceiver::Statistics> statistics()
    {
        if (!m_statistics && ready())
            m_statistics = netreceiver::ReceiverConnection::open(m_controlPort, std::chrono::seconds(2));
        if (!m_statistics || !m_statistics->send(netreceiver::StatisticsRequest {}))
            return std::nullopt;
        // Positions come only to the sender; anything else than the answer is skipped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            auto reply = m_statistics->awaitReply(std::chrono::milliseconds(100));
            if (reply && std::holds_alternative<netreceiver::Statistics>(*reply))
                return std::get<netreceiver::Statistics>(*reply);
            if (m_statistics->isClosed())
                break;
        }
        return std::nullopt;
    }

    // SIGTERM and the end of its input, then SIGKILL if it has not ended within 5 s; answers its wait status.
    int stop()
    {
        m_statistics.reset();
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
        if (m_output >= 0) {
            ::close(m_output);
            m_output = -1;
        }
        if (!m_child)
            return m_status;
        m_child->terminate();
        if (!m_child->waitForExit(std::chrono::seconds(5))) {
            ADD_FAILURE() << "the receiver did not end on SIGTERM";
            m_child->sendSignal(SIGKILL);
            m_child->waitForExit(std::chrono::seconds(5));
        }
        // The reaper is an event source: on a test's virtual clock the main thread pumps until it has reported.
        if (auto* world = platform::testing::World::current())
            world->runUntil([&] { return m_child->terminationStatus().has_value(); });
        m_status = m_child->waitUntilExit();
        m_child.reset();
        return m_status;
    }

private:
    void readReady()
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready {m_output, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1)
                continue;
            char bytes[128];
            const ssize_t read = ::read(m_output, bytes, sizeof bytes);
            if (read <= 0)
                break;
            line.append(bytes, size_t(read));
        }
        unsigned control = 0, audio = 0;
        if (std::sscanf(line.c_str(), "ready control=%u audio=%u", &control, &audio) != 2) {
            ADD_FAILURE() << "the receiver said \"" << line << "\" instead of its ready line";
            return;
        }
        m_controlPort = uint16_t(control);
        m_audioPort = uint16_t(audio);
    }

    std::shared_ptr<platform::system::ChildProcess> m_child;
    std::unique_ptr<netreceiver::ReceiverConnection> m_statistics;
    int m_input = -1, m_output = -1;
    int m_status = -1;
    uint16_t m_controlPort = 0, m_audioPort = 0;
};

} // namespace netreceiver::testing
