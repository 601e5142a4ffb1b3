// FarunitScannerRecords: the registry walk, the name split and the archive of the scanner executable.
#include "FarunitScannerRecords.h"

#include "VLAUComponentUID.h"

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/ComponentRegistrar.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/KeyedArchiver.h"

#include <cerrno>

#include <unistd.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The view is narrowed at both ends before the single copy is made. Spaces inside the text stay,
// and a text of blanks alone gives an empty string.
std::string trimmedOfSpaces(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

// "Acme: Synth: Lead" splits into "Acme", " Synth" and " Lead", which gives the vendor "Acme" and
// the name "Lead"; the middle piece is dropped. "Lead" alone is one piece and keeps the default
// vendor. "Acme:" gives an empty name, because the default name stands only for a missing full
// name.
std::pair<std::string, std::string> FarunitScannerSplitName(const std::optional<std::string>& fullName)
{
    std::string vendor = "Unknown Vendor";
    std::string name = "Unknown Unit";
    if (!fullName)
        return {vendor, name};
    std::vector<std::string_view> pieces;
    std::string_view rest = *fullName;
    while (true) {
        size_t colon = rest.find(':');
        // With no colon left, npos as the length takes the whole remainder. So there is at least
        // one piece, even for an empty text, and back() below is valid.
        pieces.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (pieces.size() >= 2)
        vendor = trimmedOfSpaces(pieces.front());
    name = trimmedOfSpaces(pieces.back());
    return {vendor, name};
}

bool FarunitScannerWantsRegistrarKill(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        if (argument == kFarunitScannerKillRegistrarArgument)
            return true;
    return false;
}

Value FarunitScannerRecords()
{
    Array records;
    AudioComponentDescription everything {};
    for (AudioComponent component = AudioComponentFindNext(nullptr, &everything); component;
         component = AudioComponentFindNext(component, &everything)) {
        AudioComponentDescription description;
        if (AudioComponentGetDescription(component, &description) != noErr)
            continue;
        // Declared inside the loop, so that a component whose name cannot be read does not inherit
        // the name of the one before it.
        std::optional<std::string> fullName;
        platform::coreaudio::ObjectReference reference = nullptr;
        if (AudioComponentCopyName(component, &reference) == noErr) {
            // The Copy call hands its reference over to the caller, and adopting it here takes
            // charge of the release.
            if (auto value = platform::coreaudio::adoptObjectReference(&reference); value && value->string())
                fullName = *value->string();
        }
        auto [vendor, name] = FarunitScannerSplitName(fullName);
        records.append(Value(Dictionary {
            {"uid", Value(VLAUUIDFromComponentDescription(description))},
            {"vendor", Value(vendor)},
            {"name", Value(name)},
            {"isV3", Value((description.componentFlags & kAudioComponentFlag_IsV3AudioUnit) != 0)},
        }));
    }
    return Value(std::move(records));
}

platform::Result<platform::foundation::Data> FarunitScannerArchive(const Value& records)
{
    return platform::foundation::KeyedArchiver::archivedData(records);
}

int FarunitScannerMain(const std::vector<std::string>& arguments, int outputFd)
{
    // Must come before the walk, or it could not affect what this run lists.
    if (FarunitScannerWantsRegistrarKill(arguments))
        platform::audiotoolbox::ComponentRegistrar::terminate();
    auto archive = FarunitScannerArchive(FarunitScannerRecords());
    platform::check(archive.ok(), "the scanner's records could not be archived");
    std::span<const uint8_t> bytes = archive.value().bytes();
    size_t written = 0;
    // A pipe may take only part of the bytes: if 65536 of 100000 go out, the next round sends the
    // remaining 34464. An interrupted write is repeated; a zero count or another error ends with
    // status 1, and what was already written stays written.
    while (written < bytes.size()) {
        ssize_t n = ::write(outputFd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        written += size_t(n);
    }
    return 0;
}
