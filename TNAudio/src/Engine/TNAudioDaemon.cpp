// TNAudioDaemon: what the engine asks of the audio daemon client: the connection, its virtual devices, exclusions.
#include "TNAudioDaemon.h"

#include "HDXInstalledSlot.h"
#include "KSAudiodClient.h"

namespace {

// Puts the audiod client behind the TNAudioDaemon interface and keeps one installed instance for
// the engine to ask. Calls are passed straight on to the client. The installed instance can be
// replaced through setShared, while shared() supplies one over the shared client if needed.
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
    // Without a client of its own it asks for the shared one at every call and keeps no pointer to
    // it.
    std::shared_ptr<KSAudiodClient> client() const { return m_client ? m_client : KSAudiodClient::sharedClient(); }
    const std::shared_ptr<KSAudiodClient> m_client;
};

// Never destroyed: asked until the process ends.
HDXInstalledSlot<TNAudioDaemon>& installed()
{
    static auto* slot = new HDXInstalledSlot<TNAudioDaemon>();
    return *slot;
}

} // namespace

const std::string& TNAudioDaemon::statusDidChangeNotification()
{
    // Never freed, so the returned reference stays valid even while other statics are destroyed at
    // exit.
    static const auto* name = new std::string(KSAudiodStatusDidChangeNotification);
    return *name;
}

std::shared_ptr<TNAudioDaemon> TNAudioDaemon::shared()
{
    return installed().getOrInstall([] { return over(nullptr); });
}

void TNAudioDaemon::setShared(std::shared_ptr<TNAudioDaemon> daemon)
{
    installed().install(std::move(daemon));
}

// Null is allowed and means the shared client.
std::shared_ptr<TNAudioDaemon> TNAudioDaemon::over(std::shared_ptr<KSAudiodClient> client)
{
    return std::make_shared<ClientDaemon>(std::move(client));
}
