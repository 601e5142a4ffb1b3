// AudioWorldReader: the world file's JSON, checked key by key into an AudioWorldDescription.
#include "platform/CoreAudio/AudioWorldReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

namespace platform::coreaudio {

namespace {

using json = nlohmann::json;

// Turns JSON text into an AudioWorldDescription, or into an Error whose code tells the stage that
// failed: 1 too large, 2 nested too deep, 3 not JSON, 4 wrong content, 5 unreadable file. The text
// passes the size and nesting checks before it is parsed; world() then walks the tree through Node
// wrappers that know their path. A failed check in that walk throws ReadError, which read()
// catches and converts. readFile puts the file's path before the message, while readDevice and
// readTap wrap one entry in a small world so that the same rules apply.
struct ReadError {
    std::string message;
};

// Walks one JSON value, remembering its path for error messages.
class Node {
public:
    // Holds a reference and not a copy, so the JSON value has to outlive the node and every node
    // made from it.
    Node(const json& value, std::string path) : m_value(value), m_path(std::move(path)) { }

    const json& value() const { return m_value; }
    const std::string& path() const { return m_path; }

    // Marked noreturn, which lets functions that return a value, such as channelLabel and signal,
    // end with it.
    [[noreturn]] void fail(const std::string& what) const { throw ReadError {m_path + ": " + what}; }

    // An object whose keys all belong to `allowed`.
    void expectObject(std::initializer_list<const char*> allowed) const
    {
        if (!m_value.is_object())
            fail("expected an object");
        // An unknown key is an error, so a misspelt optional key is reported instead of silently
        // leaving the default in place.
        for (const auto& [key, element] : m_value.items()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || key == name;
            if (!known)
                fail("unknown key \"" + key + "\"");
        }
    }
    // False for a value that is not an object, so it may be asked before expectObject. A key whose
    // value is null counts as present and then fails its type check.
    bool has(const char* key) const { return m_value.contains(key); }
    // Call has() first for an optional key: at() throws the JSON library's own exception for a
    // missing one, and read() catches only ReadError around the walk.
    Node operator[](const char* key) const { return Node(m_value.at(key), m_path + "." + key); }

    // The count is checked before any child is made. Each child's path gains its index, as in
    // "world.devices[2]".
    std::vector<Node> array(size_t maxCount) const
    {
        if (!m_value.is_array())
            fail("expected an array");
        if (m_value.size() > maxCount)
            fail("more than " + std::to_string(maxCount) + " entries");
        std::vector<Node> nodes;
        for (size_t index = 0; index < m_value.size(); ++index)
            nodes.emplace_back(m_value[index], m_path + "[" + std::to_string(index) + "]");
        return nodes;
    }

    // The limit counts bytes, so a character that takes two bytes in UTF-8 counts twice.
    std::string string(size_t maxLength = 1024) const
    {
        if (!m_value.is_string())
            fail("expected a string");
        // Taken by reference, so an overlong string is refused before it is copied.
        const std::string& text = m_value.get_ref<const std::string&>();
        if (text.size() > maxLength)
            fail("longer than " + std::to_string(maxLength) + " bytes");
        return text;
    }
    bool boolean() const
    {
        if (!m_value.is_boolean())
            fail("expected true or false");
        return m_value.get<bool>();
    }
    // Accepts integers as well as fractions; both bounds are inclusive.
    double number(double minimum, double maximum) const
    {
        if (!m_value.is_number())
            fail("expected a number");
        double number = m_value.get<double>();
        // NaN compares false with both bounds, so isfinite is the part of this test that would
        // stop it.
        if (!std::isfinite(number) || number < minimum || number > maximum)
            fail("expected a number from " + format(minimum) + " to " + format(maximum));
        return number;
    }
    // A literal with a fraction part is refused even when it is whole: 2 passes, 2.0 does not.
    int64_t integer(int64_t minimum, int64_t maximum) const
    {
        if (!m_value.is_number_integer())
            fail("expected an integer");
        int64_t number;
        // The parser keeps non-negative literals as unsigned 64-bit numbers. One above the signed
        // maximum, such as 9223372036854775808, would turn negative in the cast below, so it is
        // refused while still unsigned.
        if (m_value.is_number_unsigned()) {
            uint64_t unsignedNumber = m_value.get<uint64_t>();
            if (unsignedNumber > uint64_t(std::numeric_limits<int64_t>::max()))
                fail("expected an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum));
            number = int64_t(unsignedNumber);
        } else {
            number = m_value.get<int64_t>();
        }
        if (number < minimum || number > maximum)
            fail("expected an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum));
        return number;
    }
    // The largest UInt32 fits in int64_t, so the range check is exact and the cast loses nothing.
    UInt32 uint32() const { return UInt32(integer(0, std::numeric_limits<UInt32>::max())); }

    // Four printable characters, packed big-endian.
    UInt32 fourCharCode() const
    {
        // string(4) refuses longer text, which leaves the size test to catch shorter text. Padding
        // counts: "pft " needs its trailing space.
        std::string text = string(4);
        if (text.size() != 4)
            fail("expected four characters");
        for (char c : text) {
            // Bytes above 0x7F fail either way: where char is signed they are negative and below
            // 0x20, where it is unsigned they are above 0x7E.
            if (c < 0x20 || c > 0x7E)
                fail("expected four printable characters");
        }
        // kFourCC is used elsewhere with four-letter literals, which are arrays of five with the
        // ending zero, so the same shape is built here.
        const char code[5] = {text[0], text[1], text[2], text[3], 0};
        return kFourCC(code);
    }

private:
    // The shortest exact text, so a bound reads as written ("2000000", not "2e+06").
    static std::string format(double value)
    {
        // Plain digits do not always fit: 3.4e38 written out takes 39 of them. to_chars then
        // reports an error and the text is written again from the start in the shorter form.
        char text[32];
        auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        if (error != std::errc())
            end = std::to_chars(text, text + sizeof text, value).ptr;
        return std::string(text, end);
    }

    const json& m_value;
    std::string m_path;
};

// Takes the digits apart from the node, because a registry string has its "hex:" prefix cut off
// first; the node serves to place the error.
std::vector<uint8_t> hexBytes(const Node& node, const std::string& text)
{
    // Two digits make one byte, so an odd count cannot be read. Empty text passes and gives no
    // bytes.
    if (text.size() % 2 || text.size() / 2 > AudioWorldReader::kMaxRawBytes)
        node.fail("expected an even number of hexadecimal digits, at most " + std::to_string(2 * AudioWorldReader::kMaxRawBytes));
    std::vector<uint8_t> bytes;
    // Accepts both letter cases. The final fail does not return, so each path through the lambda
    // gives a value from 0 to 15 or throws.
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        node.fail("expected hexadecimal digits");
    };
    // The first digit of a pair is the high half: "1f" gives 1 << 4 | 15, which is 31.
    for (size_t index = 0; index < text.size(); index += 2)
        bytes.push_back(uint8_t(digit(text[index]) << 4 | digit(text[index + 1])));
    return bytes;
}

// Any four printable characters pass; they are not compared with the scopes the HAL knows.
UInt32 scopeCode(const Node& node)
{
    return node.fourCharCode();
}

// Gives the status a refused write answers: true means the general illegal operation error, false
// means the write is accepted (0), and a string of four characters is used as the status itself.
OSStatus refusal(const Node& node)
{
    if (node.value().is_boolean())
        return node.boolean() ? kAudioHardwareIllegalOperationError : 0;
    return OSStatus(node.fourCharCode());
}

// Both ends must lie within the given limits. Equal ends are allowed, so [48000, 48000] is a range
// of one value.
AudioValueRange range(const Node& node, double minimum, double maximum)
{
    // array(2) refuses longer lists, so the test after it catches shorter ones.
    std::vector<Node> bounds = node.array(2);
    if (bounds.size() != 2)
        node.fail("expected [minimum, maximum]");
    AudioValueRange range {bounds[0].number(minimum, maximum), bounds[1].number(minimum, maximum)};
    if (range.mMinimum > range.mMaximum)
        node.fail("the minimum is above the maximum");
    return range;
}

// Builds a packed linear PCM format of one frame per packet. Two channels of "int24" give 3 bytes
// per sample and 6 per frame when interleaved, or 3 per frame when not.
AudioStreamBasicDescription streamFormat(const Node& node, Float64 sampleRate, UInt32 channels)
{
    std::string kind = node.has("format") ? node["format"].string(16) : "float32";
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = channels;
    if (kind == "float32") {
        format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
        format.mBitsPerChannel = 32;
    } else if (kind == "int16" || kind == "int24" || kind == "int32") {
        format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        format.mBitsPerChannel = kind == "int16" ? 16 : kind == "int24" ? 24 : 32;
    } else {
        // The "format" key is sure to exist here, because its absence means "float32", which the
        // first branch takes.
        node["format"].fail("expected \"float32\", \"int16\", \"int24\" or \"int32\"");
    }
    if (node.has("bigEndian") && node["bigEndian"].boolean())
        format.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    if (node.has("nonMixable") && node["nonMixable"].boolean())
        format.mFormatFlags |= kAudioFormatFlagIsNonMixable;
    const bool nonInterleaved = node.has("nonInterleaved") && node["nonInterleaved"].boolean();
    if (nonInterleaved)
        format.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    const UInt32 sampleBytes = format.mBitsPerChannel / 8;
    // Non-interleaved channels lie in separate buffers, so a frame's size then covers one channel.
    format.mBytesPerFrame = nonInterleaved ? sampleBytes : sampleBytes * channels;
    // Equal to the frame size because a packet holds one frame; the two have to change together.
    format.mBytesPerPacket = format.mBytesPerFrame;
    return format;
}

// A label is given by number or by name. Numbers are not compared with the table, so labels
// without a name here can still be written; names are case-sensitive.
AudioChannelLabel channelLabel(const Node& node)
{
    // Tests for any number, so a fraction such as 1.5 is answered with "expected an integer" and
    // not with a complaint about a string.
    if (node.value().is_number())
        return node.uint32();
    static const std::pair<const char*, AudioChannelLabel> names[] = {
        {"L", 1}, {"R", 2}, {"C", 3}, {"LFE", 4}, {"Ls", 5}, {"Rs", 6}, {"Lc", 7}, {"Rc", 8}, {"Cs", 9},
        {"Rls", 33}, {"Rrs", 34}, {"Lw", 35}, {"Rw", 36}, {"LFE2", 37}, {"Vhl", 13}, {"Vhc", 14}, {"Vhr", 15},
        {"Mono", 42}, {"Unused", 0}, {"Unknown", 0xFFFFFFFFu},
    };
    std::string name = node.string(16);
    for (const auto& [text, label] : names) {
        if (name == text)
            return label;
    }
    node.fail("unknown channel label \"" + name + "\"");
}

// Reads the input or output half of a device. The device's rate is a parameter because a stream in
// the file has no rate of its own.
DeviceSideDescription side(const Node& node, Float64 sampleRate)
{
    node.expectObject({"streams", "latency", "safetyOffset", "layout", "preferredStereo", "volume", "volumeDecibelRange", "mute", "pan",
        "sources", "source", "channelNames", "canBeDefault"});
    DeviceSideDescription side;
    if (node.has("streams")) {
        for (const Node& stream : node["streams"].array(AudioWorldReader::kMaxStreams)) {
            stream.expectObject({"channels", "format", "bigEndian", "nonInterleaved", "nonMixable", "terminal", "latency", "active"});
            StreamDescription description;
            // A stream without "channels" is stereo, and 0 channels is accepted.
            UInt32 channels = stream.has("channels") ? UInt32(stream["channels"].integer(0, AudioWorldReader::kMaxChannels)) : 2;
            description.format = streamFormat(stream, sampleRate, channels);
            if (stream.has("terminal"))
                description.terminalType = stream["terminal"].uint32();
            if (stream.has("latency"))
                description.latency = stream["latency"].uint32();
            if (stream.has("active"))
                description.active = stream["active"].boolean();
            side.streams.push_back(std::move(description));
        }
    }
    // The limit on each stream does not bound their sum: two streams, each at the maximum, would
    // double it.
    if (side.channelCount() > AudioWorldReader::kMaxChannels)
        node.fail("more than " + std::to_string(AudioWorldReader::kMaxChannels) + " channels");
    if (node.has("latency"))
        side.latency = node["latency"].uint32();
    if (node.has("safetyOffset"))
        side.safetyOffset = node["safetyOffset"].uint32();
    if (node.has("layout")) {
        std::vector<AudioChannelLabel> labels;
        for (const Node& label : node["layout"].array(AudioWorldReader::kMaxChannels))
            labels.push_back(channelLabel(label));
        // Assigned whenever the key is present, so an empty array gives an empty layout, which
        // differs from having none.
        side.layout = std::move(labels);
    }
    if (node.has("preferredStereo")) {
        std::vector<UInt32> pair;
        for (const Node& channel : node["preferredStereo"].array(AudioWorldReader::kMaxChannels))
            pair.push_back(channel.uint32());
        side.preferredStereo = std::move(pair);
    }
    // Comes in two forms: a plain number sets element 0, the main one, and an object sets elements
    // by number, so {"1": 0.5, "2": 0.5} sets two channels and gives the main element no control.
    if (node.has("volume")) {
        Node volume = node["volume"];
        if (volume.value().is_number()) {
            side.volumes[0] = Float32(volume.number(0, 1));
        } else if (volume.value().is_object()) {
            // One more than the channel limit, since element 0 comes on top of the channels.
            if (volume.value().size() > AudioWorldReader::kMaxChannels + 1)
                volume.fail("too many elements");
            for (const auto& [key, scalar] : volume.value().items()) {
                Node element(scalar, volume.path() + "." + key);
                char* end = nullptr;
                // strtoul stops at the first character that is not a digit, and *end then refuses
                // a key such as "1a". It would also accept a leading space or sign, which is why
                // the first character is tested, and the limit of three characters keeps the value
                // far from overflow.
                unsigned long number = std::strtoul(key.c_str(), &end, 10);
                if (key.empty() || key[0] < '0' || key[0] > '9' || *end || key.size() > 3 || number > AudioWorldReader::kMaxChannels)
                    element.fail("expected an element number from 0 to " + std::to_string(AudioWorldReader::kMaxChannels));
                side.volumes[UInt32(number)] = Float32(element.number(0, 1));
            }
        } else {
            volume.fail("expected a scalar or an object of element to scalar");
        }
    }
    if (node.has("volumeDecibelRange"))
        side.volumeDecibelRange = range(node["volumeDecibelRange"], -1000, 1000);
    if (node.has("mute"))
        side.mute = node["mute"].boolean();
    if (node.has("pan"))
        side.pan = Float32(node["pan"].number(0, 1));
    if (node.has("sources")) {
        // Source ids have to be unique within one side; input and output each have their own set,
        // as each side is read by its own call.
        std::set<UInt32> ids;
        for (const Node& source : node["sources"].array(AudioWorldReader::kMaxEntries)) {
            source.expectObject({"id", "name"});
            if (!source.has("id"))
                source.fail("missing \"id\"");
            DataSourceDescription description {source["id"].uint32(), source.has("name") ? source["name"].string() : ""};
            if (!ids.insert(description.id).second)
                source.fail("repeats the source id " + std::to_string(description.id));
            side.sources.push_back(std::move(description));
        }
    }
    // Read after "sources", because the id has to match one of them. A "source" without any
    // "sources" therefore fails.
    if (node.has("source")) {
        side.source = node["source"].uint32();
        bool known = false;
        for (const DataSourceDescription& source : side.sources)
            known = known || source.id == *side.source;
        if (!known)
            node["source"].fail("names no source of this side");
    }
    // Names are taken in channel order, and their number is not compared with the channel count.
    if (node.has("channelNames")) {
        for (const Node& name : node["channelNames"].array(AudioWorldReader::kMaxChannels))
            side.channelNames.push_back(name.string());
    }
    if (node.has("canBeDefault"))
        side.canBeDefault = node["canBeDefault"].boolean();
    return side;
}

// Reads a property given as it lies in the HAL. "selector" is required, and the value must come in
// exactly one of five forms: JSON kept as an object, hexadecimal bytes, or one of three number
// types stored as bytes.
RawPropertyDescription rawProperty(const Node& node)
{
    node.expectObject({"selector", "scope", "element", "value", "hex", "uint32", "float32", "float64", "settable"});
    if (!node.has("selector"))
        node.fail("missing \"selector\"");
    RawPropertyDescription raw;
    raw.address.mSelector = node["selector"].fourCharCode();
    // Without "scope" and "element" the property belongs to the global scope and the main element,
    // 0.
    raw.address.mScope = node.has("scope") ? scopeCode(node["scope"]) : kAudioObjectPropertyScopeGlobal;
    raw.address.mElement = node.has("element") ? node["element"].uint32() : 0;
    int forms = 0;
    if (node.has("value")) {
        // Copied as it stands, whatever its JSON type.
        raw.object = node["value"].value();
        ++forms;
    }
    if (node.has("hex")) {
        // The string limit is twice the byte limit because each byte takes two digits.
        raw.bytes = hexBytes(node["hex"], node["hex"].string(2 * AudioWorldReader::kMaxRawBytes));
        ++forms;
    }
    // Copies a value's memory, so the bytes have the machine's own order and their count follows
    // the argument's type: 4 for UInt32 and Float32, 8 for double.
    auto bytesOf = [](const auto& value) {
        const auto* begin = reinterpret_cast<const uint8_t*>(&value);
        return std::vector<uint8_t>(begin, begin + sizeof value);
    };
    if (node.has("uint32")) {
        raw.bytes = bytesOf(node["uint32"].uint32());
        ++forms;
    }
    if (node.has("float32")) {
        // The bounds lie just inside what a Float32 can hold, so the cast cannot overflow. It also
        // settles the size: without it bytesOf would store 8 bytes.
        raw.bytes = bytesOf(Float32(node["float32"].number(-3.4e38, 3.4e38)));
        ++forms;
    }
    if (node.has("float64")) {
        raw.bytes = bytesOf(node["float64"].number(-1.7e308, 1.7e308));
        ++forms;
    }
    // Checked once all forms are read: none gives 0, and "hex" together with "uint32" gives 2, and
    // both are refused.
    if (forms != 1)
        node.fail("expected exactly one of \"value\", \"hex\", \"uint32\", \"float32\", \"float64\"");
    if (node.has("settable"))
        raw.settable = node["settable"].boolean();
    return raw;
}

// Reads one device. "uid" is the one required key; what is left out keeps the default in
// DeviceDescription, apart from the name, which falls back to the UID.
DeviceDescription device(const Node& node)
{
    node.expectObject({"uid", "name", "manufacturer", "modelUID", "modelName", "transport", "hidden", "canBeSoundEffects", "sampleRate",
        "sampleRates", "bufferFrameSize", "bufferFrameSizeRange", "clockDomain", "icon", "configurationApplication", "refuseSampleRate",
        "refuseBufferFrameSize", "input", "output", "aggregate", "properties"});
    DeviceDescription device;
    if (!node.has("uid"))
        node.fail("missing \"uid\"");
    device.uid = node["uid"].string();
    if (device.uid.empty())
        node["uid"].fail("expected a UID that is not empty");
    device.name = node.has("name") ? node["name"].string() : device.uid;
    if (node.has("manufacturer"))
        device.manufacturer = node["manufacturer"].string();
    if (node.has("modelUID"))
        device.modelUID = node["modelUID"].string();
    if (node.has("modelName"))
        device.modelName = node["modelName"].string();
    if (node.has("transport"))
        device.transportType = node["transport"].fourCharCode();
    if (node.has("hidden"))
        device.hidden = node["hidden"].boolean();
    if (node.has("canBeSoundEffects"))
        device.canBeSoundEffects = node["canBeSoundEffects"].boolean();
    // Has to be read before "input" and "output" below, because side() writes this rate into the
    // format of every stream.
    if (node.has("sampleRate"))
        device.sampleRate = node["sampleRate"].number(1, 2000000);
    if (node.has("sampleRates")) {
        for (const Node& rate : node["sampleRates"].array(AudioWorldReader::kMaxEntries)) {
            // An entry is a pair or a single rate: 44100 becomes the range from 44100 to 44100.
            if (rate.value().is_array())
                device.sampleRates.push_back(range(rate, 0, 2000000));
            else {
                double value = rate.number(0, 2000000);
                device.sampleRates.push_back({value, value});
            }
        }
    }
    // 1 << 16 is 65536, so the cast to UInt32 loses nothing.
    if (node.has("bufferFrameSize"))
        device.bufferFrameSize = UInt32(node["bufferFrameSize"].integer(1, 1 << 16));
    if (node.has("bufferFrameSizeRange"))
        device.bufferFrameSizeRange = range(node["bufferFrameSizeRange"], 1, 1 << 16);
    if (node.has("clockDomain"))
        device.clockDomain = node["clockDomain"].uint32();
    if (node.has("icon"))
        device.iconURL = node["icon"].string(4096);
    if (node.has("configurationApplication"))
        device.configurationApplication = node["configurationApplication"].string();
    // These keys set the status that a later write to the property answers; they do not affect the
    // values read here.
    if (node.has("refuseSampleRate"))
        device.sampleRateWriteStatus = refusal(node["refuseSampleRate"]);
    if (node.has("refuseBufferFrameSize"))
        device.bufferFrameSizeWriteStatus = refusal(node["refuseBufferFrameSize"]);
    if (node.has("input"))
        device.input = side(node["input"], device.sampleRate);
    if (node.has("output"))
        device.output = side(node["output"], device.sampleRate);
    // Read after "transport", so the aggregate type set at the end of this block wins over
    // whatever transport the file gave.
    if (node.has("aggregate")) {
        Node aggregate = node["aggregate"];
        aggregate.expectObject({"subDevices", "main", "composition"});
        AggregateDescription description;
        // The UIDs are kept as written; nothing here requires a device of this world to bear them.
        if (aggregate.has("subDevices")) {
            for (const Node& uid : aggregate["subDevices"].array(AudioWorldReader::kMaxDevices))
                description.subDeviceUIDs.push_back(uid.string());
        }
        if (aggregate.has("main"))
            description.mainSubDeviceUID = aggregate["main"].string();
        if (aggregate.has("composition")) {
            if (!aggregate["composition"].value().is_object())
                aggregate["composition"].fail("expected an object");
            // Kept whole, so its keys are not checked beyond its being an object.
            description.composition = aggregate["composition"].value();
        }
        device.aggregate = std::move(description);
        device.transportType = kAudioDeviceTransportTypeAggregate;
    }
    if (node.has("properties")) {
        for (const Node& property : node["properties"].array(256))
            device.properties.push_back(rawProperty(property));
    }
    return device;
}

// Checks the types and the count alone; world() compares the UIDs with the devices it has read.
std::vector<std::string> uids(const Node& node)
{
    std::vector<std::string> list;
    for (const Node& uid : node.array(AudioWorldReader::kMaxDevices))
        list.push_back(uid.string());
    return list;
}

// Reads what a process plays. Each kind has its own set of keys, and a key of another kind is an
// error. The kind "channels" calls this function again for each channel, one level deep at most.
ProcessSignal signal(const Node& node)
{
    node.expectObject({"kind", "frequency", "level", "seed", "file", "channels"});
    if (!node.has("kind"))
        node.fail("missing \"kind\"");
    const std::string kind = node["kind"].string();
    // Fails on a key that the current kind does not list. "level" is not among those it tests, so
    // the kinds that take no level refuse it themselves.
    auto allow = [&](std::initializer_list<const char*> keys) {
        for (const char* key : {"frequency", "seed", "file", "channels"}) {
            // Compares text with strcmp, because equal string literals need not share an address.
            if (node.has(key) && std::find_if(keys.begin(), keys.end(), [&](const char* k) { return std::strcmp(k, key) == 0; }) == keys.end())
                node[key].fail("does not belong to a signal of kind \"" + kind + "\"");
        }
    };
    // Read before the kind is examined, so a level out of range is reported as such even for a
    // kind that takes none. Without the key the level is 0.
    const double level = node.has("level") ? node["level"].number(-200, 24) : 0.0;
    if (kind == "silence") {
        allow({});
        if (node.has("level"))
            node["level"].fail("does not belong to a signal of kind \"silence\"");
        return ProcessSignal::silence();
    }
    if (kind == "tone") {
        allow({"frequency"});
        if (!node.has("frequency"))
            node.fail("missing \"frequency\"");
        return ProcessSignal::tone(node["frequency"].number(0, 1000000), level);
    }
    if (kind == "noise") {
        allow({"seed"});
        // Noise without a seed gets 1, so leaving the key out gives the same seed each time.
        return ProcessSignal::noise(level, node.has("seed") ? node["seed"].uint32() : 1);
    }
    if (kind == "file") {
        allow({"file"});
        if (!node.has("file"))
            node.fail("missing \"file\"");
        // A recording that cannot be used becomes an error at the "file" key, carrying the
        // recording's own message.
        auto recording = ProcessSignal::recording(node["file"].string(4096), level);
        if (!recording.ok())
            node["file"].fail(recording.error().message);
        return recording.value();
    }
    if (kind == "channels") {
        allow({"channels"});
        if (node.has("level"))
            node["level"].fail("does not belong to a signal of kind \"channels\"");
        if (!node.has("channels"))
            node.fail("missing \"channels\"");
        std::vector<ProcessSignal> perChannel;
        for (const Node& channel : node["channels"].array(ProcessSignal::kMaxChannels)) {
            // Tested before the recursive call, which is what keeps the recursion to one level.
            // has() is false for an entry that is not an object, so such an entry goes on to
            // signal(), whose expectObject reports it.
            if (channel.has("kind") && channel["kind"].string() == "channels")
                channel["kind"].fail("a channel plays one signal, not channels of its own");
            perChannel.push_back(signal(channel));
        }
        return ProcessSignal::channels(std::move(perChannel));
    }
    // Reached for any other kind; fail throws, so no return value is needed after it.
    node["kind"].fail("expected \"silence\", \"tone\", \"noise\", \"file\" or \"channels\"");
}

// Reads the lists in a fixed order, whatever their order in the file. Devices come first, because
// processes and defaults refer to them by UID.
AudioWorldDescription world(const Node& root)
{
    root.expectObject({"devices", "clockDevices", "processes", "taps", "registry", "defaults", "bluetooth"});
    AudioWorldDescription world;
    // Collects the UIDs of the devices as they are read. If the world has no "devices", each
    // device named by a process or a default is unknown.
    std::set<std::string> deviceUIDs;
    if (root.has("devices")) {
        for (const Node& node : root["devices"].array(AudioWorldReader::kMaxDevices)) {
            DeviceDescription description = device(node);
            // insert reports false in second when the UID is already there. The "uid" key is sure
            // to exist, as device() requires it.
            if (!deviceUIDs.insert(description.uid).second)
                node["uid"].fail("repeats the UID \"" + description.uid + "\"");
            world.devices.push_back(std::move(description));
        }
    }
    if (root.has("clockDevices")) {
        for (const Node& node : root["clockDevices"].array(AudioWorldReader::kMaxDevices)) {
            node.expectObject({"uid", "name", "sampleRate", "transport", "clockDomain", "latency"});
            if (!node.has("uid"))
                node.fail("missing \"uid\"");
            ClockDeviceDescription clock;
            clock.uid = node["uid"].string();
            clock.name = node.has("name") ? node["name"].string() : clock.uid;
            if (node.has("sampleRate"))
                clock.sampleRate = node["sampleRate"].number(1, 2000000);
            if (node.has("transport"))
                clock.transportType = node["transport"].fourCharCode();
            if (node.has("clockDomain"))
                clock.clockDomain = node["clockDomain"].uint32();
            if (node.has("latency"))
                clock.latency = node["latency"].uint32();
            world.clockDevices.push_back(std::move(clock));
        }
    }
    if (root.has("processes")) {
        for (const Node& node : root["processes"].array(AudioWorldReader::kMaxEntries)) {
            node.expectObject({"pid", "bundleID", "input", "output", "followsDefaultOutput", "runningInput", "runningOutput", "signal"});
            if (!node.has("pid"))
                node.fail("missing \"pid\"");
            ProcessDescription process;
            // Starts at 1, so a pid of 0 or below is refused.
            process.pid = SInt32(node["pid"].integer(1, std::numeric_limits<SInt32>::max()));
            if (node.has("bundleID"))
                process.bundleID = node["bundleID"].string();
            if (node.has("input"))
                process.inputDeviceUIDs = uids(node["input"]);
            if (node.has("output"))
                process.outputDeviceUIDs = uids(node["output"]);
            if (node.has("followsDefaultOutput")) {
                process.followsDefaultOutput = node["followsDefaultOutput"].boolean();
                // The conflict is with the presence of "output", so even an empty list is refused
                // here. A false "followsDefaultOutput" may stand beside an output list.
                if (process.followsDefaultOutput && node.has("output"))
                    node["followsDefaultOutput"].fail("a process that follows the default output names no \"output\"");
            }
            // The list is non-empty only if the "input" key was present, so node["input"] can be
            // used for the error.
            for (const std::string& uid : process.inputDeviceUIDs)
                if (!deviceUIDs.count(uid))
                    node["input"].fail("names the unknown device \"" + uid + "\"");
            for (const std::string& uid : process.outputDeviceUIDs)
                if (!deviceUIDs.count(uid))
                    node["output"].fail("names the unknown device \"" + uid + "\"");
            if (node.has("runningInput"))
                process.runningInput = node["runningInput"].boolean();
            if (node.has("runningOutput"))
                process.runningOutput = node["runningOutput"].boolean();
            // Without the key the process keeps a default-constructed signal.
            if (node.has("signal"))
                process.signal = signal(node["signal"]);
            world.processes.push_back(std::move(process));
        }
    }
    if (root.has("taps")) {
        for (const Node& node : root["taps"].array(AudioWorldReader::kMaxEntries)) {
            node.expectObject({"uid", "description", "channels", "sampleRate"});
            if (!node.has("uid"))
                node.fail("missing \"uid\"");
            TapDescription tap;
            tap.uid = node["uid"].string();
            if (node.has("description")) {
                if (!node["description"].value().is_object())
                    node["description"].fail("expected an object");
                tap.description = node["description"].value();
            }
            // Without these keys a tap is stereo at 48000 Hz.
            UInt32 channels = node.has("channels") ? UInt32(node["channels"].integer(0, AudioWorldReader::kMaxChannels)) : 2;
            Float64 rate = node.has("sampleRate") ? node["sampleRate"].number(1, 2000000) : 48000.0;
            // An empty object makes streamFormat take all its defaults, so a tap is interleaved
            // float32; two channels give 8 bytes per frame. The temporary object lives until the
            // end of this statement, which covers the node's reference to it.
            tap.format = streamFormat(Node(json::object(), node.path()), rate, channels);
            world.taps.push_back(std::move(tap));
        }
    }
    if (root.has("registry")) {
        // Holds the names of the services read so far, for both the repeat check and the parent
        // check.
        std::set<std::string> names;
        for (const Node& node : root["registry"].array(AudioWorldReader::kMaxEntries)) {
            node.expectObject({"name", "class", "superclasses", "parent", "properties"});
            if (!node.has("class"))
                node.fail("missing \"class\"");
            RegistryServiceDescription entry;
            entry.service.className = node["class"].string(128);
            // A name is optional, but a service without one cannot be the parent of another.
            if (node.has("name")) {
                entry.name = node["name"].string();
                if (!names.insert(entry.name).second)
                    node["name"].fail("repeats the name \"" + entry.name + "\"");
            }
            if (node.has("parent")) {
                entry.parent = node["parent"].string();
                // A parent has to stand earlier in the list, which rules out cycles. The service's
                // own name is already in the set by now, so naming itself needs the second test.
                if (!names.count(entry.parent) || entry.parent == entry.name)
                    node["parent"].fail("names no earlier service");
            }
            if (node.has("superclasses")) {
                for (const Node& name : node["superclasses"].array(16))
                    entry.service.superclasses.push_back(name.string(128));
            }
            if (node.has("properties")) {
                Node properties = node["properties"];
                if (!properties.value().is_object())
                    properties.fail("expected an object");
                // Bounds the number of entries before any of them is converted.
                if (properties.value().size() > 256)
                    properties.fail("more than 256 properties");
                // The JSON type picks the stored type: text, bytes, boolean or integer. Fractions,
                // null, arrays and nested objects are refused.
                for (const auto& [key, value] : properties.value().items()) {
                    Node property(value, properties.path() + "." + key);
                    if (value.is_string()) {
                        std::string text = property.string(4096);
                        // rfind from position 0 tests for the prefix without searching further.
                        // "hex:0aff" is stored as the bytes 0x0A and 0xFF, other text as a string;
                        // the limit of 4096 includes the prefix.
                        if (text.rfind("hex:", 0) == 0)
                            entry.service.properties[key] = hexBytes(property, text.substr(4));
                        else
                            entry.service.properties[key] = text;
                    } else if (value.is_boolean()) {
                        entry.service.properties[key] = property.boolean();
                    } else if (value.is_number_integer()) {
                        // The full signed range is given, so the one integer refused is a literal
                        // above the signed 64-bit maximum.
                        entry.service.properties[key] = property.integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
                    } else {
                        property.fail("expected a string, an integer or a boolean");
                    }
                }
            }
            world.registry.push_back(std::move(entry));
        }
    }
    if (root.has("bluetooth")) {
        // Holds the addresses in lower case, so two spellings that differ in case alone count as a
        // repeat.
        std::set<std::string> addresses;
        for (const Node& node : root["bluetooth"].array(AudioWorldReader::kMaxDevices)) {
            node.expectObject({"address", "name", "connected", "battery", "productID", "answersProductID", "appleDevice", "roles", "link"});
            if (!node.has("address"))
                node.fail("missing \"address\"");
            BluetoothDeviceDescription paired;
            paired.address = node["address"].string(64);
            std::string folded = paired.address;
            // Takes unsigned char because tolower is undefined for negative values other than EOF.
            // The folded copy serves the comparison; the description keeps the spelling of the
            // file.
            std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (folded.empty() || !addresses.insert(folded).second)
                node["address"].fail("is empty or repeats an address");
            if (node.has("name"))
                paired.name = node["name"].string();
            if (node.has("connected"))
                paired.connected = node["connected"].boolean();
            if (node.has("battery")) {
                Node battery = node["battery"];
                battery.expectObject({"single", "combined", "left", "right"});
                // Pairs each key with the field it fills, and writes the field only if its key is
                // present. A percentage of at most 100 fits in uint8_t.
                for (auto [key, level] : {std::pair{"single", &paired.batteryPercentSingle},
                         std::pair{"combined", &paired.batteryPercentCombined}, std::pair{"left", &paired.batteryPercentLeft},
                         std::pair{"right", &paired.batteryPercentRight}}) {
                    if (battery.has(key))
                        *level = uint8_t(battery[key].integer(0, 100));
                }
            }
            if (node.has("productID"))
                paired.productID = node["productID"].uint32();
            if (node.has("appleDevice"))
                paired.appleDevice = node["appleDevice"].boolean();
            if (node.has("answersProductID"))
                paired.answersProductID = node["answersProductID"].boolean();
            if (node.has("roles")) {
                for (const Node& role : node["roles"].array(8)) {
                    const std::string name = role.string(64);
                    // Picks the flag that a role name sets, or null for an unknown name. Roles
                    // turn flags on and never off, so repeating one changes nothing.
                    bool* flag = name == "a2dpSink"  ? &paired.a2dpSink
                        : name == "a2dpSource"       ? &paired.a2dpSource
                        : name == "audioSink"        ? &paired.audioSink
                        : name == "handsFreeGateway" ? &paired.handsFreeAudioGateway
                                                     : nullptr;
                    if (!flag)
                        role.fail("names the unknown role \"" + name + "\"");
                    *flag = true;
                }
            }
            if (node.has("link")) {
                Node link = node["link"];
                link.expectObject({"openResult", "completionDelay", "completionStatus", "audio", "audioDelay"});
                // The fields it bounds are in milliseconds, so this is one hour; it also fits in
                // uint32_t, which the casts below rely on.
                constexpr int64_t kMaxDelay = 3'600'000;
                if (link.has("openResult"))
                    paired.link.openResult = int32_t(link["openResult"].integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
                if (link.has("completionDelay"))
                    paired.link.completionDelayMilliseconds = uint32_t(link["completionDelay"].integer(0, kMaxDelay));
                if (link.has("completionStatus"))
                    paired.link.completionStatus = int32_t(link["completionStatus"].integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
                if (link.has("audio")) {
                    // A given list replaces the preset output: it is cleared first, so ["input"]
                    // leaves output off, and so does an empty list.
                    paired.link.audioOutput = false;
                    for (const Node& side : link["audio"].array(2)) {
                        const std::string name = side.string(16);
                        if (name == "output")
                            paired.link.audioOutput = true;
                        else if (name == "input")
                            paired.link.audioInput = true;
                        else
                            side.fail("expected \"output\" or \"input\"");
                    }
                }
                if (link.has("audioDelay"))
                    paired.link.audioDelayMilliseconds = uint32_t(link["audioDelay"].integer(0, kMaxDelay));
            }
            world.bluetooth.push_back(std::move(paired));
        }
    }
    // Has to come after the devices, since each default must name one of them.
    if (root.has("defaults")) {
        Node defaults = root["defaults"];
        defaults.expectObject({"input", "output", "soundEffects"});
        // An absent key returns early and leaves the UID empty. The target is written before the
        // check, which does no harm because a failure throws the whole world away.
        auto read = [&](const char* key, std::string& target) {
            if (!defaults.has(key))
                return;
            target = defaults[key].string();
            if (!deviceUIDs.count(target))
                defaults[key].fail("names the unknown device \"" + target + "\"");
        };
        read("input", world.defaultInputUID);
        read("output", world.defaultOutputUID);
        read("soundEffects", world.soundEffectsUID);
    }
    return world;
}

// Where a byte of the text is, as an editor counts: lines and columns from 1.
std::string positionOf(std::string_view text, size_t offset)
{
    // An offset past the end is moved to the end, so text that stops too early is reported just
    // after its last byte.
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const size_t line = 1 + size_t(std::count(before.begin(), before.end(), '\n'));
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// What the parser stopped at, in words: the character, or the end of the text.
std::string describeStop(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return "the text ends before the JSON is complete";
    // Read as unsigned, so a byte such as 0xC3 compares as 195 and prints as 0xC3 and not as a
    // sign-extended number.
    const unsigned char c = static_cast<unsigned char>(text[offset]);
    if (c == '\n')
        return "unexpected line break";
    // Bytes that may not show on a terminal, including a single byte out of a longer UTF-8
    // character, are given as a number.
    if (c < 0x20 || c > 0x7E) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return std::string("unexpected byte ") + hex;
    }
    return "unexpected \"" + std::string(1, char(c)) + "\"";
}

// The parser's tree is built and destroyed recursively; deep nesting is
// refused before parsing. The offset of the first bracket too deep, or none.
std::optional<size_t> tooDeepAt(std::string_view text, size_t limit)
{
    // Counts open brackets outside strings, without checking that their kinds match. A closing
    // bracket at depth 0 is ignored, because the unsigned depth would otherwise wrap around to a
    // huge value.
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t offset = 0; offset < text.size(); ++offset) {
        const char c = text[offset];
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string, while a quote after an escaped backslash does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // Counts first and compares after: with a limit of 2, "[[[" is refused at offset 2.
            if (++depth > limit)
                return offset;
        } else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return std::nullopt;
}

// Shared by read, readEntry and readFile, so that they give the same code and message.
Error tooLarge()
{
    return Error {"AudioWorld", 1, "the world file is larger than " + std::to_string(AudioWorldReader::kMaxTextSize) + " bytes"};
}

} // namespace

// Checks size, nesting, syntax and content in that order, and each stage relies on the one before
// it. The first failure ends the read, so an error reports one problem.
Result<AudioWorldDescription> AudioWorldReader::read(std::string_view text)
{
    if (text.size() > kMaxTextSize)
        return tooLarge();
    if (auto offset = tooDeepAt(text, kMaxNesting))
        return Error {"AudioWorld", 2, positionOf(text, *offset) + ": the world file nests deeper than " + std::to_string(kMaxNesting) + " levels"};
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& error) {
        // The parser counts the byte it stopped at from 1; past the end when the text ran out.
        const size_t offset = error.byte == 0 ? 0 : error.byte - 1;
        return Error {"AudioWorld", 3, positionOf(text, offset) + ": the world file is not valid JSON: " + describeStop(text, offset)};
    } catch (const json::out_of_range&) {
        // A number literal beyond what a double holds ("1e999"): the parser gives no position for it.
        return Error {"AudioWorld", 3, "the world file is not valid JSON: a number is too large"};
    }
    try {
        // root stays alive for the whole walk, as the nodes refer into it. "world" starts each
        // path, giving messages such as "world.devices[0].uid: expected a string".
        return world(Node(root, "world"));
    } catch (const ReadError& error) {
        return Error {"AudioWorld", 4, error.message};
    }
}

namespace {

// One entry of the world's list `key`, read as the only entry of a world, so
// that it is bounded and checked by the same rules and its errors name the
// same paths.
Result<AudioWorldDescription> readEntry(std::string_view text, const char* key)
{
    // Keeps oversized text from being scanned and parsed here; read() measures the slightly longer
    // wrapped text again.
    if (text.size() > AudioWorldReader::kMaxTextSize)
        return tooLarge();
    // Bounded before it is parsed; then it must be one object, not one that
    // closes the list and adds to the world.
    if (tooDeepAt(text, AudioWorldReader::kMaxNesting - 2) || !json::parse(text, nullptr, false).is_object())
        return Error {"AudioWorld", 4, std::string("expected one entry of \"") + key + "\", as one JSON object"};
    // The wrapper adds two levels, an object and a list, which is why the nesting limit above is
    // two lower. {"uid": "A"} under "devices" becomes {"devices": [{"uid": "A"}]}.
    std::string world = "{\"" + std::string(key) + "\": [";
    world.append(text);
    world += "]}";
    return AudioWorldReader::read(world);
}

} // namespace

// Reads one device by the rules of a whole world, so errors carry paths such as
// "world.devices[0].uid".
Result<DeviceDescription> AudioWorldReader::readDevice(std::string_view text)
{
    auto read = readEntry(text, "devices");
    if (!read)
        return read.error();
    if (read->devices.size() != 1)
        return Error {"AudioWorld", 4, "expected one device, as one JSON object"};
    // The surrounding world is a local about to be discarded, so its one device is moved out.
    return std::move(read->devices.front());
}

// Works as readDevice does, with the entry placed in the "taps" list.
Result<TapDescription> AudioWorldReader::readTap(std::string_view text)
{
    auto read = readEntry(text, "taps");
    if (!read)
        return read.error();
    if (read->taps.size() != 1)
        return Error {"AudioWorld", 4, "expected one tap, as one JSON object"};
    return std::move(read->taps.front());
}

// Reads a regular file into memory and passes the text to read(). The descriptor is closed on each
// path before returning, and any new exit added after the open has to do the same.
Result<AudioWorldDescription> AudioWorldReader::readFile(const std::string& path)
{
    // Takes the error number as an argument, because errno may have changed by the time the
    // message is built.
    auto unreadable = [&](int error) {
        return Error {"AudioWorld", 5, "cannot read the world file \"" + path + "\": " + std::strerror(error)};
    };
    // Opened without waiting, so that a FIFO or a device given as the world is
    // refused at once rather than blocking until something writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return unreadable(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // Saved before close, which can set errno itself.
        const int error = errno;
        ::close(fd);
        return unreadable(error);
    }
    // Opening a directory for reading succeeds, so it is refused here with the error that a read
    // of it would give.
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        return unreadable(EISDIR);
    }
    // What gets past this test is a regular file, on which O_NONBLOCK has no effect, so the loop
    // below needs no case for data that is not ready.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        // Whatever is neither a FIFO nor a socket is called a device, since directories and
        // regular files are already dealt with.
        const char* kind = S_ISFIFO(status.st_mode) ? "a FIFO" : S_ISSOCK(status.st_mode) ? "a socket" : "a device";
        return Error {"AudioWorld", 5, "cannot read the world file \"" + path + "\": it is " + kind + ", not a regular file"};
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before it read anything, so the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return unreadable(error);
        }
        // Zero bytes means the end of the file; a short read does not, so the loop goes on after
        // one.
        if (got == 0)
            break;
        text.append(buffer, size_t(got));
        // Measured on the bytes read rather than on the size from fstat, so a file that grows
        // meanwhile is bounded too. The text passes the limit by at most one buffer, 65536 bytes.
        if (text.size() > kMaxTextSize) {
            ::close(fd);
            Error error = tooLarge();
            // Puts the path in front, as the error returned after parsing does.
            error.message = path + ": " + error.message;
            return error;
        }
    }
    ::close(fd);
    auto world = read(text);
    // Keeps the code that read() gave, so callers can still tell bad syntax (3) from bad content
    // (4), and adds the path to the message.
    if (!world)
        return Error {"AudioWorld", world.error().code, path + ": " + world.error().message};
    return world;
}

} // namespace platform::coreaudio
