// netreceiver: the receiver's two wire formats, audio packets over UDP and control lines over TCP, both ways.
#include "NetReceiverProtocol.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>

namespace netreceiver {

namespace {

// Translates audio packets and control messages to and from bytes, checking limits in both
// directions. An audio packet is a fixed big-endian header followed by the samples as 32-bit
// floats; a control message is one line of printable words, a verb and its arguments. Encoders
// answer an empty result and decoders none when something breaks a rule, so a partly filled
// message never gets out. ControlLineReader sits before decodeControl: bytes from the stream go in
// through append, and nextLine hands out whole lines until the stream ends or fails.
constexpr uint8_t kMagic[4] = {'T', 'N', 'R', 'A'};
constexpr uint8_t kVersion = 1;

// Most significant byte first: 0x0102 in 2 bytes goes out as 01 then 02. Higher bits that do not
// fit the byte count are cut off silently, so callers check ranges first.
void putBig(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Does no bounds check of its own; the caller must have compared the packet's length with its
// header and frame count before reading.
uint64_t getBig(std::span<const uint8_t> bytes, size_t offset, int count)
{
    uint64_t value = 0;
    for (int index = 0; index < count; ++index)
        value = (value << 8) | bytes[offset + size_t(index)];
    return value;
}

// Lets free text, such as a password with spaces or newlines, travel as one printable word: "a b"
// becomes "612062".
std::string hex(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    // Taken as unsigned char, since a negative char would shift to a negative index into the
    // digits.
    for (unsigned char c : text) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Accepts only the lowercase digits hex writes. "6a" gives 6 * 16 + 10 = 106, the letter "j"; an
// odd length or a foreign character gives none.
std::optional<std::string> unhex(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t index = 0; index < text.size(); index += 2) {
        const int high = digit(text[index]), low = digit(text[index + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(char(high * 16 + low));
    }
    return out;
}

std::optional<uint64_t> unsignedNumber(std::string_view text, uint64_t maximum)
{
    // 20 digits is the length of the largest 64-bit value. Refusing leading zeros leaves each
    // number a single spelling, with "0" itself still allowed.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond 64 bits comes back as an error, and a sign or trailing character stops the
    // parse early, which the end check catches.
    if (error != std::errc() || end != text.data() + text.size() || value > maximum)
        return std::nullopt;
    return value;
}

// A decimal with an optional minus sign and fraction, finite, within [minimum, maximum].
std::optional<double> decimal(std::string_view text, double minimum, double maximum)
{
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    for (char c : text) {
        // from_chars would also read "inf" and "nan"; this lets only digits, a point and a minus
        // through. Misplaced ones, as in "1-2", are caught by the end check below.
        if (!(c == '-' || c == '.' || (c >= '0' && c <= '9')))
            return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Always six digits after the point, whatever the locale: 0.5 becomes "0.500000". Finer
// differences are rounded away, so a value may not come back bit for bit.
std::string decimalText(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
}

// Splits at every single space and keeps empty words, so doubled, leading or trailing spaces stay
// visible: "a  b" gives "a", "" and "b". decodeControl depends on this to refuse them. The views
// point into line and must not outlive it.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t space = line.find(' ', start);
        const size_t end = space == std::string_view::npos ? line.size() : space;
        out.push_back(line.substr(start, end - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return out;
}

// The statistics fields by name, in the order they are written.
struct StatisticsField {
    const char* name;
    // Exactly one of count and real is set in each row; the null one tells the encoder and decoder
    // which kind of number to write or parse.
    uint64_t Statistics::*count;
    double Statistics::*real;
};
// Both directions walk this one table, so a new row changes writer and reader together. Its order
// and length are part of the wire format: a peer with a different table refuses the line.
constexpr StatisticsField kStatisticsFields[] = {
    {"packets", &Statistics::packets, nullptr},
    {"gaps", &Statistics::gaps, nullptr},
    {"late", &Statistics::late, nullptr},
    {"dropped", &Statistics::dropped, nullptr},
    {"bad", &Statistics::bad, nullptr},
    {"underruns", &Statistics::underruns, nullptr},
    {"played", &Statistics::played, nullptr},
    {"fill-min", &Statistics::fillMin, nullptr},
    {"fill-max", &Statistics::fillMax, nullptr},
    {"fill-mean", &Statistics::fillMean, nullptr},
    {"fill-samples", &Statistics::fillSamples, nullptr},
    {"level", nullptr, &Statistics::level},
    {"frequency", nullptr, &Statistics::frequency},
};
// Also keeps the text short: the longest, "-1000000000.000000", is 18 characters, within the 32
// that decimal accepts.
constexpr double kMaxStatisticsReal = 1e9;

std::optional<Statistics> decodeStatistics(std::span<const std::string_view> fields)
{
    if (fields.size() != std::size(kStatisticsFields))
        return std::nullopt;
    Statistics statistics;
    // Each field once, in its place: a reader never has to guess which of two wins.
    for (size_t index = 0; index < fields.size(); ++index) {
        const StatisticsField& field = kStatisticsFields[index];
        const std::string_view name = field.name;
        // The length test comes first, so the "=" can be looked up without running off the word,
        // and it refuses a field with nothing after the "=".
        if (fields[index].size() <= name.size() + 1 || fields[index].substr(0, name.size()) != name || fields[index][name.size()] != '=')
            return std::nullopt;
        const std::string_view value = fields[index].substr(name.size() + 1);
        if (field.count) {
            auto number = unsignedNumber(value, UINT64_MAX);
            if (!number)
                return std::nullopt;
            statistics.*field.count = *number;
        } else {
            auto number = decimal(value, -kMaxStatisticsReal, kMaxStatisticsReal);
            if (!number)
                return std::nullopt;
            statistics.*field.real = *number;
        }
    }
    return statistics;
}

} // namespace

std::vector<uint8_t> encodeAudioPacket(const AudioPacket& packet)
{
    const size_t frames = packet.frames();
    // The sample count is compared with whole frames times channels, so a packet ending in a
    // partial frame is refused.
    if (packet.channels < 1 || packet.channels > kMaxChannels || frames < 1 || frames > kMaxFramesPerPacket
        || packet.samples.size() != frames * packet.channels || packet.presentationFrame >= kMaxPresentationFrame)
        return {};
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.reserve(kAudioHeaderSize + packet.samples.size() * 4);
    out.push_back(kVersion);
    out.push_back(packet.channels);
    // Field order fixes the offsets decodeAudioPacket reads: version at 4, channels at 5, frames
    // at 6, sequence at 8, presentation frame at 12, samples after that.
    putBig(out, frames, 2);
    putBig(out, packet.sequence, 4);
    putBig(out, packet.presentationFrame, 8);
    for (float sample : packet.samples) {
        // One infinite or NaN sample discards the whole packet, as it does in decodeAudioPacket.
        if (!std::isfinite(sample))
            return {};
        putBig(out, std::bit_cast<uint32_t>(sample), 4);
    }
    return out;
}

std::optional<AudioPacket> decodeAudioPacket(std::span<const uint8_t> bytes)
{
    // The size is tested first, so the magic, the version and the fixed header fields are there to
    // be read.
    if (bytes.size() < kAudioHeaderSize || bytes.size() > kMaxAudioPacket || std::memcmp(bytes.data(), kMagic, 4) != 0
        || bytes[4] != kVersion)
        return std::nullopt;
    AudioPacket packet;
    packet.channels = bytes[5];
    const size_t frames = size_t(getBig(bytes, 6, 2));
    if (packet.channels < 1 || packet.channels > kMaxChannels || frames < 1 || frames > kMaxFramesPerPacket)
        return std::nullopt;
    // The length must match exactly, neither truncated nor padded: 256 frames of 2 channels need
    // 2048 bytes after the header. Every sample read below rests on this.
    if (bytes.size() != kAudioHeaderSize + frames * packet.channels * 4)
        return std::nullopt;
    packet.sequence = uint32_t(getBig(bytes, 8, 4));
    packet.presentationFrame = getBig(bytes, 12, 8);
    if (packet.presentationFrame >= kMaxPresentationFrame)
        return std::nullopt;
    packet.samples.resize(frames * packet.channels);
    for (size_t index = 0; index < packet.samples.size(); ++index) {
        const float sample = std::bit_cast<float>(uint32_t(getBig(bytes, kAudioHeaderSize + index * 4, 4)));
        if (!std::isfinite(sample))
            return std::nullopt;
        packet.samples[index] = sample;
    }
    return packet;
}

// Builds the line for whichever message is held, then checks its length once for all kinds. A
// branch that cannot express its value returns an empty string, which the check at the end passes
// on as failure.
std::string encodeControl(const ControlMessage& message)
{
    std::string line = std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Hello>) {
                std::string out = "hello " + std::to_string(value.sampleRate) + " " + std::to_string(value.channels);
                if (value.password) {
                    // An empty word cannot be framed: an empty password is no password, and saying so is the caller's.
                    if (value.password->empty())
                        return {};
                    out += " " + hex(*value.password);
                }
                if (value.audioSourcePort) {
                    if (*value.audioSourcePort == 0)
                        return {};
                    // The port carries a "source=" prefix because the password before it is
                    // optional; position alone would not tell the two apart.
                    out += " source=" + std::to_string(*value.audioSourcePort);
                }
                return out;
            } else if constexpr (std::is_same_v<T, SetVolume>) {
                if (!std::isfinite(value.volume) || value.volume < 0 || value.volume > 1)
                    return {};
                return "volume " + decimalText(value.volume);
            } else if constexpr (std::is_same_v<T, Disconnect>) {
                return "disconnect";
            } else if constexpr (std::is_same_v<T, StatisticsRequest>) {
                return "stats";
            } else if constexpr (std::is_same_v<T, Accepted>) {
                return "accepted " + std::to_string(value.audioPort);
            } else if constexpr (std::is_same_v<T, PasswordRequired>) {
                return "password-required";
            } else if constexpr (std::is_same_v<T, WrongPassword>) {
                return "wrong-password";
            } else if constexpr (std::is_same_v<T, Refused>) {
                // An empty reason is sent as the bare verb, since its hex would be an empty word
                // that decodeControl refuses.
                return value.reason.empty() ? "refused" : "refused " + hex(value.reason);
            } else if constexpr (std::is_same_v<T, VolumeSet>) {
                return "volume-set";
            } else if constexpr (std::is_same_v<T, Position>) {
                return "position " + std::to_string(value.frame) + " " + std::to_string(value.monotonicNanoseconds);
            } else if constexpr (std::is_same_v<T, Statistics>) {
                std::string out = "statistics";
                for (const StatisticsField& field : kStatisticsFields) {
                    out += std::string(" ") + field.name + "=";
                    if (field.count) {
                        out += std::to_string(value.*field.count);
                    } else {
                        const double real = value.*field.real;
                        if (!std::isfinite(real) || std::abs(real) > kMaxStatisticsReal)
                            return {};
                        out += decimalText(real);
                    }
                }
                return out;
            } else {
                // A message type added to the variant without a branch above stops the build here
                // instead of going out as "bye".
                static_assert(std::is_same_v<T, Bye>);
                return "bye";
            }
        },
        message);
    // The + 1 is the newline, which counts towards the limit here, in decodeControl and in
    // ControlLineReader alike.
    if (line.empty() || line.size() + 1 > kMaxControlLine)
        return {};
    return line + "\n";
}

// Narrows in steps: length, characters, words, then the verb, which decides how many arguments
// there may be and how each is parsed. Anything extra, missing or out of range gives none; no
// argument is ignored or defaulted.
std::optional<ControlMessage> decodeControl(std::string_view line)
{
    // The newline is optional, so a line from nextLine, which keeps it, and a bare line both
    // decode.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (line.empty() || line.size() + 1 > kMaxControlLine)
        return std::nullopt;
    // Done before splitting, so tabs, carriage returns, a second newline and bytes beyond ASCII
    // cannot end up inside a word.
    for (char c : line) {
        if (c < 0x20 || c > 0x7e)
            return std::nullopt;
    }
    const std::vector<std::string_view> parts = words(line);
    for (std::string_view part : parts) {
        if (part.empty())
            return std::nullopt;
    }
    const std::string_view verb = parts[0];
    const size_t arguments = parts.size() - 1;
    // For verbs that stand alone: "bye" decodes, "bye now" does not.
    auto bare = [&](auto message) -> std::optional<ControlMessage> {
        if (arguments != 0)
            return std::nullopt;
        return message;
    };
    if (verb == "hello") {
        if (arguments < 2 || arguments > 4)
            return std::nullopt;
        auto rate = unsignedNumber(parts[1], kMaxSampleRate);
        auto channels = unsignedNumber(parts[2], kMaxChannels);
        if (!rate || *rate < kMinSampleRate || !channels || *channels < 1)
            return std::nullopt;
        Hello hello {uint32_t(*rate), uint8_t(*channels), std::nullopt, std::nullopt};
        // Whatever follows rate and channels is taken for a password until the source word is
        // recognised. "hello 48000 2 6162 source=5000" has 4 arguments, so 2 here, 1 after the
        // source word, and "6162" becomes the password "ab".
        size_t passwordWords = arguments - 2;
        // Hex never holds "=", so the source word cannot be taken for a password.
        constexpr std::string_view kSource = "source=";
        // Looks only at the last word, so a source placed before the password is refused. With
        // just two arguments the last word is the channel count, already parsed as a number, so
        // the count below cannot drop under zero.
        if (parts.back().starts_with(kSource)) {
            auto port = unsignedNumber(parts.back().substr(kSource.size()), 65535);
            if (!port || *port == 0)
                return std::nullopt;
            hello.audioSourcePort = uint16_t(*port);
            --passwordWords;
        }
        // Two words left over means a second password or a misplaced source.
        if (passwordWords > 1)
            return std::nullopt;
        if (passwordWords == 1) {
            hello.password = unhex(parts[3]);
            if (!hello.password)
                return std::nullopt;
        }
        return hello;
    }
    if (verb == "volume") {
        if (arguments != 1)
            return std::nullopt;
        auto volume = decimal(parts[1], 0, 1);
        if (!volume)
            return std::nullopt;
        return SetVolume {*volume};
    }
    if (verb == "disconnect")
        return bare(Disconnect {});
    if (verb == "stats")
        return bare(StatisticsRequest {});
    if (verb == "accepted") {
        if (arguments != 1)
            return std::nullopt;
        auto port = unsignedNumber(parts[1], 65535);
        if (!port || *port == 0)
            return std::nullopt;
        return Accepted {uint16_t(*port)};
    }
    if (verb == "password-required")
        return bare(PasswordRequired {});
    if (verb == "wrong-password")
        return bare(WrongPassword {});
    if (verb == "refused") {
        // A bare "refused" is valid and leaves the reason empty, matching what encodeControl
        // writes.
        if (arguments == 0)
            return Refused {};
        if (arguments != 1)
            return std::nullopt;
        auto reason = unhex(parts[1]);
        if (!reason || reason->empty())
            return std::nullopt;
        return Refused {*reason};
    }
    if (verb == "volume-set")
        return bare(VolumeSet {});
    if (verb == "position") {
        if (arguments != 2)
            return std::nullopt;
        // The last frame an audio packet may start at, so both wire formats share one range of
        // frames.
        auto frame = unsignedNumber(parts[1], kMaxPresentationFrame - 1);
        // Capped so that the time also fits a signed 64-bit count of nanoseconds.
        auto nanoseconds = unsignedNumber(parts[2], uint64_t(INT64_MAX));
        if (!frame || !nanoseconds)
            return std::nullopt;
        return Position {*frame, *nanoseconds};
    }
    if (verb == "statistics") {
        // The verb is skipped, so the remaining words line up with the rows of the table.
        auto statistics = decodeStatistics(std::span(parts).subspan(1));
        if (!statistics)
            return std::nullopt;
        return *statistics;
    }
    if (verb == "bye")
        return bare(Bye {});
    return std::nullopt;
}

void ControlLineReader::append(std::span<const uint8_t> bytes)
{
    // Failure is permanent: once framing is lost there is no telling where the next line starts,
    // so later bytes are ignored.
    if (m_failed)
        return;
    m_buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // What is kept is at most one unfinished line; more than a line's worth without a newline can never frame.
    const size_t lastNewline = m_buffer.rfind('\n');
    const size_t unfinished = lastNewline == std::string::npos ? m_buffer.size() : m_buffer.size() - lastNewline - 1;
    // Equal already fails, because the newline still to come would push the line over the limit.
    // Clearing the buffer also discards any complete lines not yet taken, so lines should be
    // drained after each append.
    if (unfinished >= kMaxControlLine) {
        m_failed = true;
        m_buffer.clear();
    }
}

// Takes one line per call, newline included, and leaves the rest for the next. None can mean that
// more bytes are needed or that the reader has failed.
std::optional<std::string> ControlLineReader::nextLine()
{
    const size_t newline = m_buffer.find('\n');
    if (newline == std::string::npos)
        return std::nullopt;
    std::string line = m_buffer.substr(0, newline + 1);
    m_buffer.erase(0, newline + 1);
    // append measures only the unfinished tail, so a line that arrived complete but too long is
    // caught here, and it fails the reader in the same way.
    if (line.size() > kMaxControlLine) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    return line;
}

} // namespace netreceiver
