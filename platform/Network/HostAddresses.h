// platform::network host addresses: the interfaces' socket addresses, numeric texts and the host name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::network {

using SocketAddressBytes = std::vector<uint8_t>;

// Any thread. The IPv4 and IPv6 addresses of the host's interfaces as raw
// socket-address bytes (a sockaddr_in or sockaddr_in6 each, with its scope id,
// so a link-local address keeps its interface); none when the enumeration
// fails. Entries without an address and other families are skipped.
std::optional<std::vector<SocketAddressBytes>> interfaceAddresses();

// Any thread. The numeric host text of a socket address, through getnameinfo
// with a 1025-byte buffer and the length of the address's family; none when
// the bytes are too short for their family or the conversion fails.
std::optional<std::string> numericHostText(std::span<const uint8_t> address);

// Any thread. The socket-address bytes of a numeric IPv4 or IPv6 text
// ("fe80::1%lo" keeps its scope), with `port`; none for other texts.
std::optional<SocketAddressBytes> socketAddressFromNumericText(const std::string& text, uint16_t port);

// Any thread. The host's name (gethostname), or the one a test set.
std::string hostName();

// Test seams: a host name in place of the real one, and an interface
// enumeration that fails. Both reset with std::nullopt / false.
void setHostNameForTesting(std::optional<std::string> name);
void setInterfaceEnumerationFailsForTesting(bool fails);

} // namespace platform::network
