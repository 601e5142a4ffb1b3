// TNLogReader: follows the unified system log of one process through the log tool, one line at a time.
#include "TNLogReader.h"

#include "TNAudioDebugLog.h"
#include "TNLegacyLogReaderCleanup.h"
#include "TNLogLineBuffer.h"
#include "TNLogReaderRecords.h"

#include "platform/Combine/Subject.h"
#include "platform/Dispatch/Once.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/System/ChildProcess.h"
#include "platform/System/ProcessInfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using platform::dispatch::Queue;
using platform::dispatch::Source;
using platform::system::ChildProcess;

const std::string_view TNLogReaderScript =
    "\tlog_pid=\"\"\n"
    "\tcleanup() {\n"
    "\t\ttrap - EXIT HUP INT TERM\n"
    "\t\tif [ -n \"$log_pid\" ]; then\n"
    "\t\t\tkill \"$log_pid\" 2>/dev/null || true\n"
    "\t\t\twait \"$log_pid\" 2>/dev/null || true\n"
    "\t\tfi\n"
    "\t}\n"
    "\ttrap cleanup EXIT HUP INT TERM\n"
    "\n"
    "\tpredicate=\"$1\"\n"
    "\t/usr/bin/log stream --style compact --predicate \"$predicate\" --info --debug &\n"
    "\tlog_pid=$!\n"
    "\n"
    "\twhile IFS= read -r _; do :; done";

namespace {

constexpr std::string_view kHeader = "Filtering the log data using ";

const std::shared_ptr<Queue>& deliveryQueue()
{
    static auto* queue = new std::shared_ptr<Queue>(Queue::createSerial("com.velmora.TNLogReader", platform::dispatch::QoS::Utility));
    return *queue;
}

std::string escaped(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == '\'')
            result += '\\';
        result += c;
    }
    return result;
}

void closeBoth(int ends[2])
{
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace

// What the output handler reaches of the reader: it holds this weakly, so a
// reader that is gone receives nothing.
struct TNLogReader::Delivery {
    Callback callback;
    platform::combine::PassthroughSubject<std::string> subject;

    void deliver(const std::vector<std::string>& lines) const
    {
        for (const std::string& line : lines) {
            if (line.find(kHeader) != std::string::npos)
                continue;
            if (callback)
                callback(line);
            subject.send(line);
        }
    }
};

// One launch's output handler and the write end of its lifetime pipe.
struct TNLogReader::Stream {
    std::shared_ptr<Source> output;   // Its cancel handler closes the output pipe's read end.
    int lifetimeWriteEnd = -1;

    void removeOutputHandler() const
    {
        if (output)
            output->cancel();
    }
    void closeLifetimePipe()
    {
        if (lifetimeWriteEnd >= 0)
            ::close(lifetimeWriteEnd);
        lifetimeWriteEnd = -1;
    }
};

TNLogReader::TNLogReader(std::string processName, std::vector<std::string> patterns, Callback callback)
    : m_processName(std::move(processName))
    , m_patterns(std::move(patterns))
    , m_delivery(std::make_shared<Delivery>(Delivery{std::move(callback), {}}))
    , m_queue(deliveryQueue())
{
}

TNLogReader::~TNLogReader()
{
    stop();
    m_delivery->subject.send(platform::combine::Completion::finished());
}

platform::combine::Publisher<std::string> TNLogReader::logSubject() const
{
    return m_delivery->subject.publisher();
}

std::string TNLogReader::predicate(std::string_view processName, const std::vector<std::string>& patterns)
{
    std::string base = "(process == '" + escaped(processName) + "')";
    if (patterns.empty())
        return base;
    std::string joined;
    for (const std::string& pattern : patterns) {
        if (!joined.empty())
            joined += " OR ";
        joined += "(eventMessage CONTAINS[c] '" + escaped(pattern) + "')";
    }
    return base + " AND (" + joined + ")";
}

void TNLogReader::start()
{
    stop();

    ChildProcess::Options options{
        .executable = "/bin/sh",
        .arguments = {"-c", std::string(TNLogReaderScript), "TNLogReader", predicate(m_processName, m_patterns)},
        // The log tool joins the shell's group, by which the clean-up knows it as ours.
        .newProcessGroup = true,
    };
    int output[2];
    int lifetime[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int code = errno;
        TNAudioDebugLog([&] { return "Failed to start log reader: " + std::string(std::strerror(code)); });
        return;
    }
    if (::pipe2(lifetime, O_CLOEXEC) != 0) {
        const int code = errno;
        closeBoth(output);
        TNAudioDebugLog([&] { return "Failed to start log reader: " + std::string(std::strerror(code)); });
        return;
    }
    options.standardOutput = output[1];
    options.standardError = output[1];
    options.standardInput = lifetime[0];

    auto stream = std::make_shared<Stream>();
    const int readEnd = output[0];
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    auto buffer = std::make_shared<TNLogLineBuffer>();
    std::weak_ptr<Delivery> weakDelivery = m_delivery;
    auto self = std::make_shared<std::weak_ptr<Source>>();
    stream->output = Source::createRead(readEnd, m_queue, [weakDelivery, buffer, readEnd, self] {
        auto delivery = weakDelivery.lock();
        if (!delivery)
            return;
        char chunk[65536];
        const ssize_t count = ::read(readEnd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (count <= 0) {
            // The tool and the shell are gone: nothing more will come, and a
            // closed pipe would stay readable for ever.
            if (auto source = self->lock())
                source->cancel();
            return;
        }
        delivery->deliver(buffer->append(std::string_view(chunk, static_cast<size_t>(count))));
    });
    *self = stream->output;
    stream->output->setCancelHandler([readEnd] { ::close(readEnd); });

    auto launched = ChildProcess::launch(options);
    ::close(output[1]);
    ::close(lifetime[0]);
    if (!launched) {
        stream->removeOutputHandler();
        ::close(lifetime[1]);
        TNAudioDebugLog([&] { return "Failed to start log reader: " + launched.error().message; });
        return;
    }
    stream->lifetimeWriteEnd = lifetime[1];
    m_stream = std::move(stream);
    m_task = launched.value();
    if (auto started = platform::system::ProcessInfo::shared()->startTime(m_task->pid())) {
        TNLogReaderRecords::add(m_task->pid(), *started);
        m_recorded = true;
    }
}

void TNLogReader::stop()
{
    if (m_stream) {
        m_stream->removeOutputHandler();
        m_stream->closeLifetimePipe();
        m_stream.reset();
    }
    if (m_task) {
        // The whole group, the log tool with its shell: a shell stopped
        // before it has noted the tool's pid would leave the tool running.
        if (m_task->isRunning())
            m_task->terminateGroup();
        if (std::exchange(m_recorded, false))
            TNLogReaderRecords::remove(m_task->pid());
        m_task.reset();
    }
}

void TNLogReader::cleanUpLegacyReaders()
{
    static platform::dispatch::Once once;
    once.call([] { TNLegacyLogReaderCleanup::run(); });
}
