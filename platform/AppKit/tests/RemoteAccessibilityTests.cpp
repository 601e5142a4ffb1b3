// RemoteAccessibilityTests: tokens resolve for what they were made for and nothing forged, stale or foreign.
#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/AppKit/View.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform::appkit;

// Makes a token for a live view, then changes one decoded field at a time and encodes it again, so
// that a refusal comes from that field and not from a damaged layout.
TEST(RemoteAccessibility, ATokenYieldsItsElementAndNothingForgedStaleOrForeign)
{
    auto view = View::create(CGRectMake(0, 0, 10, 10));
    auto token = RemoteAccessibility::tokenForLocalElement(view);
    ASSERT_EQ(token.size(), RemoteAccessibilityToken::kSize);
    EXPECT_EQ(RemoteAccessibility::localElementForToken(token), view);
    EXPECT_EQ(RemoteAccessibility::tokenForLocalElement(view), token) << "one element, one token";

    auto decoded = *RemoteAccessibilityToken::decode(token);
    struct Row { const char* name; RemoteAccessibilityToken token; };
    RemoteAccessibilityToken wrongNonce = decoded;
    // One flipped bit is enough: the nonce has to match exactly.
    wrongNonce.nonce ^= 1;
    RemoteAccessibilityToken otherPid = decoded;
    otherPid.pid = ::getpid() + 1;
    RemoteAccessibilityToken unknownId = decoded;
    unknownId.elementId += 1000;
    const Row rows[] = {{"a wrong nonce", wrongNonce}, {"another process's pid", otherPid}, {"an unknown id", unknownId}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RemoteAccessibility::localElementForToken(row.token.encode()), nullptr);
    }
    EXPECT_FALSE(RemoteAccessibility::remoteElementForToken(otherPid.encode())) << "a process nobody registered";
    // The same bytes are refused before this call and accepted after it, so registering the pid is
    // what decides.
    RemoteAccessibility::registerRemoteUIProcessIdentifier(otherPid.pid);
    EXPECT_TRUE(RemoteAccessibility::remoteElementForToken(otherPid.encode()));

    // A token one byte short, and below it one with its first byte inverted, already fail at
    // decoding.
    platform::foundation::Data shortToken(std::vector<uint8_t>(token.bytes().begin(), token.bytes().end() - 1));
    EXPECT_FALSE(RemoteAccessibilityToken::decode(shortToken));
    std::vector<uint8_t> badMagic(token.bytes().begin(), token.bytes().end());
    badMagic[0] ^= 0xFF;
    EXPECT_FALSE(RemoteAccessibilityToken::decode(platform::foundation::Data(badMagic)));

    // Drops the test's only reference. The null answer shows that making a token does not keep the
    // view alive.
    view.reset();
    EXPECT_EQ(RemoteAccessibility::localElementForToken(token), nullptr) << "stale once the element is gone";
}
