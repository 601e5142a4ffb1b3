// KSAudiodCaptureDaemon: the daemon client as play-through sees it: its status, and captures linked to the daemon for its takeover.
#pragma once

#include "HDXCaptureDaemon.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class KSAudiodClient;
class KSAudiodLinkedCapture;

// Hands each capture to the client as a linked object of its own (kept per
// UID, holding the capture weakly), so the daemon reaches the capture
// through the receive right the capture keeps. Any thread.
class KSAudiodCaptureDaemon : public HDXCaptureDaemon {
public:
    explicit KSAudiodCaptureDaemon(std::weak_ptr<KSAudiodClient> client) : m_client(std::move(client)) { }

    bool isConnected() const override;
    int32_t processID() const override;
    void createCapture(const std::shared_ptr<HDXCapture>& capture) override;
    void updateCapture(const std::shared_ptr<HDXCapture>& capture) override;
    void deleteCapture(const std::string& uid) override;

private:
    std::shared_ptr<KSAudiodLinkedCapture> linkFor(const std::shared_ptr<HDXCapture>& capture);

    const std::weak_ptr<KSAudiodClient> m_client;
    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<KSAudiodLinkedCapture>> m_links;   // Guarded by m_lock.
};
