/*
 * Pins the exact text of the identifiers given to graphs, shared receivers and nodes. The tests go
 * in layers: first the piece made from a name, then the piece that carries the process id, then
 * whole identifiers put together from such pieces and a hash. The expected strings are spelled out
 * here, but their hashes come from uidHash, so the inequality and pattern checks cover what the
 * table cannot tell.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "TNGraphConfigFingerprint.h"
#include "TNGraphIdentifiers.h"

namespace {

// Builds the process piece from getpid() here, so the expected strings do not rely on
// graphIdentifierProcessPiece(), which is itself tested against this. For process 812 it is
// "::812::".
const std::string& P()
{
    static const std::string piece = "::" + std::to_string(getpid()) + "::";
    return piece;
}

const TNGraphSourceIdentity kMusic{"Music/Radio", "music-uid"};
const TNGraphDeviceIdentity kSpeakers{"Speakers", R"({"uid":"Speakers"})"};

} // namespace

TEST(GraphIdentifiers, NamePieceTrimsBlanksAndLineEndsAndReplacesSlashes)
{
    struct Case {
        const char* name;
        std::string text;
        std::string piece;
    };
    // Trimming touches the two ends only, and each slash becomes one dash: "/a//b/" gives
    // "-a--b-", with no runs merged. A name with nothing left gives "_", so its place in an
    // identifier is never empty.
    const Case cases[] = {
        {"a slash", "Music/Radio", "Music-Radio"},
        {"every slash", "/a//b/", "-a--b-"},
        {"blanks around, inner blanks kept", "  My Speaker \t", "My Speaker"},
        {"line ends around", "\nName\r\n", "Name"},
        {"blanks next to a slash are inner", " / ", "-"},
        {"empty", "", "_"},
        {"only blanks and line ends", " \t\r\n ", "_"},
        {"non-breaking and ideographic spaces are blanks", "\u00a0Bose\u3000", "Bose"},
        {"a line separator is a line end", "\u2028X\u2029", "X"},
        {"letters beyond ASCII stay", " Café/Bühne ", "Café-Bühne"},
        {"invalid bytes are not blanks", "\xff", "\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphIdentifierNamePiece(c.text), c.piece);
    }
}

TEST(GraphIdentifiers, ProcessPieceCarriesTheProcessIdentifier)
{
    EXPECT_EQ(graphIdentifierProcessPiece(), P());
    // Comparing addresses, not text, requires both calls to hand back the same string object.
    EXPECT_EQ(&graphIdentifierProcessPiece(), &graphIdentifierProcessPiece());
}

TEST(GraphIdentifiers, GraphNodeAndAddressForms)
{
    const TNGraphSourceIdentity blank{" \n", "blank-uid"};
    // Shares the name of kSpeakers and differs in the reference alone, so only the hash can keep
    // their identifiers apart.
    const TNGraphDeviceIdentity otherSpeakers{"Speakers", R"({"uid":"Speakers 2"})"};
    const TNGraphDeviceIdentity noReference{"USB/Line ", ""};
    struct Case {
        const char* name;
        std::string identifier;
        std::string expected;
    };
    // Graph identifiers carry the process piece, node identifiers do not. A node's hash is nested:
    // the inner one covers the stored name, uid and reference run together, the outer one the last
    // argument, a bar and the inner hash. An empty last argument still leaves the bar in place.
    const Case cases[] = {
        {"a source's graph on a device", graphUIDFor(kSpeakers, kMusic),
            "WLGraph:Music-Radio:Speakers" + P() + uidHash(kSpeakers.reference + ":music-uid")},
        {"a blank source name", graphUIDFor(kSpeakers, blank),
            "WLGraph:_:Speakers" + P() + uidHash(kSpeakers.reference + ":blank-uid")},
        {"a second device of the same name", graphUIDFor(otherSpeakers, kMusic),
            "WLGraph:Music-Radio:Speakers" + P() + uidHash(otherSpeakers.reference + ":music-uid")},
        {"the shared graph", sharedGraphUIDFor(kMusic), "WLGraph:Shared:Music-Radio" + P() + uidHash("music-uid")},
        {"the shared receiver", sharedReceiverNodeUIDFor(kMusic),
            "WLGraph:SharedReceiver:Music-Radio" + P() + uidHash("music-uid")},
        {"the shared receiver's address", sharedReceiverAddressFor(kMusic),
            "graph://WLGraph:Shared:Music-Radio" + P() + uidHash("music-uid") + "/WLGraph:SharedReceiver:Music-Radio" +
                P() + uidHash("music-uid")},
        {"the holder graph", holderGraphUIDFor(kSpeakers), "WLGraph:Holder:Speakers" + P() + uidHash(kSpeakers.reference)},
        {"a holder graph of a device without a reference", holderGraphUIDFor(noReference),
            "WLGraph:Holder:USB-Line" + P() + uidHash("")},
        {"a node of a per-device graph", nodeIDWithDevice(kMusic, kSpeakers, "source", ""),
            "WLNode:source:Music-Radio:Speakers::" +
                uidHash("|" + uidHash("Music/Radio" + std::string("music-uid") + kSpeakers.reference))},
        {"the same node in a shared graph", nodeIDWithDevice(kMusic, kSpeakers, "source", "shared"),
            "WLNode:source:Music-Radio:Speakers::" +
                uidHash("shared|" + uidHash("Music/Radio" + std::string("music-uid") + kSpeakers.reference))},
        {"a node's local name and names sanitised, the hash over the stored name",
            nodeIDWithDevice(blank, noReference, " a/b ", "x"),
            "WLNode:a-b:_:USB-Line::" + uidHash("x|" + uidHash(" \nblank-uid"))},
        {"a device-scoped local name", deviceScopedNodeLocalID("player", {" My/Speaker ", "ref"}),
            "player-My-Speaker-" + uidHash("ref")},
        {"a device-scoped local name without a reference", deviceScopedNodeLocalID("groupActivity", noReference),
            "groupActivity-USB-Line-" + uidHash("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.identifier, c.expected);
    }
    // Each pair shares its readable part, so these fail if uidHash gives one value for different
    // input, which the table above would accept.
    EXPECT_NE(graphUIDFor(kSpeakers, kMusic), graphUIDFor(otherSpeakers, kMusic));
    EXPECT_NE(nodeIDWithDevice(kMusic, kSpeakers, "source", ""), nodeIDWithDevice(kMusic, kSpeakers, "source", "shared"));
    EXPECT_NE(nodeIDWithDevice(kMusic, kSpeakers, "source", ""), nodeIDWithDevice(kMusic, otherSpeakers, "source", ""));
}

TEST(GraphIdentifiers, GraphIdentifierEndsInTheProcessAndThirtyTwoHexDigits)
{
    // Fixes the length and lower-case form of the hash, since the table takes both from uidHash
    // itself.
    const std::regex form("WLGraph:Music-Radio:Speakers::" + std::to_string(getpid()) + "::[0-9a-f]{32}");
    EXPECT_TRUE(std::regex_match(graphUIDFor(kSpeakers, kMusic), form)) << graphUIDFor(kSpeakers, kMusic);
    EXPECT_EQ(kWLGraphPrefix, "WLGraph:");
    EXPECT_EQ(sharedReceiverNodeUIDFor(kMusic).rfind(kWLGraphPrefix, 0), 0U);
}
