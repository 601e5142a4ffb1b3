// RLYLocalServicesTests: service keys, TXT texts, self addresses, host names and the local-service test.
#include "RLYLocalServices.h"

#include <gtest/gtest.h>

#include "platform/Network/HostAddresses.h"
#include "platform/Network/TXTRecord.h"

TEST(RLYLocalServices, ServiceKeyJoinsDomainTypeAndNameUnescaped)
{
    // The three parts are joined with bars exactly as given. The name comes last, so a bar of its
    // own simply ends up in the key: "A|B" gives a key with three bars.
    EXPECT_EQ(RLYServiceKey("local.", "_airplay._tcp.", "Kitchen"), "local.|_airplay._tcp.|Kitchen");
    EXPECT_EQ(RLYServiceKey("local.", "_raop._tcp.", "A|B"), "local.|_raop._tcp.|A|B");
}

TEST(RLYLocalServices, TxtPairsWhoseValueIsNotUTF8AreLeftOut)
{
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, so "bad" loses its whole
    // pair while its neighbours stay. "flag" has an empty value, which is valid text and must come
    // back as "" rather than vanish.
    platform::network::TXTDictionary dictionary = {
        {"deviceid", {'A', 'A'}}, {"bad", {0xC3, 0x28}}, {"Model", {'X'}}, {"flag", {}}};
    EXPECT_EQ(parseTXTRecord(platform::network::dataFromTXTRecordDictionary(dictionary).value()),
        (RLYTxtRecord{{"deviceid", "AA"}, {"Model", "X"}, {"flag", ""}}));
    // No bytes at all give an empty record.
    EXPECT_TRUE(parseTXTRecord({}).empty());
}

TEST(RLYLocalServices, SelfAddressesAreLoopbackOnly)
{
    const std::pair<const char*, bool> rows[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {" ::1 ", true},
        {"::1%lo0", true},
        {"\n127.0.0.1\t", true},
        {"fe80::1%lo0", false},
        {"192.168.1.2", false},
        {"128.0.0.1", false},
        {"localhost", false},
        {"", false},
        {"%", false},
    };
    for (const auto& [text, self] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isSelfAddressText(text), self);
    }
}

TEST(RLYLocalServices, HostNamesAreTheTrimmedNameAndItsLocalForm)
{
    struct Row {
        const char* hostName;
        std::set<std::string> names;
    };
    // The name is lower-cased, stripped of dots at both ends and then paired with a form that has
    // ".local" added. The suffix is added even where it is already there, hence
    // "mymac.local.local". A name with nothing left after trimming gives no names, not a bare
    // ".local".
    const Row rows[] = {
        {"MyMac.local", {"mymac.local", "mymac.local.local"}},
        {"Studio", {"studio", "studio.local"}},
        {".Studio.", {"studio", "studio.local"}},
        {"", {}},
        {"..", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hostName);
        EXPECT_EQ(localHostNamesFor(row.hostName), row.names);
    }
}

TEST(RLYLocalServices, APNodeHostsAreNeverLocalAndOthersAreBySelfNameOrInterface)
{
    const std::string ownName = *localHostNames().begin();
    struct Row {
        const char* name;
        std::optional<std::string> host;
        std::vector<std::string> addresses;
        bool apNode;
        bool local;
    };
    // The first two rows carry a loopback address and would be local by that alone, so they show
    // that the AP node name is decided first, whatever its case. In the third row one matching
    // address among several is enough. The final dot of a resolved host name must not hide a
    // match.
    const Row rows[] = {
        {"ap-node host with a self address", "ap-node-7.local.", {"127.0.0.1"}, true, false},
        {"upper-case ap-node host", "AP-NODE-7", {"127.0.0.1"}, true, false},
        {"self address after another", "kitchen.local.", {"192.0.2.1", "127.0.0.1"}, false, true},
        {"own host name with a final dot", ownName + ".", {}, false, true},
        {"another host", "kitchen.local.", {"192.0.2.1"}, false, false},
        {"no host and no addresses", std::nullopt, {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RLYIsAPNodeHostName(row.host), row.apNode);
        EXPECT_EQ(RLYIsLocalService(row.host, row.addresses), row.local);
    }
}

TEST(RLYLocalServices, InterfaceAddressesMakeAServiceLocalUnlessEnumerationFails)
{
    const std::set<std::string> interfaces = localInterfaceAddresses();
    ASSERT_TRUE(interfaces.contains("127.0.0.1"));
    // An interface address that is no self address: the loopback's IPv6
    // address is one, so take any other the host has, if it has one.
    std::optional<std::string> other;
    // The loop keeps the last address that fits; which one it is does not matter to the checks
    // below.
    for (const std::string& text : interfaces) {
        if (!isSelfAddressText(text))
            other = text;
    }
    if (!other)
        GTEST_SKIP() << "the host has only loopback addresses";
    EXPECT_TRUE(RLYIsLocalService("kitchen.local.", {*other}));
    // The switch outlives this test, so it has to be turned off again at the end. The checks in
    // between are EXPECTs, which carry on after a failure; an ASSERT would return early and leave
    // enumeration failing for later tests.
    platform::network::setInterfaceEnumerationFailsForTesting(true);
    EXPECT_TRUE(localInterfaceAddresses().empty());
    // The same call was true a moment ago. With an empty interface set the address matches
    // nothing, and the service counts as foreign.
    EXPECT_FALSE(RLYIsLocalService("kitchen.local.", {*other}));
    platform::network::setInterfaceEnumerationFailsForTesting(false);
}
