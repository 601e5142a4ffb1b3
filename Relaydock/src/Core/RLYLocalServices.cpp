// RLYLocalServices: service keys, TXT texts, and self, host-name and interface tests.
#include "RLYLocalServices.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>

#include "platform/Foundation/Strings.h"
#include "platform/Network/HostAddresses.h"
#include "platform/Network/TXTRecord.h"

// Decides whether a resolved service is this computer's own, and makes the service keys and TXT
// texts. RLYIsLocalService() tries the host-name prefix, the loopback addresses, the computer's
// names and last its interface addresses, stopping at the first that settles it. Names and
// addresses are compared as lower-cased texts, so both sides must pass through the same
// normalising.
std::string RLYServiceKey(std::string_view domain, std::string_view type, std::string_view name)
{
    std::string key(domain);
    key += '|';
    key += type;
    key += '|';
    key += name;
    return key;
}

RLYTxtRecord parseTXTRecord(std::span<const uint8_t> data)
{
    RLYTxtRecord record;
    for (auto& [key, value] : platform::network::dictionaryFromTXTRecordData(data)) {
        std::string text(value.begin(), value.end());
        // A value that is not valid UTF-8 loses its whole pair, so readers see the key as absent.
        if (platform::foundation::isValidUTF8(text))
            record.emplace(key, std::move(text));
    }
    return record;
}

std::string RLYNormalisedHostName(std::string_view name)
{
    // ".Studio.local." ends as "studio.local"; a name of dots alone ends empty.
    while (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return RLYLowerCased(name);
}

bool RLYIsAPNodeHostName(const std::optional<std::string>& hostName)
{
    return hostName && RLYNormalisedHostName(*hostName).starts_with("ap-node-");
}

bool isSelfAddressText(std::string_view text)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    // Cuts off a zone, so "::1%lo0" is read as "::1"; without a "%" the whole text is kept.
    const std::string address = RLYLowerCased(text.substr(0, text.find('%')));
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::set<std::string> localInterfaceAddresses()
{
    std::set<std::string> texts;
    const auto addresses = platform::network::interfaceAddresses();
    if (!addresses)
        return texts;
    for (const auto& address : *addresses) {
        if (auto text = platform::network::numericHostText(address))
            texts.insert(RLYLowerCased(*text));
    }
    return texts;
}

std::set<std::string> localHostNamesFor(std::string_view hostName)
{
    const std::string name = RLYNormalisedHostName(hostName);
    if (name.empty())
        return {};
    // "studio" gives "studio" and "studio.local".
    return {name, name + ".local"};
}

const std::set<std::string>& localHostNames()
{
    // Never freed, so the reference stays valid up to exit; a host name changed later is not
    // noticed.
    static const auto& names = *new const std::set<std::string>(localHostNamesFor(platform::network::hostName()));
    return names;
}

bool RLYIsLocalService(const std::optional<std::string>& hostName, const std::vector<std::string>& addressTexts)
{
    // Comes first so that it overrides the tests below, even for a loopback address.
    if (RLYIsAPNodeHostName(hostName))
        return false;
    if (std::any_of(addressTexts.begin(), addressTexts.end(), [](const std::string& text) { return isSelfAddressText(text); }))
        return true;
    if (hostName && localHostNames().contains(RLYNormalisedHostName(*hostName)))
        return true;
    // Left to the end because the interfaces are enumerated again on each call.
    const std::set<std::string> interfaces = localInterfaceAddresses();
    if (interfaces.empty())
        return false;
    // Whole texts are compared, zone included: "fe80::1%en0" does not match "fe80::1".
    return std::any_of(addressTexts.begin(), addressTexts.end(),
        [&](const std::string& text) { return interfaces.contains(RLYLowerCased(text)); });
}
