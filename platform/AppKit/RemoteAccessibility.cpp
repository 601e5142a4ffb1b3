// platform::appkit::RemoteAccessibility: tokens, the weak element table and the registered peers.
#include "platform/AppKit/RemoteAccessibility.h"

#include "platform/AppKit/View.h"

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <sys/random.h>
#include <unistd.h>

namespace platform::appkit {

namespace {

// Main thread only.
struct Table {
    std::map<uint64_t, std::weak_ptr<View>> elements;
    // The reverse of elements. The raw pointers serve only as keys and are never dereferenced,
    // since the view may be gone.
    std::map<const View*, uint64_t> ids;
    std::set<pid_t> peers;
    // Starts at 1 because decode() rejects an element id of 0.
    uint64_t nextId = 1;
    bool remoteUIApp = false;
};

Table& table()
{
    static auto* shared = new Table;
    return *shared;
}

// Kept outside Table and atomic, so it does not depend on the main thread.
std::atomic<bool> s_available = true;

} // namespace

foundation::Data RemoteAccessibilityToken::encode() const
{
    // Layout: magic at 0, pid at 4, element id at 8, nonce at 16, 24 bytes in all, in the
    // machine's own byte order. decode() must use the same offsets.
    std::vector<uint8_t> bytes(kSize);
    uint32_t magic = kMagic;
    std::memcpy(bytes.data(), &magic, 4);
    std::memcpy(bytes.data() + 4, &pid, 4);
    std::memcpy(bytes.data() + 8, &elementId, 8);
    std::memcpy(bytes.data() + 16, &nonce, 8);
    return foundation::Data(std::move(bytes));
}

std::optional<RemoteAccessibilityToken> RemoteAccessibilityToken::decode(const foundation::Data& data)
{
    // The exact size is settled first, so the fixed offsets below stay within the data.
    if (data.size() != kSize)
        return std::nullopt;
    const uint8_t* bytes = data.bytes().data();
    uint32_t magic = 0;
    std::memcpy(&magic, bytes, 4);
    if (magic != kMagic)
        return std::nullopt;
    RemoteAccessibilityToken token;
    std::memcpy(&token.pid, bytes + 4, 4);
    std::memcpy(&token.elementId, bytes + 8, 8);
    std::memcpy(&token.nonce, bytes + 16, 8);
    if (token.pid <= 0 || token.elementId == 0)
        return std::nullopt;
    return token;
}

bool RemoteAccessibility::available()
{
    return s_available;
}

void RemoteAccessibility::setAvailable(bool available)
{
    s_available = available;
}

void RemoteAccessibility::setRemoteUIApp(bool remoteUIApp)
{
    table().remoteUIApp = remoteUIApp;
}

bool RemoteAccessibility::isRemoteUIApp()
{
    return table().remoteUIApp;
}

void RemoteAccessibility::registerRemoteUIProcessIdentifier(pid_t pid)
{
    if (pid > 0)
        table().peers.insert(pid);
}

uint64_t RemoteAccessibility::sessionNonce()
{
    static const uint64_t nonce = [] {
        uint64_t value = 0;
        // Zero marks "not yet drawn": a failed or short read sets it again and the loop retries,
        // so the nonce is never 0.
        while (value == 0)
            if (::getrandom(&value, sizeof value, 0) != sizeof value)
                value = 0;
        return value;
    }();
    return nonce;
}

foundation::Data RemoteAccessibility::tokenForLocalElement(const std::shared_ptr<View>& element)
{
    if (!element)
        return {};
    Table& shared = table();
    // Entries of dead views go before the lookup. A new view can be allocated at a dead one's
    // address, and a leftover id would then make the old view's token resolve to the new view.
    std::erase_if(shared.elements, [&](const auto& entry) {
        if (!entry.second.expired())
            return false;
        std::erase_if(shared.ids, [&](const auto& id) { return id.second == entry.first; });
        return true;
    });
    auto found = shared.ids.find(element.get());
    // A view that is still alive keeps its id, so asking again yields an equal token. New ids only
    // count up and are not reused.
    uint64_t id = found != shared.ids.end() ? found->second : shared.nextId++;
    shared.ids[element.get()] = id;
    shared.elements[id] = element;
    return RemoteAccessibilityToken{::getpid(), id, sessionNonce()}.encode();
}

std::shared_ptr<View> RemoteAccessibility::localElementForToken(const foundation::Data& bytes)
{
    auto token = RemoteAccessibilityToken::decode(bytes);
    // The pid alone is not enough, since the system reuses pids; the nonce rules out a token made
    // by an earlier process with the same one.
    if (!token || token->pid != ::getpid() || token->nonce != sessionNonce())
        return nullptr;
    auto found = table().elements.find(token->elementId);
    return found != table().elements.end() ? found->second.lock() : nullptr;
}

std::optional<RemoteAccessibilityElement> RemoteAccessibility::remoteElementForToken(const foundation::Data& bytes)
{
    auto token = RemoteAccessibilityToken::decode(bytes);
    // Only the peer's own table knows whether the element still lives, so a result here does not
    // promise that.
    if (!token || !table().peers.contains(token->pid))
        return std::nullopt;
    return RemoteAccessibilityElement{*token, std::nullopt};
}

} // namespace platform::appkit
