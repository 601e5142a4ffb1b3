/*
 * Answers graph deletions from the daemon last passed to install or, when there is none, from a
 * client that forwards each request to KSAudiodClient.
 */
#include "TNGraphDaemon.h"

#include <mutex>

#include "KSAudiodClient.h"

namespace {

class ClientDaemon final : public TNGraphDaemon {
public:
    platform::Result<void> deleteGraph(const std::string& uid) override
    {
        return KSAudiodClient::sharedClient()->deleteGraph(&uid);
    }
};

std::mutex s_mutex;
std::shared_ptr<TNGraphDaemon> s_installed;  // Guarded by s_mutex.

} // namespace

std::shared_ptr<TNGraphDaemon> TNGraphDaemon::current()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_installed)
            return s_installed;
    }
    // Built outside the lock on first need; C++ initialises a local static once even when several
    // threads arrive together.
    static const std::shared_ptr<TNGraphDaemon> client = std::make_shared<ClientDaemon>();
    return client;
}

void TNGraphDaemon::install(std::shared_ptr<TNGraphDaemon> daemon)
{
    std::lock_guard lock(s_mutex);
    s_installed = std::move(daemon);
}
