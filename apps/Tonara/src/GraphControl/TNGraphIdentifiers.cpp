/*
 * Builds the uids, addresses and node names of graph control by joining a fixed prefix or role,
 * cleaned names and hashes. The overloads that take live devices and sources copy what is needed
 * into identity structs and call the struct overloads, so both routes give the same text. Cleaned
 * names can coincide, as "A/B" and "A-B" do, so the hashes are taken from the uids and references
 * as stored.
 */
#include "TNGraphIdentifiers.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include "HDXDevice.h"
#include "TNGraphConfigFingerprint.h"
#include "TNModelSource.h"

namespace {

bool isBlankOrLineEnd(UChar32 c)
{
    // Invalid bytes decode to a negative value and stay in the name.
    return c >= 0 && u_isUWhiteSpace(c);
}

// Sums the lengths first so that the text is allocated once. Temporaries in the argument list may
// be passed as views, because they live until the end of the full expression.
std::string joined(std::initializer_list<std::string_view> pieces)
{
    size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    std::string text;
    text.reserve(length);
    for (std::string_view piece : pieces)
        text += piece;
    return text;
}

} // namespace

TNGraphSourceIdentity graphIdentity(const TNModelSource& source)
{
    return {source.name(), source.uid()};
}

TNGraphDeviceIdentity graphIdentity(const HDXDevice& device)
{
    return {device.name(), device.reference().string()};
}

std::string graphIdentifierNamePiece(std::string_view name)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    int32_t start = 0;
    // Moves by whole code points, so a multi-byte blank such as U+00A0 is trimmed entirely and
    // never cut in half.
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isBlankOrLineEnd(c))
            break;
        start = next;
    }
    int32_t end = length;
    // Going backwards stops at start; a name made of blanks alone was used up by the first loop,
    // so this one does not run.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!isBlankOrLineEnd(c))
            break;
        end = previous;
    }
    if (end == start)
        return "_";
    std::string piece(name.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    // Replacing single bytes is sound in UTF-8, where '/' never occurs inside a multi-byte
    // character. The receiver address uses "/" between graph and node, so a name must not bring
    // its own.
    for (char& c : piece) {
        if (c == '/')
            c = '-';
    }
    return piece;
}

const std::string& graphIdentifierProcessPiece()
{
    static const std::string piece = "::" + std::to_string(getpid()) + "::";
    return piece;
}

std::string graphUIDFor(const TNGraphDeviceIdentity& device, const TNGraphSourceIdentity& source)
{
    // Source "A/B" on device "Desk" in process 42 gives "WLGraph:A-B:Desk::42::" and then the
    // hash. The visible part puts the source first, the hashed text the device reference.
    return joined({kWLGraphPrefix, graphIdentifierNamePiece(source.name), ":", graphIdentifierNamePiece(device.name),
        graphIdentifierProcessPiece(), uidHash(joined({device.reference, ":", source.uid}))});
}

std::string graphUIDFor(const HDXDevice& device, const TNModelSource& source)
{
    return graphUIDFor(graphIdentity(device), graphIdentity(source));
}

std::string graphUIDFor(const HDXDevice& device)
{
    return graphUIDFor(device, *TNModelSource::output());
}

std::string sharedGraphUIDFor(const TNGraphSourceIdentity& source)
{
    return joined({kWLGraphPrefix, "Shared:", graphIdentifierNamePiece(source.name), graphIdentifierProcessPiece(),
        uidHash(source.uid)});
}

std::string sharedGraphUIDFor(const TNModelSource& source)
{
    return sharedGraphUIDFor(graphIdentity(source));
}

std::string sharedReceiverNodeUIDFor(const TNGraphSourceIdentity& source)
{
    // The hash is the one in the shared graph's uid; the role word alone tells node and graph
    // apart.
    return joined({kWLGraphPrefix, "SharedReceiver:", graphIdentifierNamePiece(source.name),
        graphIdentifierProcessPiece(), uidHash(source.uid)});
}

std::string sharedReceiverNodeUIDFor(const TNModelSource& source)
{
    return sharedReceiverNodeUIDFor(graphIdentity(source));
}

std::string sharedReceiverAddressFor(const TNGraphSourceIdentity& source)
{
    return joined({"graph://", sharedGraphUIDFor(source), "/", sharedReceiverNodeUIDFor(source)});
}

std::string sharedReceiverAddressFor(const TNModelSource& source)
{
    return sharedReceiverAddressFor(graphIdentity(source));
}

std::string holderGraphUIDFor(const TNGraphDeviceIdentity& device)
{
    return joined({kWLGraphPrefix, "Holder:", graphIdentifierNamePiece(device.name), graphIdentifierProcessPiece(),
        uidHash(device.reference)});
}

std::string holderGraphUIDFor(const HDXDevice& device)
{
    return holderGraphUIDFor(graphIdentity(device));
}

std::string nodeIDWithDevice(const TNGraphSourceIdentity& source, const TNGraphDeviceIdentity& device,
    std::string_view localName, std::string_view extraHash)
{
    // Two hashes are nested: the inner one stands for source and device, the outer one adds
    // extraHash, so the same node gets different ids for "shared" and for an empty text. Unlike
    // the graph uids, this text has no process piece.
    const std::string inner = uidHash(joined({source.name, source.uid, device.reference}));
    return joined({kWLNodePrefix, graphIdentifierNamePiece(localName), ":", graphIdentifierNamePiece(source.name), ":",
        graphIdentifierNamePiece(device.name), "::", uidHash(joined({extraHash, "|", inner}))});
}

std::string nodeIDWithDevice(const TNModelSource& source, const HDXDevice& device, std::string_view localName,
    std::string_view extraHash)
{
    return nodeIDWithDevice(graphIdentity(source), graphIdentity(device), localName, extraHash);
}

std::string deviceScopedNodeLocalID(std::string_view role, const TNGraphDeviceIdentity& device)
{
    return joined({role, "-", graphIdentifierNamePiece(device.name), "-", uidHash(device.reference)});
}

std::string deviceScopedNodeLocalID(std::string_view role, const HDXDevice& device)
{
    return deviceScopedNodeLocalID(role, graphIdentity(device));
}
