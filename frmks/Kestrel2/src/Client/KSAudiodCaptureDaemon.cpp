// KSAudiodCaptureDaemon: the daemon client as play-through sees it: its status, and captures linked to the daemon for its takeover.
#include "KSAudiodCaptureDaemon.h"

#include "HDXCapture.h"
#include "KSAudiodClient.h"
#include "KSAudiodLinkedObject.h"

#include "platform/Mach/Mach.h"

// Passes captures to the daemon client as link objects, one per UID, and answers status questions
// from that same client. A link holds its capture weakly, so the table never keeps a capture
// alive, and a link whose capture is gone answers with an empty archive or as not connected. With
// the client gone, calls to it are skipped. The two notification names must be equal, or observers
// of the one would miss posts made under the other.
static_assert(HDXCaptureDaemon::kStatusDidChangeNotification == KSAudiodStatusDidChangeNotification);

// A capture as the client links it: its configuration's archive and the capture's own daemon right.
class KSAudiodLinkedCapture : public KSAudiodLinkedObject {
public:
    // The UID is copied so that uid() and description() still work once the capture is gone.
    explicit KSAudiodLinkedCapture(const std::shared_ptr<HDXCapture>& capture) : m_capture(capture), m_uid(capture->uid()) { }

    std::string uid() const override { return m_uid; }
    platform::foundation::Dictionary configArchive() const override
    {
        auto capture = m_capture.lock();
        return capture ? capture->config().archive() : platform::foundation::Dictionary();
    }
    bool isConnected() const override
    {
        auto capture = m_capture.lock();
        return capture && capture->isConnected();
    }
    // Takes over the receive right in `port`. A living capture drops its old connection before it
    // gets the new one; with no capture left, the right's reference is released here, or the port
    // would leak.
    void connect(platform::mach::PortName port) override
    {
        if (auto capture = m_capture.lock()) {
            capture->disconnect();
            capture->connect(port);
        } else {
            (void)platform::mach::modRefs(port, platform::mach::Right::Receive, -1);
        }
    }
    void disconnect() override
    {
        if (auto capture = m_capture.lock())
            capture->disconnect();
    }
    std::string description() const override
    {
        auto capture = m_capture.lock();
        return capture ? capture->description() : "<HDXCapture: gone, " + m_uid + ">";
    }

private:
    const std::weak_ptr<HDXCapture> m_capture;
    const std::string m_uid;
};

bool KSAudiodCaptureDaemon::isConnected() const
{
    auto client = m_client.lock();
    return client && client->isConnected();
}

int32_t KSAudiodCaptureDaemon::processID() const
{
    auto client = m_client.lock();
    return client ? client->processID() : -1;
}

std::shared_ptr<KSAudiodLinkedCapture> KSAudiodCaptureDaemon::linkFor(const std::shared_ptr<HDXCapture>& capture)
{
    std::lock_guard guard(m_lock);
    // A new UID gets an empty slot, filled just below; later calls reuse that link until
    // deleteCapture erases it. The capture must not be null, which both callers check.
    auto& link = m_links[capture->uid()];
    if (!link)
        link = std::make_shared<KSAudiodLinkedCapture>(capture);
    return link;
}

void KSAudiodCaptureDaemon::createCapture(const std::shared_ptr<HDXCapture>& capture)
{
    // linkFor has released m_lock by the time the client is called.
    if (auto client = m_client.lock(); client && capture)
        client->createCapture(linkFor(capture));
}

void KSAudiodCaptureDaemon::updateCapture(const std::shared_ptr<HDXCapture>& capture)
{
    if (auto client = m_client.lock(); client && capture)
        client->updateCapture(linkFor(capture));
}

void KSAudiodCaptureDaemon::deleteCapture(const std::string& uid)
{
    {
        // The lock covers only the table, not the call to the client. The link is dropped even
        // when the client is gone.
        std::lock_guard guard(m_lock);
        m_links.erase(uid);
    }
    if (auto client = m_client.lock())
        client->deleteCapture(uid);
}
