// HostAddressesTests: numeric address texts, interface enumeration and the host-name seam.
#include "platform/Network/HostAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace network = platform::network;

// Checks the conversion between numeric texts and socket address bytes, the listing of interface
// addresses, and the host name with its test override. Tests that use an override put the real
// behaviour back before they end.
TEST(HostAddresses, NumericTextsRoundTripAndBadBytesGiveNone)
{
    // The last text carries a scope, so the interface name after "%" must survive the trip through
    // the address bytes.
    for (const char* text : {"127.0.0.1", "192.168.1.20", "::1", "fe80::1%lo"}) {
        SCOPED_TRACE(text);
        const auto address = network::socketAddressFromNumericText(text, 7000);
        ASSERT_TRUE(address);
        EXPECT_EQ(network::numericHostText(*address), text);
    }
    EXPECT_FALSE(network::socketAddressFromNumericText("kitchen.local", 7000));
    EXPECT_FALSE(network::numericHostText({}));
    const auto v6 = network::socketAddressFromNumericText("::1", 1);
    // One byte is cut from a valid IPv6 address; the length must be checked before the bytes are
    // read.
    EXPECT_FALSE(network::numericHostText(std::span(v6->data(), v6->size() - 1)));
}

TEST(HostAddresses, InterfacesIncludeLoopbackUnlessEnumerationFails)
{
    const auto addresses = network::interfaceAddresses();
    ASSERT_TRUE(addresses);
    std::vector<std::string> texts;
    for (const auto& address : *addresses)
        texts.push_back(network::numericHostText(address).value_or(""));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "127.0.0.1"), texts.end());
    network::setInterfaceEnumerationFailsForTesting(true);
    EXPECT_FALSE(network::interfaceAddresses());
    // The switch stays on until it is cleared, and later tests in the process would find
    // enumeration failing.
    network::setInterfaceEnumerationFailsForTesting(false);
}

TEST(HostAddresses, HostNameCanBeSetForTests)
{
    const std::string real = network::hostName();
    EXPECT_FALSE(real.empty());
    network::setHostNameForTesting("MyMac.local");
    EXPECT_EQ(network::hostName(), "MyMac.local");
    // Passing nullopt removes the override, which the comparison with the name read at the start
    // confirms.
    network::setHostNameForTesting(std::nullopt);
    EXPECT_EQ(network::hostName(), real);
}
