// TNAudioDaemon: what the engine asks of the audio daemon client: the connection, its virtual devices, exclusions.
#include "TNAudioDaemon.h"

#include "KSAudiodClient.h"

#include <mutex>

namespace {

class ClientDaemon final : public TNAudioDaemon {
public:
    explicit ClientDaemon(std::shared_ptr<KSAudiodClient> client) : m_client(std::move(client)) { }

    bool isConnected() const override { return client()->isConnected(); }
    std::vector<std::string> virtualDeviceUIDs() override { return client()->virtualDeviceUIDs(); }
    void excludeProcessesFromMonitoring(const platform::foundation::Value& references) override
    {
        client()->excludeProcessesFromMonitoring(references);
    }

private:
    std::shared_ptr<KSAudiodClient> client() const { return m_client ? m_client : KSAudiodClient::sharedClient(); }
    const std::shared_ptr<KSAudiodClient> m_client;
};

std::mutex gLock;
std::shared_ptr<TNAudioDaemon>& installed()
{
    static auto* daemon = new std::shared_ptr<TNAudioDaemon>();   // Never destroyed: asked until the process ends.
    return *daemon;
}

} // namespace

const std::string& TNAudioDaemon::statusDidChangeNotification()
{
    static const auto* name = new std::string(KSAudiodStatusDidChangeNotification);
    return *name;
}

std::shared_ptr<TNAudioDaemon> TNAudioDaemon::shared()
{
    std::lock_guard lock(gLock);
    if (!installed())
        installed() = over(nullptr);
    return installed();
}

void TNAudioDaemon::setShared(std::shared_ptr<TNAudioDaemon> daemon)
{
    std::lock_guard lock(gLock);
    installed() = std::move(daemon);
}

std::shared_ptr<TNAudioDaemon> TNAudioDaemon::over(std::shared_ptr<KSAudiodClient> client)
{
    return std::make_shared<ClientDaemon>(std::move(client));
}
