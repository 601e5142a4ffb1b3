// platform::network host addresses over getifaddrs, getnameinfo, inet_pton and gethostname.
#include "HostAddresses.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::network {

namespace {

struct Overrides {
    std::mutex mutex;
    std::optional<std::string> hostName;   // Guarded by mutex.
    std::atomic<bool> enumerationFails{false};
};

Overrides& overrides()
{
    static Overrides& shared = *new Overrides;
    return shared;
}

} // namespace

std::optional<std::vector<SocketAddressBytes>> interfaceAddresses()
{
    if (overrides().enumerationFails.load())
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<SocketAddressBytes> result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        size_t length = 0;
        if (entry->ifa_addr->sa_family == AF_INET)
            length = sizeof(sockaddr_in);
        else if (entry->ifa_addr->sa_family == AF_INET6)
            length = sizeof(sockaddr_in6);
        else
            continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(entry->ifa_addr);
        result.emplace_back(bytes, bytes + length);
    }
    freeifaddrs(list);
    return result;
}

std::optional<std::string> numericHostText(std::span<const uint8_t> address)
{
    if (address.size() < sizeof(sa_family_t))
        return std::nullopt;
    sockaddr_storage storage{};
    std::memcpy(&storage, address.data(), std::min(address.size(), sizeof(storage)));
    socklen_t length = 0;
    if (storage.ss_family == AF_INET)
        length = sizeof(sockaddr_in);
    else if (storage.ss_family == AF_INET6)
        length = sizeof(sockaddr_in6);
    else
        return std::nullopt;
    if (address.size() < length)
        return std::nullopt;
    char host[1025] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof(host), nullptr, 0,
            NI_NUMERICHOST) != 0)
        return std::nullopt;
    return std::string(host);
}

std::optional<SocketAddressBytes> socketAddressFromNumericText(const std::string& text, uint16_t port)
{
    sockaddr_in v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v4);
        return SocketAddressBytes(bytes, bytes + sizeof(v4));
    }
    const size_t percent = text.find('%');
    const std::string bare = text.substr(0, percent);
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, bare.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        if (percent != std::string::npos)
            v6.sin6_scope_id = if_nametoindex(text.substr(percent + 1).c_str());
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v6);
        return SocketAddressBytes(bytes, bytes + sizeof(v6));
    }
    return std::nullopt;
}

std::string hostName()
{
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().hostName)
            return *overrides().hostName;
    }
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return std::string(name);
}

void setHostNameForTesting(std::optional<std::string> name)
{
    std::lock_guard lock(overrides().mutex);
    overrides().hostName = std::move(name);
}

void setInterfaceEnumerationFailsForTesting(bool fails)
{
    overrides().enumerationFails.store(fails);
}

} // namespace platform::network
