// hdxtool: encodes and decodes store archives, lists the audio devices and demonstrates the HDX core helpers.
#include "HDXDeviceManager.h"
#include "HdxtoolCommandLine.h"
#include "HdxtoolMeter.h"
#include "HDXWorldApplications.h"
#include "HDXSignatureCoder.h"
#include "HDXStoreArchiver.h"
#include "NSData+HDX.h"
#include "NSObject+HDXKeyPath.h"
#include "NSString+HDX.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Value.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef TONARA_VERSION
// Stands in when the build passes no version, so `--version` then prints "hdxtool unknown".
#define TONARA_VERSION "unknown"
#endif

using namespace platform::foundation;

namespace {

// Exit status for a command line the parser rejects. Work that was understood but failed gives 1,
// so a script can tell the two apart.
constexpr int kUsageError = 2;

// Reads to the end of the stream byte for byte: unlike formatted extraction, stream buffer
// iterators skip no whitespace and keep NUL bytes, which a binary archive needs. Empty input gives
// an empty string.
std::string readAll(std::istream& input)
{
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// Hands back the status so that a command can report and leave in one statement, `return
// fail(...)`. Messages go to standard error, so they never mix with JSON or archive bytes on
// standard output.
int fail(std::string_view message)
{
    std::cerr << "hdxtool: " << message << "\n";
    return 1;
}

int usageError(std::string_view message)
{
    std::cerr << "hdxtool: " << message << "; try --help\n";
    return kUsageError;
}

// The first integer above INT64_MAX in `value`: the store archive has no
// unsigned 64-bit number, so such a value would come back negative.
std::optional<uint64_t> firstUnsigned(const Value& value)
{
    // The number's kind decides here, not a comparison: 9223372036854775807 passes and
    // 9223372036854775808 is found.
    if (const Number* number = value.number(); number && number->isUnsigned())
        return number->uint64Value();
    // Depth first, ending at the first hit: for {"a": [1, {"b": 18446744073709551615}]} the search
    // enters the dictionary, then the array, passes over 1, enters the inner dictionary and
    // returns b's value up through every level.
    if (const Array* array = value.array()) {
        for (const Value& element : *array) {
            if (auto found = firstUnsigned(element))
                return found;
        }
    }
    if (const Dictionary* dictionary = value.dictionary()) {
        for (const Dictionary::Entry& entry : *dictionary) {
            if (auto found = firstUnsigned(entry.value))
                return found;
        }
    }
    return std::nullopt;
}

int encode()
{
    auto value = JSON::read(readAll(std::cin));
    if (!value)
        return fail("input is not JSON: " + value.error().message);
    // Has to come before archiving, since the archive would take the number and change its sign.
    // Nothing has been printed yet, so a refusal leaves standard output empty.
    if (auto tooLarge = firstUnsigned(*value))
        return fail("the integer " + std::to_string(*tooLarge) + " is above 9223372036854775807, the largest a store archive holds");
    auto archive = HDXStoreArchiver::archivedDataWithObject(*value);
    if (!archive)
        return fail(archive.error().message);
    // Written with an explicit size because the bytes may include NUL, and with no newline after
    // them, so the output can be piped unchanged into `archive decode`.
    std::cout.write(reinterpret_cast<const char*>(archive->begin()), static_cast<std::streamsize>(archive->size()));
    return 0;
}

int decode(bool canonicalDescription)
{
    const std::string input = readAll(std::cin);
    // Nothing at all is more likely a forgotten redirection than a damaged archive.
    if (input.empty())
        return fail("no input: archive decode reads a store archive on standard input");
    // The span only views `input`, which therefore has to stay alive and unmodified during the
    // call.
    auto value = HDXStoreArchiver::unarchiveObject(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    if (!value)
        return fail(value.error().message);
    if (canonicalDescription) {
        std::cout << hdx_keyPathDescription(*value) << "\n";
        return 0;
    }
    // Sorted keys make the text independent of the dictionary's own order. A value the JSON writer
    // turns down is printed as its description instead, and the status is still 0.
    if (auto json = JSON::write(*value, JSONWriteOptions::SortedKeys))
        std::cout << *json << "\n";
    else
        std::cout << value->description() << "\n";
    return 0;
}

// One line per device, in identifier order: name, UID, the channels of each
// side and the default roles, as the device manager sees them.
int devices()
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    struct Line {
        std::string name;
        std::string uid;
        std::string sides;
        std::vector<std::string> roles;
    };
    // Each HDXDevice covers one side, so a device with both input and output arrives as two
    // objects with one deviceID. The map joins them into one Line and also gives the identifier
    // order.
    std::map<AudioObjectID, Line> lines;
    auto input = manager->defaultInputDevice();
    auto output = manager->defaultOutputDevice();
    auto effects = manager->soundEffectsDevice();
    const HDXDeviceSet connected = manager->connectedDevices();
    // A copy that can be sorted. The order among devices of the same side does not matter here,
    // because the map orders the lines; the sort only fixes which side is appended first.
    std::vector<std::shared_ptr<HDXDevice>> sorted(connected.begin(), connected.end());
    // Input before output within a device.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->isInput() > b->isInput(); });
    for (const auto& device : sorted) {
        Line& line = lines[device->deviceID()];
        line.name = device->displayName();
        line.uid = device->deviceUID().value_or("");
        // Appends one side per pass: a headset with both would read "input 1 ch", then "input 1
        // ch, output 2 ch".
        line.sides += (line.sides.empty() ? "" : ", ") + std::string(device->isInput() ? "input " : "output ")
            + std::to_string(device->channelCount()) + " ch";
        // Compares the device objects, not the identifiers, which both sides share. One object can
        // hold several roles: a sole output device is listed as "default output, sound effects".
        if (device == input)
            line.roles.push_back("default input");
        if (device == output)
            line.roles.push_back("default output");
        if (device == effects)
            line.roles.push_back("sound effects");
    }
    std::cout << "devices: " << lines.size() << "\n";
    for (const auto& [deviceID, line] : lines) {
        std::cout << "  " << line.name << " [" << line.uid << "]: " << line.sides;
        for (size_t index = 0; index < line.roles.size(); ++index)
            std::cout << (index == 0 ? "; " : ", ") << line.roles[index];
        std::cout << "\n";
    }
    HDXDeviceManager::resetSharedDeviceManager();
    return 0;
}

int demo()
{
    // Mixes text, integers, a double, a boolean, raw data and nested array, set and dictionary, so
    // the round trip below tests each of these kinds.
    const Dictionary sample{
        {"name", "Desk Speakers"},
        {"uid", "com.velmora.demo:output:1"},
        {"channels", Array{int32_t(1), int32_t(2)}},
        {"volume", 0.75},
        {"muted", false},
        {"format", Dictionary{{"rate", 48000.0}, {"bits", int32_t(32)}}},
        {"tags", Set{"music", "default"}},
        {"icon", Data{0x89, 'P', 'N', 'G'}},
    };
    auto archive = HDXStoreArchiver::archivedDataWithObject(Value(sample));
    if (!archive)
        return fail(archive.error().message);
    // Everything printed as decoded, and the signature, comes from this copy rather than from
    // `sample`, so the output shows what the archive really carried.
    auto decoded = hdx_unarchiveDictionary(archive->bytes());
    if (!decoded)
        return fail(decoded.error().message);

    std::cout << "store archive (" << archive->size() << " bytes): " << initWithHexBytes(archive->bytes()) << "\n";
    std::cout << "decoded:\n" << hdx_keyPathDescription(Value(*decoded)) << "\n";
    std::cout << "round trip: " << (*decoded == sample ? "identical" : "DIFFERENT") << "\n";
    std::cout << "signature: " << HDXSignatureCoder::signatureForDictionary(*decoded) << "\n";
    std::cout << "archive digest: " << hdx_sha256Signature(*archive) << "\n";
    std::cout << "channels: " << initWithStartingChannelNumber(1, 2) << ", scope "
              << initWithFourCharCode(0x6F757470) << "\n";
    // Tested after printing, so a mismatch can be seen in the output; the device list is then left
    // out.
    if (*decoded != sample)
        return 1;
    return devices();
}

int run(const std::vector<std::string_view>& arguments)
{
    using Kind = HdxtoolCommand::Kind;
    auto command = parseHdxtoolCommandLine(arguments);
    if (!command)
        return usageError(command.error().message);
    switch (command->kind) {
    case Kind::Help:
        std::cout << kHdxtoolUsage;
        return 0;
    case Kind::Version:
        std::cout << "hdxtool " << TONARA_VERSION << "\n";
        return 0;
    case Kind::ArchiveEncode:
        return encode();
    case Kind::ArchiveDecode:
        return decode(command->description);
    // Help, version and the archive commands return above without starting the audio back end, so
    // they work even when the world file is broken.
    case Kind::Devices:
    case Kind::Demo:
        // A world that can't be loaded, or a server that can't be reached, is the user's to mend, not an empty list.
        if (auto system = platform::coreaudio::HALBackend::start(); !system)
            return fail(system.error().message);
        HDXInstallWorldApplications();
        return command->kind == Kind::Devices ? devices() : demo();
    case Kind::Meter:
        return hdxtoolMeter(*command);
    }
    // Each case above returns, so only a kind without a case gets here.
    return 1;
}

// Output that never arrived (a full disk, a closed pipe) is a failure, not a result.
int flushStandardOutput(int status)
{
    // The C++ stream goes first, since its characters may still have to pass through stdio's
    // buffer, which fflush then empties. The error flags are tested as well because an earlier
    // write may have failed and left this last flush nothing to do.
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good())
        return status;
    // Saved before anything is written to standard error, which could change errno. Zero means no
    // reason is known, and the message ends without one.
    const int error = errno;
    std::cerr << "hdxtool: cannot write to standard output" << (error ? std::string(": ") + std::strerror(error) : "") << "\n";
    // A command that failed already keeps its own status, so a usage error stays 2; only success
    // turns into 1.
    return status == 0 ? 1 : status;
}

} // namespace

int main(int argc, char** argv)
{
    // Skips the program name. The views point into argv, which outlives the run. The flush wraps
    // run() so that it checks the output of every command.
    return flushStandardOutput(run(std::vector<std::string_view>(argv + 1, argv + argc)));
}
