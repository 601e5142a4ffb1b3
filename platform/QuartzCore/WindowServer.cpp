// platform::quartz::WindowServer: the table of contexts, surfaces, key focus and deferrals; its socket for other
// processes; and the asking side.
#include "platform/QuartzCore/WindowServer.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Check.h"
#include "platform/Mach/Bootstrap.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::quartz {

namespace {

// Keeps one table of contexts, published surfaces, key focus and key deferrals, and answers
// requests against it from this process or from others over a socket. Every request passes through
// call(), which runs Table::handle directly unless connect() succeeded, in which case it opens a
// connection for that one request. On the serving side serveForever reads such requests, takes the
// caller's identity from the socket and hands them to the same Table::handle. Events for another
// process travel over a second, lasting connection made by connect(), and readPushes there queues
// them on the main run loop. The table's state is guarded by its own lock.
enum Op : uint32_t {
    kAllocateContext = 1,
    kRemoveContext,
    kSetRestriction,
    kSetEventMask,
    kSetWindow,
    kPublishSurface,
    kWithdrawSurface,
    kLookUpSurface,
    kContextInfo,
    kMakeFront,
    kStealFocus,
    kReleaseFocus,
    kFocusOwner,
    kDefer,
    kInvalidateDeferral,
    kRouteContextEvent,
    kRouteKeyEvent,
    kSubscribe,
    kDeliver, // Pushed to a subscriber.
};

// The server waits this long for a new connection's request; the asking side waits twice as long
// for the answer.
constexpr int kAnswerTimeoutMs = 2000;
// Travels in the message's `c` field. No process has pid -1, so it cannot be mistaken for a host.
constexpr int32_t kNoRestriction = -1;

// Who asks, as the table sees it. For socket requests it comes from the peer credentials and not
// from the message, so ownership checks do not depend on what the peer writes.
struct Caller {
    pid_t pid;
    uid_t uid;
};

// There is no destructor, so whoever holds the reply closes `fd` or passes it on. What `a` to `d`
// mean depends on the request's op.
struct Reply {
    WindowServerMessage message;
    int fd = -1; // Owned by the reply.
};

Error serverError(const std::string& what)
{
    return Error{"platform.quartz.WindowServer", 1, "Window server: " + what + "."};
}

// The path must leave room for the terminating zero, which the cleared struct already supplies.
// With a 108-byte sun_path, 107 characters fit and 108 are refused. An empty path, meaning no
// bootstrap directory, is refused too.
bool fillAddress(sockaddr_un& address, const std::string& path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// One datagram out, with a descriptor when `fd` is not -1.
bool sendDatagram(int socket, const WindowServerMessage& message, std::span<const uint8_t> payload, int fd, int flags)
{
    // sendmsg only reads these buffers; the casts are there because iovec has no const form.
    // Header and payload go out in one call and so arrive as one record on a SEQPACKET socket.
    iovec parts[2] {{const_cast<WindowServerMessage*>(&message), sizeof message},
        {const_cast<uint8_t*>(payload.data()), payload.size()}};
    msghdr header {};
    header.msg_iov = parts;
    // An empty payload leaves out the second part, whose pointer may then be null.
    header.msg_iovlen = payload.empty() ? 1 : 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &fd, sizeof(int));
    }
    // MSG_NOSIGNAL turns a closed peer into an ordinary failure instead of a SIGPIPE that would
    // end the process. Anything but the full length counts as failure.
    return ::sendmsg(socket, &header, MSG_NOSIGNAL | flags) == ssize_t(sizeof message + payload.size());
}

// One datagram in, waiting up to `timeoutMs` (-1: for ever); a descriptor that came with it is returned in `fd`.
std::optional<std::vector<uint8_t>> receiveDatagram(int socket, int timeoutMs, int* fd)
{
    *fd = -1;
    pollfd waiting {socket, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMs) != 1)
        return std::nullopt;
    // The spare byte lets a datagram one byte over the limit arrive whole, for
    // decodeWindowServerMessage to refuse by its size; a longer one is cut and refused below by
    // MSG_TRUNC.
    std::vector<uint8_t> bytes(sizeof(WindowServerMessage) + WindowServer::kMaxEventSize + 1);
    iovec part {bytes.data(), bytes.size()};
    msghdr header {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    // The control data is walked only after a successful read, since a failed recvmsg does not
    // fill in the header.
    for (cmsghdr* rights = CMSG_FIRSTHDR(&header); received > 0 && rights; rights = CMSG_NXTHDR(&header, rights)) {
        if (rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS
            && rights->cmsg_len == CMSG_LEN(sizeof(int)) && *fd < 0)
            std::memcpy(fd, CMSG_DATA(rights), sizeof(int));
    }
    // A read of 0 is the peer's close. A cut message is dropped whole, and a descriptor already
    // taken from it is closed here because the caller gets -1.
    if (received <= 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
        return std::nullopt;
    }
    bytes.resize(size_t(received));
    return bytes;
}

// Main run loop of this process: what is delivered here.
std::mutex s_handlerLock;
WindowServerEventHandler& handler()
{
    static auto* shared = new WindowServerEventHandler;
    return *shared;
}

// Only queues the event, so it may be called with the table's lock held: the handler runs later,
// on the main run loop, and can call back into the window server without deadlock.
void deliverHere(uint32_t windowNumber, std::vector<uint8_t> event)
{
    dispatch::RunLoop::main().perform([windowNumber, event = std::move(event)]() mutable {
        // The handler is looked up when the event runs, not when it was queued, so a handler set
        // in between gets it. It is copied under the lock and called outside it, which lets it
        // replace itself through setEventHandler. With no handler set the event is dropped.
        WindowServerEventHandler current;
        {
            std::lock_guard guard(s_handlerLock);
            current = handler();
        }
        if (current)
            current(windowNumber, std::move(event));
    });
}

// The single store of state behind local calls and the serving thread. Methods ending in Locked,
// and ownContext, expect m_lock to be held already; the public ones take it themselves, so they
// must not call one another.
class Table {
public:
    Reply handle(const Caller& caller, const WindowServerMessage& request, std::span<const uint8_t> payload, int fd);
    // A subscriber's connection closed: what it owned goes.
    void forget(pid_t pid);
    void addSubscriber(pid_t pid, int fd);
    // The descriptors of subscribers, for the serving thread's poll.
    std::vector<std::pair<pid_t, int>> subscribers();
    void reset();

private:
    struct ContextEntry {
        pid_t owner = 0;
        uid_t uid = 0;
        // Unset means that any process of the owner's user may look the surface up.
        std::optional<pid_t> restricted;
        // Bit n admits events of type n. It starts at 0, so a new context is routed nothing until
        // its owner sets a mask and a window.
        uint64_t mask = 0;
        uint32_t window = 0;
        // The table's own descriptor, -1 for none. Whatever replaces it or erases the entry must
        // close it first.
        int surface = -1;
    };
    struct Deferral {
        pid_t from;
        pid_t to;
        uint32_t window;
    };

    ContextEntry* ownContext(const Caller& caller, uint32_t contextId);
    // A stealer comes before the front process, and the front process before this one. With front
    // 17 and stealer 42 the owner is 42; once 42 releases, it is 17 again.
    pid_t focusOwnerLocked() const { return m_focusStealer.value_or(m_front ? m_front : ::getpid()); }
    // Delivers to a process other than the caller; false when it cannot be reached.
    bool deliverLocked(const Caller& caller, pid_t target, uint32_t window, std::span<const uint8_t> event);
    bool sameUserLocked(pid_t pid, uid_t uid) const;

    std::mutex m_lock;
    uint32_t m_lastContextId = 0;                       // Guarded by m_lock.
    std::map<uint32_t, ContextEntry> m_contexts;        // Guarded by m_lock.
    pid_t m_front = 0;                                  // Guarded by m_lock. 0: the process holding the table.
    std::optional<pid_t> m_focusStealer;                // Guarded by m_lock.
    uint64_t m_lastDeferral = 0;                        // Guarded by m_lock.
    std::map<uint64_t, Deferral> m_deferrals;           // Guarded by m_lock.
    std::map<pid_t, std::pair<int, uid_t>> m_subscribers;   // Guarded by m_lock: descriptor and user.
};

Table& table()
{
    // Never destroyed: the serving thread may use it while the process exits.
    static auto* shared = new Table;
    return *shared;
}

// Null for an unknown id as well as for another process's context, so the requests that change a
// context silently do nothing in both cases. The pointer is good only while m_lock is held.
Table::ContextEntry* Table::ownContext(const Caller& caller, uint32_t contextId)
{
    auto found = m_contexts.find(contextId);
    return found != m_contexts.end() && found->second.owner == caller.pid ? &found->second : nullptr;
}

// A process is known here only if it is this one or has subscribed; for any other pid the answer
// is false, whatever its real user.
bool Table::sameUserLocked(pid_t pid, uid_t uid) const
{
    if (pid == ::getpid())
        return uid == ::geteuid();
    auto found = m_subscribers.find(pid);
    return found != m_subscribers.end() && found->second.second == uid;
}

// True for the caller itself means that nothing was sent: the reply names the caller as target,
// and it must hand the event to itself.
bool Table::deliverLocked(const Caller& caller, pid_t target, uint32_t window, std::span<const uint8_t> event)
{
    if (target == caller.pid)
        return true; // The caller delivers to itself, at once.
    if (target == ::getpid()) {
        deliverHere(window, std::vector<uint8_t>(event.begin(), event.end()));
        return true;
    }
    auto found = m_subscribers.find(target);
    if (found == m_subscribers.end())
        return false;
    // MSG_DONTWAIT because m_lock is held: a subscriber that does not read its socket would
    // otherwise stall every request. When its buffer is full the event is lost and the send
    // reports false.
    return sendDatagram(found->second.first, WindowServerMessage{kDeliver, 0, window, 0, 0}, event, -1, MSG_DONTWAIT);
}

// Takes over `fd`: a branch that keeps it sets it to -1, and whatever is left is closed at the
// end. Requests for contexts the caller does not own change nothing and are not reported as
// errors.
Reply Table::handle(const Caller& caller, const WindowServerMessage& request, std::span<const uint8_t> payload, int fd)
{
    std::lock_guard guard(m_lock);
    Reply reply;
    reply.message.op = request.op;
    switch (request.op) {
    case kAllocateContext:
        // Ids start at 1, which leaves 0 to mean no context. One more increment after UINT32_MAX
        // would wrap to 0 and then hand out ids a second time.
        platform::check(m_lastContextId != UINT32_MAX, "context ids are used up for this session");
        reply.message.a = ++m_lastContextId;
        m_contexts[reply.message.a] = ContextEntry{caller.pid, caller.uid, std::nullopt, 0, 0, -1};
        break;
    case kRemoveContext:
        if (auto* entry = ownContext(caller, request.a)) {
            if (entry->surface >= 0)
                ::close(entry->surface);
            m_contexts.erase(request.a);
        }
        break;
    case kSetRestriction:
        if (auto* entry = ownContext(caller, request.a))
            entry->restricted = request.c == kNoRestriction ? std::nullopt : std::optional<pid_t>(request.c);
        break;
    case kSetEventMask:
        if (auto* entry = ownContext(caller, request.a))
            entry->mask = request.d;
        break;
    case kSetWindow:
        if (auto* entry = ownContext(caller, request.a))
            entry->window = request.b;
        break;
    case kPublishSurface:
        if (auto* entry = ownContext(caller, request.a); entry && fd >= 0) {
            if (entry->surface >= 0)
                ::close(entry->surface);
            // The entry owns the descriptor from here on. Clearing `fd` keeps the common close at
            // the end from closing the stored surface.
            entry->surface = fd;
            fd = -1;
        }
        break;
    case kWithdrawSurface:
        if (auto* entry = ownContext(caller, request.a); entry && entry->surface >= 0) {
            ::close(entry->surface);
            entry->surface = -1;
        }
        break;
    case kLookUpSurface: {
        auto found = m_contexts.find(request.a);
        // 1 is the general refusal, which stays only if duplicating the descriptor fails;
        // surfaceOf turns the codes into errors. The first failing test decides, so a host shut
        // out by a restriction gets 3 even when nothing has been drawn.
        reply.message.c = 1;
        if (request.a == 0 || found == m_contexts.end())
            reply.message.c = 2; // unknown
        else if (found->second.restricted && *found->second.restricted != caller.pid)
            reply.message.c = 3; // restricted to another host
        else if (found->second.surface < 0)
            reply.message.c = 4; // nothing drawn
        else if (found->second.uid != caller.uid)
            reply.message.c = 5; // another user's
        else if ((reply.fd = ::fcntl(found->second.surface, F_DUPFD_CLOEXEC, 0)) >= 0)
            reply.message.c = 0;
        break;
    }
    case kContextInfo: {
        auto found = m_contexts.find(request.a);
        // Another user's context looks the same as an unknown one. An owner of 0 is the sign for
        // none.
        if (found == m_contexts.end() || found->second.uid != caller.uid) {
            reply.message.c = 0;
            break;
        }
        reply.message.c = found->second.owner;
        reply.message.a = found->second.restricted ? uint32_t(*found->second.restricted) : 0; // pids are above 0
        reply.message.b = found->second.window;
        reply.message.d = found->second.mask;
        break;
    }
    case kMakeFront:
        m_front = caller.pid;
        break;
    case kStealFocus:
        m_focusStealer = caller.pid;
        reply.message.c = 0;
        break;
    case kReleaseFocus:
        // An unset stealer never equals a pid, so releasing without having stolen, or after
        // another process stole in turn, answers 1 and changes nothing.
        reply.message.c = m_focusStealer == caller.pid ? 0 : 1;
        if (m_focusStealer == caller.pid)
            m_focusStealer.reset();
        break;
    case kFocusOwner:
        reply.message.c = focusOwnerLocked();
        break;
    case kDefer:
        // The target must be this process or a subscriber of the caller's user, and the window
        // must not be 0. A refusal leaves `d` at 0, which is no valid assertion since ids start at
        // 1.
        if (request.c > 0 && request.b != 0 && sameUserLocked(request.c, caller.uid)) {
            m_deferrals[++m_lastDeferral] = Deferral{caller.pid, request.c, request.b};
            reply.message.d = m_lastDeferral;
        }
        break;
    case kInvalidateDeferral:
        if (auto found = m_deferrals.find(request.d); found != m_deferrals.end() && found->second.from == caller.pid)
            m_deferrals.erase(found);
        break;
    case kRouteContextEvent: {
        auto found = m_contexts.find(request.a);
        // The type is bounded before the shift, because shifting a 64-bit value by 64 or more is
        // undefined. Type 3, for example, needs bit 8 in the mask. A context without a window gets
        // no events.
        const bool wanted = found != m_contexts.end() && found->second.uid == caller.uid && request.b < 64
            && (found->second.mask & (uint64_t(1) << request.b)) && found->second.window != 0;
        if (wanted && deliverLocked(caller, found->second.owner, found->second.window, payload)) {
            reply.message.c = found->second.owner;
            reply.message.b = found->second.window;
        }
        break;
    }
    case kRouteKeyEvent: {
        const pid_t owner = focusOwnerLocked();
        pid_t target = owner;
        uint32_t window = 0;
        // The newest deferral of the focus owner wins.
        for (auto deferral = m_deferrals.rbegin(); deferral != m_deferrals.rend(); ++deferral) {
            if (deferral->second.from == owner) {
                target = deferral->second.to;
                window = deferral->second.window;
                break;
            }
        }
        // `c` stays 0 when the target cannot be reached, which deliveryOf reads as no delivery.
        // The event is not offered to the focus owner instead.
        if (deliverLocked(caller, target, window, payload)) {
            reply.message.c = target;
            reply.message.b = window;
        }
        break;
    }
    default:
        reply.message.c = -1;
        break;
    }
    if (fd >= 0)
        ::close(fd);
    return reply;
}

void Table::forget(pid_t pid)
{
    std::lock_guard guard(m_lock);
    for (auto entry = m_contexts.begin(); entry != m_contexts.end();) {
        if (entry->second.owner != pid) {
            ++entry;
            continue;
        }
        if (entry->second.surface >= 0)
            ::close(entry->second.surface);
        // erase returns the next entry, so the loop must not advance again after it.
        entry = m_contexts.erase(entry);
    }
    // Deferrals to the process go as well as those it made, so keys return to an older deferral or
    // to the focus owner instead of a target that is gone.
    std::erase_if(m_deferrals, [pid](const auto& entry) { return entry.second.from == pid || entry.second.to == pid; });
    if (m_focusStealer == pid)
        m_focusStealer.reset();
    // Back to 0, which makes the process holding the table the front one.
    if (m_front == pid)
        m_front = 0;
    if (auto found = m_subscribers.find(pid); found != m_subscribers.end()) {
        ::close(found->second.first);
        m_subscribers.erase(found);
    }
}

void Table::addSubscriber(pid_t pid, int fd)
{
    std::lock_guard guard(m_lock);
    // One subscription per process: a second one replaces the first, whose descriptor would leak
    // if it were not closed here.
    if (auto found = m_subscribers.find(pid); found != m_subscribers.end())
        ::close(found->second.first);
    ucred peer {};
    socklen_t length = sizeof peer;
    (void)::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length);
    // The user is kept next to the descriptor for sameUserLocked. The table owns the descriptor
    // until forget() or a newer subscription closes it.
    m_subscribers[pid] = {fd, peer.uid};
}

std::vector<std::pair<pid_t, int>> Table::subscribers()
{
    std::lock_guard guard(m_lock);
    std::vector<std::pair<pid_t, int>> list;
    for (const auto& [pid, entry] : m_subscribers)
        list.emplace_back(pid, entry.first);
    return list;
}

// Subscribers stay, so connected processes can go on after a reset, but their contexts and
// deferrals are gone.
void Table::reset()
{
    std::lock_guard guard(m_lock);
    for (auto& [id, entry] : m_contexts)
        if (entry.surface >= 0)
            ::close(entry.surface);
    m_contexts.clear();
    m_deferrals.clear();
    m_focusStealer.reset();
    m_front = 0;
    // The id allocator goes on: ids are never reused in a session.
}

std::atomic<bool> s_connected = false;
std::atomic<bool> s_serving = false;

// The serving thread: new connections (one request each, or a subscription
// that stays), and subscriptions that close.
void serveForever(int listening)
{
    for (;;) {
        // The list is read afresh on each turn, so a subscription accepted in this turn is watched
        // from the next.
        auto subscribers = table().subscribers();
        std::vector<pollfd> waiting {{listening, POLLIN, 0}};
        for (const auto& [pid, fd] : subscribers)
            waiting.push_back({fd, POLLIN, 0});
        if (::poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Slot 0 is the listening socket, so slot n belongs to subscriber n - 1.
        for (size_t index = 1; index < waiting.size(); ++index) {
            if (waiting[index].revents & (POLLIN | POLLHUP | POLLERR)) {
                // A subscriber sends nothing after subscribing: anything else is its end.
                table().forget(subscribers[index - 1].first);
            }
        }
        if (!(waiting[0].revents & POLLIN))
            continue;
        int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ucred peer {};
        socklen_t length = sizeof peer;
        int fd = -1;
        std::optional<std::vector<uint8_t>> bytes;
        // Only a peer running as this process's user has its request read. For others `bytes`
        // stays empty, and the connection is closed below without an answer.
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid())
            bytes = receiveDatagram(connection, kAnswerTimeoutMs, &fd);
        auto decoded = bytes ? decodeWindowServerMessage(*bytes) : std::nullopt;
        if (!decoded) {
            if (fd >= 0)
                ::close(fd);
            ::close(connection);
            continue;
        }
        // Handled here and not in Table::handle because the connection must outlive the request.
        if (decoded->first.op == kSubscribe) {
            if (fd >= 0)
                ::close(fd);
            // The answer goes out before the table knows the connection, so the first datagram the
            // subscriber reads is this answer and not a pushed event.
            if (sendDatagram(connection, WindowServerMessage{kSubscribe, 0, 0, 0, 0}, {}, -1, 0))
                table().addSubscriber(peer.pid, connection);
            else
                ::close(connection);
            continue;
        }
        // The table takes over `fd`, so it is not closed here on any path after this call.
        Reply reply = table().handle(Caller{peer.pid, peer.uid}, decoded->first, decoded->second, fd);
        (void)sendDatagram(connection, reply.message, {}, reply.fd, 0);
        // Sending gave the peer its own descriptor of the file; this one is the server's
        // duplicate.
        if (reply.fd >= 0)
            ::close(reply.fd);
        ::close(connection);
    }
}

// Reads what the window server pushes to this process, for the life of the process.
void readPushes(int subscription)
{
    for (;;) {
        int fd = -1;
        auto bytes = receiveDatagram(subscription, -1, &fd);
        if (fd >= 0)
            ::close(fd);
        if (!bytes)
            return;
        auto decoded = decodeWindowServerMessage(*bytes);
        if (decoded && decoded->first.op == kDeliver)
            deliverHere(decoded->first.b, std::move(decoded->second));
    }
}

int openConnection()
{
    sockaddr_un address;
    if (!fillAddress(address, WindowServer::socketPath()))
        return -1;
    int connection = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return -1;
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        return -1;
    }
    return connection;
}

// One request, to the window server of another process or to this process's own.
Reply call(WindowServerMessage request, std::span<const uint8_t> payload = {}, int fd = -1)
{
    // The table keeps or closes the descriptor it is given, so it gets a duplicate and the
    // caller's stays open, just as when one is sent over the socket.
    if (!s_connected)
        return table().handle(Caller{::getpid(), ::geteuid()}, request, payload,
            fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
    // `c` is -1 and the rest 0, so each wrapper sees a failure in its own terms: context id 0, no
    // context, deferral 0, no delivery.
    Reply failed {WindowServerMessage{request.op, 0, 0, -1, 0}, -1};
    int connection = openConnection();
    if (connection < 0)
        return failed;
    if (!sendDatagram(connection, request, payload, fd, 0)) {
        ::close(connection);
        return failed;
    }
    Reply reply;
    // The server takes connections one at a time and may spend 2000 ms on one that sends nothing;
    // waiting 4000 ms outlasts one such delay.
    auto bytes = receiveDatagram(connection, 2 * kAnswerTimeoutMs, &reply.fd);
    ::close(connection);
    auto decoded = bytes ? decodeWindowServerMessage(*bytes) : std::nullopt;
    if (!decoded) {
        if (reply.fd >= 0)
            ::close(reply.fd);
        return failed;
    }
    reply.message = decoded->first;
    return reply;
}

} // namespace

std::optional<std::pair<WindowServerMessage, std::vector<uint8_t>>> decodeWindowServerMessage(
    std::span<const uint8_t> bytes)
{
    // A bare header is a valid message with an empty payload. The upper bound matches the largest
    // event that the routing calls send.
    if (bytes.size() < sizeof(WindowServerMessage) || bytes.size() > sizeof(WindowServerMessage) + WindowServer::kMaxEventSize)
        return std::nullopt;
    WindowServerMessage message;
    // Copied out because the byte buffer need not be aligned for the struct.
    std::memcpy(&message, bytes.data(), sizeof message);
    return std::pair{message, std::vector<uint8_t>(bytes.begin() + sizeof message, bytes.end())};
}

std::string WindowServer::socketPath()
{
    std::string directory = mach::bootstrapDirectory();
    return directory.empty() ? std::string() : directory + "/windowserver";
}

// Returns success at once for a path already served; a new bootstrap directory gets its own socket
// and thread over the same table. Refused once this process is connected elsewhere, since its
// calls would no longer reach the table here.
Result<void> WindowServer::serve()
{
    static std::mutex lock;
    // Every bootstrap directory this process served (tests make one each); one table behind them all.
    static auto* served = new std::set<std::string>;
    std::lock_guard guard(lock);
    if (s_connected)
        return serverError("this process uses another process's window server");
    sockaddr_un address;
    const std::string path = socketPath();
    if (served->count(path))
        return {};
    if (!fillAddress(address, path))
        return serverError("no bootstrap directory");
    int listening = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listening < 0)
        return serverError("no socket");
    ::unlink(path.c_str());
    // bind creates the socket file and fails if one already exists, hence the unlink just before
    // it.
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, 16) != 0) {
        ::close(listening);
        return serverError("cannot listen at " + path);
    }
    ::chmod(path.c_str(), 0600);
    std::thread(serveForever, listening).detach();
    served->insert(path);
    // From here on connect() is refused in this process.
    s_serving = true;
    return {};
}

// Subscribes first and switches call() over only after the server has answered, so on failure this
// process goes on with its own table. Contexts made in that table before the switch are not
// carried over.
Result<void> WindowServer::connect()
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (s_connected)
        return {};
    if (s_serving)
        return serverError("this process serves the window server");
    int subscription = openConnection();
    if (subscription < 0)
        return serverError("nobody serves it at " + socketPath());
    int fd = -1;
    std::optional<std::vector<uint8_t>> answer;
    if (sendDatagram(subscription, WindowServerMessage{kSubscribe, 0, 0, 0, 0}, {}, -1, 0))
        answer = receiveDatagram(subscription, 2 * kAnswerTimeoutMs, &fd);
    if (fd >= 0)
        ::close(fd);
    if (!answer) {
        ::close(subscription);
        return serverError("it did not take this process");
    }
    std::thread(readPushes, subscription).detach();
    s_connected = true;
    return {};
}

bool WindowServer::isConnected()
{
    return s_connected;
}

uint32_t WindowServer::allocateContextId()
{
    // 0 when the window server could not be reached; lookups treat that id as unknown.
    return call({kAllocateContext, 0, 0, 0, 0}).message.a;
}

void WindowServer::removeContext(uint32_t contextId)
{
    (void)call({kRemoveContext, contextId, 0, 0, 0});
}

void WindowServer::setContextRestriction(uint32_t contextId, std::optional<pid_t> host)
{
    (void)call({kSetRestriction, contextId, 0, host ? int32_t(*host) : kNoRestriction, 0});
}

void WindowServer::setContextEventMask(uint32_t contextId, uint64_t mask)
{
    (void)call({kSetEventMask, contextId, 0, 0, mask});
}

void WindowServer::setContextWindow(uint32_t contextId, uint32_t windowNumber)
{
    (void)call({kSetWindow, contextId, windowNumber, 0, 0});
}

std::optional<WindowServerContext> WindowServer::context(uint32_t contextId)
{
    if (contextId == 0)
        return std::nullopt;
    const WindowServerMessage answer = call({kContextInfo, contextId, 0, 0, 0}).message;
    // Covers both an unknown or foreign context, answered with 0, and a failed call, which gives
    // -1.
    if (answer.c <= 0)
        return std::nullopt;
    WindowServerContext context;
    context.owner = answer.c;
    if (answer.a)
        context.restrictedHost = pid_t(answer.a);
    context.windowNumber = answer.b;
    context.eventMask = answer.d;
    return context;
}

void WindowServer::publishSurface(uint32_t contextId, int fd)
{
    // The caller's `fd` stays open and remains the caller's to close.
    if (contextId != 0 && fd >= 0)
        (void)call({kPublishSurface, contextId, 0, 0, 0}, {}, fd);
}

void WindowServer::withdrawSurface(uint32_t contextId)
{
    (void)call({kWithdrawSurface, contextId, 0, 0, 0});
}

namespace {

// On success the descriptor passes to the caller. An error reply that still carries one has it
// closed here.
Result<int> surfaceOf(Reply reply)
{
    if (reply.message.c == 0 && reply.fd >= 0)
        return reply.fd;
    if (reply.fd >= 0)
        ::close(reply.fd);
    switch (reply.message.c) {
    case 2: return serverError("no surface: unknown context");
    case 3: return serverError("no surface: the context is restricted to another host");
    case 4: return serverError("no surface: nothing drawn for the context");
    case 5: return serverError("no surface: another user's surface");
    default: return serverError("no surface: refused");
    }
}

} // namespace

Result<int> WindowServer::lookUpSurface(uint32_t contextId)
{
    return surfaceOf(call({kLookUpSurface, contextId, 0, 0, 0}));
}

Result<int> WindowServer::lookUpSurfaceAs(uint32_t contextId, pid_t requesterPid, uid_t requesterUid)
{
    // Goes to the table in this process directly, even when connected, because the requester is
    // the peer named in the arguments and not this process.
    return surfaceOf(table().handle(Caller{requesterPid, requesterUid}, {kLookUpSurface, contextId, 0, 0, 0}, {}, -1));
}

void WindowServer::makeFrontProcess()
{
    (void)call({kMakeFront, 0, 0, 0, 0});
}

int WindowServer::stealKeyFocus(uint32_t options)
{
    return call({kStealFocus, 0, options, 0, 0}).message.c;
}

int WindowServer::releaseKeyFocus()
{
    return call({kReleaseFocus, 0, 0, 0, 0}).message.c;
}

pid_t WindowServer::keyFocusOwner()
{
    return call({kFocusOwner, 0, 0, 0, 0}).message.c;
}

uint64_t WindowServer::deferKeys(pid_t targetPid, uint32_t windowNumber)
{
    return call({kDefer, 0, windowNumber, int32_t(targetPid), 0}).message.d;
}

void WindowServer::invalidateDeferral(uint64_t assertion)
{
    (void)call({kInvalidateDeferral, 0, 0, 0, assertion});
}

void WindowServer::setEventHandler(WindowServerEventHandler handler)
{
    std::lock_guard guard(s_handlerLock);
    platform::quartz::handler() = std::move(handler);
}

namespace {

WindowServerDelivery deliveryOf(const WindowServerMessage& answer)
{
    // The target can be the calling process itself; the event was then not queued, and the caller
    // delivers it to the window named here.
    return answer.c > 0 ? WindowServerDelivery{answer.c, answer.b} : WindowServerDelivery {};
}

} // namespace

WindowServerDelivery WindowServer::routeContextEvent(uint32_t contextId, uint32_t type, std::span<const uint8_t> event)
{
    // Checked before the call so that the limit is the same for local and remote routing; the
    // table itself does not test the size.
    if (event.size() > kMaxEventSize)
        return {};
    return deliveryOf(call({kRouteContextEvent, contextId, type, 0, 0}, event).message);
}

WindowServerDelivery WindowServer::routeKeyEvent(std::span<const uint8_t> event)
{
    if (event.size() > kMaxEventSize)
        return {};
    return deliveryOf(call({kRouteKeyEvent, 0, 0, 0, 0}, event).message);
}

void WindowServer::resetForTesting()
{
    table().reset();
}

} // namespace platform::quartz
