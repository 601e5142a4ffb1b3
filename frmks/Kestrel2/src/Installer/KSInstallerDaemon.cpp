// KSInstallerDaemon: the shared seam, answered by the process's daemon client unless a test installed other answers.
#include "KSInstallerDaemon.h"

#include "KSAudiodClient.h"
#include "platform/System/SharedInstance.h"

#include <utility>

namespace {

// The process's daemon client, made (and connected) on first use.
class AudiodClientAnswers : public KSInstallerDaemon {
public:
    bool isConnected() const override { return KSAudiodClient::sharedClient()->isConnected(); }
    std::optional<std::string> version() const override { return KSAudiodClient::sharedClient()->version(); }
    std::vector<std::string> wirefoldDeviceUIDs() const override { return KSAudiodClient::sharedClient()->wirefoldDeviceUIDs(); }
    std::vector<pid_t> runnersForVirtualDevice(const std::string& uid) const override
    {
        auto runners = KSAudiodClient::sharedClient()->runnersForVirtualDevice(uid);
        return std::vector<pid_t>(runners.begin(), runners.end());
    }
};

platform::system::SharedInstance<KSInstallerDaemon, AudiodClientAnswers> s_shared;

} // namespace

std::shared_ptr<KSInstallerDaemon> KSInstallerDaemon::shared()
{
    return s_shared.get();
}

void KSInstallerDaemon::setShared(std::shared_ptr<KSInstallerDaemon> daemon)
{
    s_shared.set(std::move(daemon));
}
