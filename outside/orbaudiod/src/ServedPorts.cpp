// ServedPorts: the serving loop, the control port that ends it, and the clients' ports.
#include "ServedPorts.h"

#include "platform/Mach/Mach.h"

using namespace platform::mach;

namespace orbaudiod {

namespace {

// The side channels' requests and notices are a header and a few bytes.
constexpr uint32_t kReceiveCapacity = 128 + kMaximumTrailerSize;

} // namespace

// The control port needs a send right beside its receive right, because the stop message is sent
// by copying one. It joins the set so that the stop message wakes the same receive as client
// messages.
ServedPorts::ServedPorts(const char* threadName, Handler handler, std::chrono::milliseconds period, std::function<void()> idle)
    : m_handler(std::move(handler))
    , m_period(period)
    , m_idle(std::move(idle))
    , m_threadName(threadName)
{
    (void)allocate(Right::PortSet, &m_set);
    (void)allocate(Right::Receive, &m_control);
    (void)insertRight(m_control, m_control, MACH_MSG_TYPE_MAKE_SEND);
    (void)moveMember(m_control, m_set);
}

void sendServingStop(PortName control)
{
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof(header);
    header.remotePort = control;
    header.id = kServingStopID;
    (void)send(&header, kWaitForever);
}

// The thread must have ended before the ports it receives on are released; if stop() ran earlier,
// this call finds no thread.
ServedPorts::~ServedPorts()
{
    stop();
    (void)deallocate(m_control);
    (void)modRefs(m_control, Right::Receive, -1);
    (void)modRefs(m_set, Right::PortSet, -1);
}

void ServedPorts::stop()
{
    // Taking the thread out under the lock leaves it to one caller to join. The handler must not
    // call stop(), as the thread would join itself.
    std::unique_ptr<platform::dispatch::Thread> thread;
    {
        std::lock_guard lock(m_threadLock);
        m_stopped = true;
        thread = std::move(m_thread);
    }
    if (!thread)
        return;
    sendServingStop(m_control);
    thread->join();
}

std::optional<PortName> ServedPorts::open()
{
    PortName port = MACH_PORT_NULL;
    if (allocate(Right::Receive, &port) != KERN_SUCCESS)
        return std::nullopt;
    // The notice goes to the port itself, so once served it reaches the handler like any other
    // message.
    PortName previous = MACH_PORT_NULL;
    (void)requestNotification(port, MACH_NOTIFY_NO_SENDERS, 1, port, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
    return port;
}

void ServedPorts::serve(PortName port)
{
    std::lock_guard lock(m_threadLock);
    if (m_stopped)
        return;
    (void)moveMember(port, m_set);
    // Later ports simply join the set the running thread already reads.
    if (!m_thread)
        m_thread = platform::dispatch::Thread::start(m_threadName, [this] { run(); });
}

void ServedPorts::run()
{
    alignas(8) uint8_t buffer[kReceiveCapacity];
    // Without an idle function the wait has no limit, so the empty m_idle is not called.
    const Timeout timeout = m_idle ? Timeout(m_period) : kWaitForever;
    for (;;) {
        auto* header = reinterpret_cast<MessageHeader*>(buffer);
        KernReturn status = receive(header, sizeof(buffer), m_set, timeout);
        if (status == MACH_RCV_TIMED_OUT) {
            m_idle();
            continue;
        }
        if (status == MACH_RCV_TOO_LARGE)
            continue;
        if (status != MACH_MSG_SUCCESS)
            return;
        // Both are compared, so a client's message with the same id still reaches the handler.
        if (header->localPort == m_control && header->id == kServingStopID)
            return;
        // The span points into the buffer the next receive overwrites; a handler must copy what it
        // keeps.
        m_handler(std::span<uint8_t>(buffer, header->size));
    }
}

} // namespace orbaudiod
