// netreceiver: one simulated network receiver as a process on the loopback: control over TCP, audio over UDP, played against its own clock.
// One sender at a time; a few more control connections may ask for its statistics.
// A session's audio is taken only from the loopback address its sender's hello
// named; datagrams from anywhere else are dropped unread and counted.
//
//     netreceiver --name Kitchen [--password PW] [--refuse [REASON]] [--ppm N] [--buffer-ms N]
//                 [--announce FOLDER] [--txt KEY=VALUE]... [--clock-domain FILE --clock-identity HEX
//                 --clock-priority N] [--lifetime SECONDS]
//
// It prints "ready control=PORT audio=PORT" once it listens, and ends on
// SIGTERM or SIGINT, when its standard input ends (its parent is gone), or
// after its lifetime (30 s unless told), taking its entry and its line of the
// clock domain away as it goes.
#include "NetReceiverEntry.h"
#include "NetReceiverPlayback.h"
#include "NetReceiverProtocol.h"

#include "outside/TimeSync/TimeSyncDomain.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace netreceiver;

// Periods on the monotonicNow() scale: playback advances every 5 ms, the position goes to the
// sender every 20 ms, and the buffer's fill is sampled every 100 ms.
constexpr uint64_t kTickNanoseconds = 5'000'000;
constexpr uint64_t kPositionNanoseconds = 20'000'000;
constexpr uint64_t kFillNanoseconds = 100'000'000;

struct Options {
    std::string name = "Receiver";
    std::optional<std::string> password;
    // Being set is what makes the receiver refuse, whatever the text: a bare --refuse still turns
    // every hello away.
    std::optional<std::string> refusal;
    double ppm = 0;
    uint64_t bufferMilliseconds = 2000;
    std::optional<std::string> announceFolder;
    std::map<std::string, std::string> txt;
    std::optional<std::string> clockDomain;
    // 0 stands for not given; the option itself accepts 1 and up.
    uint64_t clockIdentity = 0;
    unsigned clockPriority = 128;
    uint64_t lifetimeSeconds = 30;
};

constexpr const char* kUsage
    = "usage: netreceiver [--name NAME] [--password PASSWORD] [--refuse [REASON]] [--ppm N] [--buffer-ms N]\n"
      "                   [--announce FOLDER] [--txt KEY=VALUE]... [--clock-domain NAME --clock-identity HEX]\n"
      "                   [--clock-priority N] [--lifetime SECONDS]\n"
      "       netreceiver --help\n"
      "  A simulated network receiver: it announces itself in FOLDER and takes one sender's audio until its\n"
      "  lifetime is over.\n";

[[noreturn]] void usage(const std::string& problem)
{
    std::fprintf(stderr, "netreceiver: %s; try --help\n", problem.c_str());
    std::exit(64);
}

// Accepts the text only if all of it is a number in range. "10ms" stops at the "m" and is refused,
// as are a sign on an unsigned type, leading spaces and a value too big for T. It returns only on
// success, since usage() exits.
template <typename T>
T number(const std::string& text, T minimum, T maximum, const char* option, int base = 10)
{
    T value {};
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || at != end || value < minimum || value > maximum)
        usage(std::string("bad value for ") + option + ": " + text);
    return value;
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        // Help is recognised only as the sole argument; next to others it ends as an unknown
        // option. The flush result decides the exit status, so a failed write is not reported as
        // success.
        if ((option == "--help" || option == "-h") && argc == 2) {
            std::fputs(kUsage, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        // Takes the next argument and moves the loop's index past it, so it must be called exactly
        // once per option that has a value.
        auto value = [&]() -> std::string {
            if (index + 1 >= argc)
                usage(option + " needs a value");
            return argv[++index];
        };
        if (option == "--name") {
            options.name = value();
        } else if (option == "--password") {
            options.password = value();
            if (options.password->empty())
                usage("--password needs a password");
        } else if (option == "--refuse") {
            // The reason is optional, so the next argument is taken only if it does not start with
            // a dash: in "--refuse --ppm 50" the reason stays empty and --ppm is parsed as usual.
            options.refusal = (index + 1 < argc && argv[index + 1][0] != '-') ? value() : std::string();
        } else if (option == "--ppm") {
            const std::string text = value();
            char* end = nullptr;
            options.ppm = std::strtod(text.c_str(), &end);
            // strtod also reads "nan" and "inf"; the finite check is needed because a comparison
            // with NaN is false and would let it through the range test.
            if (end != text.c_str() + text.size() || !std::isfinite(options.ppm) || std::abs(options.ppm) > 10000)
                usage("bad value for --ppm: " + text);
        } else if (option == "--buffer-ms") {
            options.bufferMilliseconds = number<uint64_t>(value(), 10, 10000, "--buffer-ms");
        } else if (option == "--announce") {
            options.announceFolder = value();
        } else if (option == "--txt") {
            const std::string pair = value();
            // Split at the first equals sign, so "a=b=c" gives key "a" and value "b=c". A key
            // given twice keeps its last value.
            const size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                usage("--txt takes KEY=VALUE");
            options.txt[pair.substr(0, equals)] = pair.substr(equals + 1);
        } else if (option == "--clock-domain") {
            options.clockDomain = value();
        } else if (option == "--clock-identity") {
            std::string text = value();
            // from_chars does not take a "0x" prefix in base 16, so it is cut off first: "0x1f"
            // becomes "1f", which is 31.
            if (text.rfind("0x", 0) == 0)
                text = text.substr(2);
            options.clockIdentity = number<uint64_t>(text, 1, UINT64_MAX, "--clock-identity", 16);
        } else if (option == "--clock-priority") {
            options.clockPriority = number<unsigned>(value(), 0, 255, "--clock-priority");
        } else if (option == "--lifetime") {
            options.lifetimeSeconds = number<uint64_t>(value(), 1, 600, "--lifetime");
        } else {
            usage("unknown option " + option);
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (options.clockDomain && options.clockIdentity == 0)
        usage("--clock-domain needs --clock-identity");
    return options;
}

// Counts steadily through changes of the wall clock. Deadlines, the session's start and the
// positions sent to the sender all use this scale, so they can be subtracted from one another.
uint64_t monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

// Binds to port 0, which lets the kernel pick a free port, and reads the choice back with
// getsockname. `port` is written only on success; on failure the descriptor is closed and -1
// returned. Only a TCP socket listens.
int loopbackSocket(int type, uint16_t& port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || (type == SOCK_STREAM && ::listen(fd, 4) != 0)
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Runs the whole receiver on one thread, so its state needs no locks. Each turn of run() waits in
// pollOnce(), which reads audio into the jitter buffer and answers control lines, then tick()
// plays the frames that have come due. A hello that passes handle() makes its connection the owner
// and starts a session; closing that connection ends it. Every socket is non-blocking, because a
// call that waited would hold up playback as well.
class Receiver {
public:
    explicit Receiver(Options options)
        : m_options(std::move(options))
    {
    }

    int run()
    {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        // SIGPIPE is blocked but left out of the signalfd set below, so a write to a closed pipe
        // returns an error and neither kills the process nor ends the loop. SIGTERM and SIGINT
        // must be blocked for signalfd to receive them.
        sigaddset(&signals, SIGPIPE);
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        sigdelset(&signals, SIGPIPE);
        m_signals = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        m_listener = loopbackSocket(SOCK_STREAM, m_controlPort);
        m_audio = loopbackSocket(SOCK_DGRAM, m_audioPort);
        if (m_signals < 0 || m_listener < 0 || m_audio < 0) {
            std::fprintf(stderr, "netreceiver: cannot listen on the loopback: %s\n", std::strerror(errno));
            return 71;
        }
        // Comes after the sockets, whose ports go into the entry, and before the ready line, so
        // whoever waits for that line finds the join already done.
        join();
        std::printf("ready control=%u audio=%u\n", unsigned(m_controlPort), unsigned(m_audioPort));
        // Standard output is fully buffered when it is a pipe; without the flush a waiting parent
        // would not see the line.
        std::fflush(stdout);

        const uint64_t deadline = monotonicNow() + m_options.lifetimeSeconds * 1'000'000'000u;
        while (!m_ending && monotonicNow() < deadline) {
            pollOnce();
            tick();
        }
        endSession();
        leave();
        return 0;
    }

private:
    void join()
    {
        if (m_options.announceFolder) {
            ReceiverEntry entry {m_options.name, "_airplay._tcp.", m_options.txt, m_controlPort, m_audioPort};
            const std::string text = encodeEntry(entry);
            // An empty encoding means the entry was refused. The receiver then runs on
            // unannounced, and m_entryFile stays empty so leave() removes nothing.
            if (text.empty()) {
                std::fprintf(stderr, "netreceiver: the entry for \"%s\" breaks the entry rules\n", m_options.name.c_str());
            } else {
                std::filesystem::create_directories(*m_options.announceFolder);
                m_entryFile = (std::filesystem::path(*m_options.announceFolder) / (m_options.name + kEntryExtension)).string();
                // Written under another name and then renamed over the final one, so a process
                // scanning the folder never reads a half-written entry under its real name.
                const std::string temporary = m_entryFile + ".new";
                std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
                std::filesystem::rename(temporary, m_entryFile);
            }
        }
        if (m_options.clockDomain) {
            timesync_domain::changeDomainFile(*m_options.clockDomain, getpid(),
                timesync_domain::Member {m_options.clockIdentity, m_options.clockPriority, getpid()});
        }
    }

    void leave()
    {
        if (!m_entryFile.empty())
            std::remove(m_entryFile.c_str());
        // The empty member takes out the line that join() added under this process ID.
        if (m_options.clockDomain)
            timesync_domain::changeDomainFile(*m_options.clockDomain, getpid(), std::nullopt);
    }

    void pollOnce()
    {
        // The first four places are fixed and read by index below; clients follow from index 4, so
        // a new fixed descriptor means changing that start too.
        std::vector<pollfd> fds = {
            {m_signals, POLLIN, 0},
            {STDIN_FILENO, POLLIN, 0},
            {m_listener, POLLIN, 0},
            {m_audio, POLLIN, 0},
        };
        for (const Client& each : m_clients)
            fds.push_back({each.fd, POLLIN, 0});
        const uint64_t now = monotonicNow();
        // During a session the wait lasts until the next tick, in whole milliseconds and at least
        // 1, so an overdue tick does not spin: 4.7 ms left waits 4. Otherwise 20 ms bounds how
        // late the end of the lifetime is noticed.
        const int timeout = m_session ? int(std::max<uint64_t>(1, (m_nextTick > now ? m_nextTick - now : 0) / 1'000'000)) : 20;
        if (::poll(fds.data(), fds.size(), timeout) <= 0)
            return;
        // The signal is not read from the descriptor; one is enough to end the loop.
        if (fds[0].revents)
            m_ending = true;
        // Any event is followed by a read, since a closed pipe may report only a hang-up. Input
        // bytes are discarded; end of file or a real error ends the process.
        if (fds[1].revents) {
            char byte[64];
            const ssize_t read = ::read(STDIN_FILENO, byte, sizeof byte);
            if (read == 0 || (read < 0 && errno != EINTR && errno != EAGAIN))
                m_ending = true;
        }
        // Audio goes before control, so a statistics request handled in this pass counts the
        // datagrams just read, and a disconnect does not overtake them.
        if (fds[3].revents & POLLIN)
            readAudio();
        std::vector<int> ready;
        for (size_t index = 4; index < fds.size(); ++index) {
            if (fds[index].revents)
                ready.push_back(fds[index].fd);
        }
        for (int fd : ready)
            readControl(fd);
        // New connections come last: accept may reuse the number of a descriptor closed in the
        // loop above, and `ready` would then name the wrong client.
        if (fds[2].revents & POLLIN)
            acceptControl();
    }

    // Each connection has its own reader, because a line may arrive in pieces over several reads.
    struct Client {
        int fd = -1;
        ControlLineReader reader;
    };

    // The pointer goes into m_clients and is good only until a client is added or removed. Null
    // means the connection was closed or never admitted.
    Client* client(int fd)
    {
        for (Client& each : m_clients) {
            if (each.fd == fd)
                return &each;
        }
        return nullptr;
    }

    void acceptControl()
    {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // A few connections at a time: one sender, and others that only ask for statistics.
        if (m_clients.size() >= kMaxClients) {
            // This descriptor is not in m_clients, so a failed send does not close it and the
            // close below is its only one.
            sendLine(fd, Refused {"busy"});
            ::close(fd);
            return;
        }
        m_clients.push_back({fd, ControlLineReader()});
    }

    void readControl(int fd)
    {
        uint8_t bytes[4096];
        const ssize_t read = ::recv(fd, bytes, sizeof bytes, 0);
        if (read < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Zero means the peer closed its side; that and a real error are handled like a
        // disconnect, without a Bye.
        if (read <= 0) {
            closeClient(fd);
            return;
        }
        client(fd)->reader.append(std::span<const uint8_t>(bytes, size_t(read)));
        // One read can bring several lines. The client is looked up again for each, since handle()
        // may have closed it and the old pointer would dangle; the loop then stops and drops the
        // lines left over.
        while (Client* reading = client(fd)) {
            auto line = reading->reader.nextLine();
            if (!line) {
                if (reading->reader.failed()) {
                    ++m_badControl;
                    closeClient(fd);
                }
                return;
            }
            auto message = decodeControl(*line);
            if (!message) {
                // A line that does not decode costs the connection, not just the line.
                ++m_badControl;
                closeClient(fd);
                return;
            }
            handle(fd, *message);
        }
    }

    // For a hello the order of checks decides the answer: a configured refusal comes first, then a
    // busy receiver, then a missing audio port, then the password. A sender therefore hears about
    // the password only when the receiver is free.
    void handle(int fd, const ControlMessage& message)
    {
        if (const auto* hello = std::get_if<Hello>(&message)) {
            if (m_options.refusal) {
                sendLine(fd, Refused {*m_options.refusal});
                closeClient(fd);
            } else if (m_owner >= 0 && m_owner != fd) {
                // One sender at a time.
                sendLine(fd, Refused {"busy"});
                closeClient(fd);
            } else if (!hello->audioSourcePort) {
                sendLine(fd, Refused {"no audio source"});
                closeClient(fd);
            } else if (m_options.password && !hello->password) {
                // Unlike the refusals above, a missing or wrong password leaves the connection
                // open, so the sender can say hello again on it.
                sendLine(fd, PasswordRequired {});
            } else if (m_options.password && !samePassword(*hello->password, *m_options.password)) {
                sendLine(fd, WrongPassword {});
            } else {
                // The owner may say hello again, which starts a fresh session with new buffers.
                // The session is set up before Accepted goes out, so audio sent on receiving that
                // reply finds it running.
                m_owner = fd;
                startSession(*hello);
                sendLine(fd, Accepted {m_audioPort});
            }
        } else if (const auto* volume = std::get_if<SetVolume>(&message)) {
            // Other connections get the same answer, but their volume is ignored.
            if (fd == m_owner)
                m_volume = float(volume->volume);
            sendLine(fd, VolumeSet {});
        } else if (std::holds_alternative<StatisticsRequest>(message)) {
            sendLine(fd, statistics());
        } else if (std::holds_alternative<Disconnect>(message)) {
            sendLine(fd, Bye {});
            closeClient(fd);
        } else {
            // What only a receiver says.
            ++m_badControl;
            closeClient(fd);
        }
    }

    // A length mismatch marks the result from the start, and the modulo keeps the index inside
    // `expected`. Given "pwpw" against "pw", every byte matches, yet the initial 1 makes the
    // answer false.
    static bool samePassword(const std::string& given, const std::string& expected)
    {
        // Every byte compared whatever the first difference, so the time taken tells nothing of where it lies.
        unsigned char difference = given.size() == expected.size() ? 0 : 1;
        for (size_t index = 0; index < given.size(); ++index)
            difference |= static_cast<unsigned char>(given[index] ^ expected[index % std::max<size_t>(1, expected.size())]);
        return difference == 0;
    }

    void startSession(const Hello& hello)
    {
        m_rate = hello.sampleRate;
        m_audioSource = *hello.audioSourcePort;
        // The length is converted from milliseconds to frames: 44100 Hz with the default 2000 ms
        // gives 88200 frames.
        m_buffer = std::make_unique<JitterBuffer>(hello.channels, uint64_t(hello.sampleRate) * m_options.bufferMilliseconds / 1000);
        m_signal = std::make_unique<PlayedSignal>(hello.sampleRate);
        m_session = true;
        m_start = monotonicNow();
        m_nextTick = m_start + kTickNanoseconds;
        // Due at once, so the sender gets its first position on the next tick() and not 20 ms
        // later.
        m_nextPosition = m_start;
        m_nextFill = m_start + kFillNanoseconds;
        // The largest value lets the first sample become the minimum; statistics() leaves fillMin
        // at 0 until there is one.
        m_fillMin = UINT64_MAX;
        m_fillMax = m_fillSum = m_fillSamples = 0;
    }

    // Only the flag falls. The buffer and the measured signal stay until the next session replaces
    // them, so statistics can still be asked for after the sender has left.
    void endSession() { m_session = false; }

    void closeClient(int fd)
    {
        std::erase_if(m_clients, [fd](const Client& each) { return each.fd == fd; });
        ::close(fd);
        // The session lives and dies with its sender's connection, which frees the receiver for
        // the next hello.
        if (fd == m_owner) {
            m_owner = -1;
            endSession();
        }
    }

    void readAudio()
    {
        static uint8_t bytes[kMaxAudioPacket + 1];
        // At most 64 datagrams per pass, so a flood of audio cannot keep control lines and ticks
        // waiting.
        for (int packets = 0; packets < 64; ++packets) {
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC makes the result the datagram's real length even where it exceeds the
            // buffer, so the size check below sees an oversized packet as such and not as a
            // shortened one.
            const ssize_t read = ::recvfrom(m_audio, bytes, sizeof bytes, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (read < 0)
                return;
            // During a session the source is checked before decoding, so a stranger's datagram
            // counts as dropped whatever it holds. Without a session the packet is decoded first:
            // garbage counts as bad, a well-formed packet as dropped.
            if (m_session && !fromSender(from, fromLength)) {
                ++m_droppedOutside;
                continue;
            }
            auto packet = size_t(read) <= kMaxAudioPacket ? decodeAudioPacket(std::span<const uint8_t>(bytes, size_t(read))) : std::nullopt;
            if (!packet) {
                ++m_badAudio;
                continue;
            }
            if (!m_session) {
                ++m_droppedOutside;
                continue;
            }
            m_buffer->insert(std::move(*packet));
        }
    }

    bool fromSender(const sockaddr_in& from, socklen_t length) const
    {
        // Both address and port must match the session's: another process on the same loopback
        // differs only in its port.
        return length == sizeof from && from.sin_family == AF_INET && from.sin_addr.s_addr == htonl(INADDR_LOOPBACK)
            && ntohs(from.sin_port) == m_audioSource;
    }

    void tick()
    {
        if (!m_session)
            return;
        const uint64_t now = monotonicNow();
        if (now >= m_nextTick) {
            // Computed from the session's start and not added up tick by tick, so late ticks and
            // rounding do not accumulate. At 44100 Hz and no ppm offset, 5 ms is about 220 frames.
            const uint64_t due = framesDue(now - m_start, m_rate, m_options.ppm);
            // Guards the unsigned subtraction below, which would wrap if nothing were due.
            if (due > m_buffer->position()) {
                // At most a second per tick, so a stalled process catches up without a huge block.
                const uint64_t frames = std::min<uint64_t>(due - m_buffer->position(), m_rate);
                m_scratch.resize(frames * m_buffer->channels());
                const size_t fromPackets = m_buffer->play(m_scratch);
                // The volume is applied before measuring, so the reported level is that of the
                // sound after the volume.
                for (float& sample : m_scratch)
                    sample *= m_volume;
                // A block with nothing from packets is not measured, so silence from an underrun
                // does not enter the signal.
                if (fromPackets)
                    m_signal->append(m_scratch, m_buffer->channels());
            }
            // Counted from now, so a stall causes no burst of ticks; the next `due` covers the
            // missed time.
            m_nextTick = now + kTickNanoseconds;
        }
        if (now >= m_nextFill) {
            const uint64_t fill = m_buffer->fill();
            m_fillMin = std::min(m_fillMin, fill);
            m_fillMax = std::max(m_fillMax, fill);
            m_fillSum += fill;
            ++m_fillSamples;
            // Stepped from the previous due time, so the samples keep to a 100 ms grid; after a
            // stall, each call takes one until the grid has caught up.
            m_nextFill += kFillNanoseconds;
        }
        if (now >= m_nextPosition && m_owner >= 0) {
            // The position the clock gives at this instant, not the tick's: a reader can take the pair as exact.
            sendLine(m_owner, Position {framesDue(now - m_start, m_rate, m_options.ppm), now});
            m_nextPosition = now + kPositionNanoseconds;
        }
    }

    // Joins this class's counters with those of the latest session's buffer: `dropped` and `bad`
    // are sums of both. Before the first session the buffer and the signal do not exist, and their
    // fields keep their defaults.
    Statistics statistics() const
    {
        Statistics out;
        out.bad = m_badAudio + m_badControl;
        out.dropped = m_droppedOutside;
        if (m_buffer) {
            out.packets = m_buffer->packets;
            out.gaps = m_buffer->gaps;
            out.late = m_buffer->late;
            out.dropped += m_buffer->dropped;
            out.bad += m_buffer->bad;
            out.underruns = m_buffer->underruns;
            out.played = m_buffer->played;
        }
        out.fillSamples = m_fillSamples;
        if (m_fillSamples) {
            out.fillMin = m_fillMin;
            out.fillMax = m_fillMax;
            // An integer mean: a sum of 100 frames over 3 samples gives 33.
            out.fillMean = m_fillSum / m_fillSamples;
        }
        if (m_signal) {
            out.frequency = m_signal->frequency();
            out.level = m_signal->level();
        }
        return out;
    }

    // May close the connection, and with the owner's also the session, so callers must not hold a
    // Client pointer across it. MSG_NOSIGNAL turns a vanished peer into an error return.
    void sendLine(int fd, const ControlMessage& message)
    {
        const std::string line = encodeControl(message);
        // Control lines are short and the sender reads them; one that does not go out whole ends the connection.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()) && client(fd))
            closeClient(fd);
    }

    Options m_options;
    static constexpr size_t kMaxClients = 4;
    int m_signals = -1, m_listener = -1, m_audio = -1;
    std::vector<Client> m_clients;
    int m_owner = -1;   // the sender's connection
    uint16_t m_controlPort = 0, m_audioPort = 0;
    bool m_ending = false;
    std::string m_entryFile;

    // While true, m_owner is a live connection and both m_buffer and m_signal exist, so the audio
    // path uses them without a null check.
    bool m_session = false;
    uint32_t m_rate = 44100;
    uint16_t m_audioSource = 0;   // the sender's audio port on the loopback
    float m_volume = 1;
    uint64_t m_start = 0, m_nextTick = 0, m_nextPosition = 0, m_nextFill = 0;
    std::unique_ptr<JitterBuffer> m_buffer;
    std::unique_ptr<PlayedSignal> m_signal;
    // Kept between ticks so that its storage is reused.
    std::vector<float> m_scratch;
    // Started over with each session, unlike the counters below, which run for the life of the
    // process.
    uint64_t m_fillMin = UINT64_MAX, m_fillMax = 0, m_fillSum = 0, m_fillSamples = 0;
    uint64_t m_badAudio = 0, m_badControl = 0, m_droppedOutside = 0;
};

} // namespace

int main(int argc, char** argv)
{
    return Receiver(parse(argc, argv)).run();
}
