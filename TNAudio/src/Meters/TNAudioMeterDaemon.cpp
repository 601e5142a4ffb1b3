// TNAudioMeterDaemon: the process's daemon client as the meters' daemon, or the one a test installs.
#include "TNAudioMeterDaemon.h"

#include "KSAudiodClient.h"

#include <mutex>

namespace {

class SharedClientMeterDaemon final : public TNAudioMeterDaemon {
public:
    std::shared_ptr<HDXMeter> createMeter(const HDXMeterConfig& config) override
    {
        return KSAudiodClient::sharedClient()->createMeter(config);
    }
    void updateMeter(const HDXMeterConfig& config) override { KSAudiodClient::sharedClient()->updateMeter(config); }
    void deleteMeter(const std::string& uid) override { KSAudiodClient::sharedClient()->deleteMeter(uid); }
};

struct Installed {
    std::mutex mutex;
    std::shared_ptr<TNAudioMeterDaemon> daemon;   // Guarded by mutex.
};

Installed& installed()
{
    // Never destroyed: the meter manager queue may ask while the process exits.
    static auto* shared = new Installed;
    return *shared;
}

} // namespace

std::shared_ptr<TNAudioMeterDaemon> TNAudioMeterDaemon::shared()
{
    std::lock_guard lock(installed().mutex);
    if (!installed().daemon)
        installed().daemon = std::make_shared<SharedClientMeterDaemon>();
    return installed().daemon;
}

void TNAudioMeterDaemon::setShared(std::shared_ptr<TNAudioMeterDaemon> daemon)
{
    std::lock_guard lock(installed().mutex);
    installed().daemon = std::move(daemon);
}
