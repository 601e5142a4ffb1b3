// SharedAudioSystem: a test's own audio-system server over a world of the test's own, reached by this process and by
// the processes it starts (which inherit the environment); DeviceListening.h finds and hears its devices.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/testing/DeviceListening.h"

namespace platform::coreaudio::testing {

class SharedAudioSystem {
public:
    // Whether the server is waited for at the end of the test. A test whose bootstrap folder goes with it waits, so
    // that the server is not left serving a name in a folder that is gone; a process whose device manager keeps its
    // session to its end cannot, and its server goes with the process.
    enum class Ending { WithTheProcess, WithTheTest };

    // `world` is the world's JSON text, written to `directory`/world.json; `serverName` keeps the test's server
    // apart from every other suite's.
    SharedAudioSystem(const std::string& directory, std::string_view world, std::string serverName, Ending ending = Ending::WithTheProcess)
        : m_serverName(std::move(serverName))
        , m_worldPath(directory + "/world.json")
        , m_ending(ending)
    {
        std::ofstream(m_worldPath) << world;
        setenv("TONARA_AUDIO_SYSTEM", "server", 1);
        setenv("TONARA_AUDIO_SERVER_NAME", m_serverName.c_str(), 1);
        setenv("TONARA_AUDIO_WORLD", m_worldPath.c_str(), 1);
    }
    ~SharedAudioSystem()
    {
        // A process that keeps its session keeps the environment that names the server too: its queues may still
        // ask the audio system something while the process exits, and must reach the same one.
        if (m_ending == Ending::WithTheProcess)
            return;
        HALBackend::leaveSharedServer();
        // Generous, for sanitized builds on a busy machine: a server that never ends fails either way.
        EXPECT_TRUE(waitForServerEnd(std::chrono::seconds(40))) << "the audio system ends with its last client";
        unsetenv("TONARA_AUDIO_SYSTEM");
        unsetenv("TONARA_AUDIO_SERVER_NAME");
        unsetenv("TONARA_AUDIO_WORLD");
    }
    SharedAudioSystem(const SharedAudioSystem&) = delete;
    SharedAudioSystem& operator=(const SharedAudioSystem&) = delete;

    const std::string& serverName() const { return m_serverName; }
    const std::string& worldPath() const { return m_worldPath; }

    // Whether the server's name is gone from the bootstrap folder within `patience`: the server ends with its last
    // session, or when nobody came for a while.
    bool waitForServerEnd(std::chrono::milliseconds patience) const
    {
        const char* folder = std::getenv("TONARA_BOOTSTRAP_DIR");
        if (!folder)
            return true;
        const std::filesystem::path socket = std::filesystem::path(folder) / m_serverName;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::filesystem::exists(socket)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    std::string m_serverName;
    std::string m_worldPath;
    Ending m_ending;
};

} // namespace platform::coreaudio::testing
