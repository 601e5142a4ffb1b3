// ReceiverTestWorld: a device list on the virtual clock over an empty audio system and the simulated network.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HDXDeviceManager.h"
#include "RLYDeviceList.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Network/SimulatedNetwork.h"
#include "platform/Network/TXTRecord.h"
#include "platform/System/AccessibilityTrust.h"

namespace receivers_test {

inline std::vector<uint8_t> txtBytes(const RLYTxtRecord& record)
{
    platform::network::TXTDictionary dictionary;
    for (const auto& [key, value] : record)
        dictionary.emplace(key, platform::network::TXTValue(value.begin(), value.end()));
    return platform::network::dataFromTXTRecordDictionary(dictionary).value();
}

// A loopback port that a listener holds, or, with Listen::No, one that refuses.
class LoopbackPort {
public:
    enum class Listen { Yes, No };
    explicit LoopbackPort(Listen listen)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (listen == Listen::Yes) {
            EXPECT_EQ(::listen(m_fd, 8), 0);
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LoopbackPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Probes of every receiver go to the loopback at the receiver's port, so a
// test decides reachability by the listeners it opens.
class ReceiverTestWorld {
public:
    ReceiverTestWorld()
    {
        ZLSetLog(ZLLogLevelDebug);
        platform::system::AccessibilityTrust::shared().reset();
        platform::network::setSimulatedPathStatus(platform::network::PathStatus::Satisfied);
        platform::network::SimulatedNetwork::shared().reset();
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
        auto made = platform::coreaudio::HAL::create(description.value());
        hal = made.value();
        platform::coreaudio::HAL::setCurrent(hal);
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
        list = RLYDeviceList::create();
        RLYDeviceList::install(list);
        list->setLegacyAirPlay([] { return false; });
        list->setConnectionFactory([](const std::string&, uint16_t port) {
            return platform::network::Connection::makeTCP("127.0.0.1", port);
        });
        list->setConnectedTest([this](const HDXDevice& device) { return connected.contains(device.deviceUID().value_or("")); });
        world.runUntilIdle();
    }
    ~ReceiverTestWorld()
    {
        list->bonjourBrowser()->stopBrowsing();
        list->bonjourBrowser()->removeAllServices();
        world.runUntilIdle();
        RLYDeviceList::install(nullptr);
        list = nullptr;
        world.runUntilIdle();
        platform::network::SimulatedNetwork::shared().reset();
        platform::network::setSimulatedPathStatus(platform::network::PathStatus::Satisfied);
        platform::system::AccessibilityTrust::shared().reset();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    static platform::network::SimulatedReceiver receiver(const std::string& name, const RLYTxtRecord& txt, uint16_t port = 7000,
        const std::string& type = "_airplay._tcp.")
    {
        platform::network::SimulatedReceiver made;
        made.type = type;
        made.name = name;
        made.hostName = "receiver.local.";
        made.port = port;
        made.addresses = {"192.0.2.10"};
        made.txt = txtBytes(txt);
        return made;
    }

    void announce(const platform::network::SimulatedReceiver& receiver)
    {
        platform::network::SimulatedNetwork::shared().announce(receiver);
    }

    size_t linesWith(const std::string& fragment) const
    {
        size_t count = 0;
        for (const std::string& text : capture.texts())
            count += text.find(fragment) != std::string::npos;
        return count;
    }

    std::vector<std::string> publishedUIDs() const
    {
        std::vector<std::string> uids;
        for (const auto& device : list->availableDevices())
            uids.push_back(device->deviceUID().value_or(""));
        std::sort(uids.begin(), uids.end());
        return uids;
    }

    // Real sockets answer on their own time: pump until the probes in flight are done.
    void settleProbes()
    {
        world.runUntil([&] { return probesDone(); });
        world.runUntilIdle();
    }
    bool probesDone() const
    {
        for (const auto& [uid, pair] : list->serviceDeviceMap()) {
            if (list->hasProbeInFlight(list->probeKey(*pair.second)))
                return false;
        }
        return true;
    }

    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    ZLLogCapture capture;
    std::shared_ptr<platform::coreaudio::HAL> hal;
    std::shared_ptr<RLYDeviceList> list;
    std::set<std::string> connected;
};

inline std::string uidOf(const std::string& mac)
{
    return std::string(RLYDeviceUIDPrefix) + mac;
}

} // namespace receivers_test
