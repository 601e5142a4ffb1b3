// RemoteLink's lending: send rights that travel as numbers standing for sockets the far end already holds.
#include "platform/Mach/RemoteLinkEntry.h"

#include "platform/Mach/RemotePort.h"
#include "platform/Mach/RemoteSocket.h"

#include <variant>

namespace platform::mach {

namespace {

// An ask or its answer lost to a full socket is asked again after this many
// sweeps, so that a lent socket is not kept for the connection's life.
constexpr uint32_t kSweepsBeforeAskingAgain = 50;

bool reachedByNoRight(const detail::PortObject& port)
{
    const auto* remote = detail::portAs<RemotePort>(port);
    return !remote || !remote->hasSendRights();
}

} // namespace

uint64_t RemoteLink::referenceTo(Entry& lender, const detail::LocalPort& local, uint64_t& fresh)
{
    std::lock_guard lock(m_lock);
    if (lender.portGone)
        return fresh = 0;
    auto found = lender.lent.find(local.id());
    if (found != lender.lent.end() && !found->second.exported.expired()) {
        ++found->second.sent;
        return found->second.number;
    }
    // Recorded before its packet leaves, so that the far end's ask, however
    // early, finds it; only its export, once added, makes it usable for numbers.
    fresh = m_nextLend++;
    if (found != lender.lent.end())
        lender.lentPorts.erase(found->second.number);
    lender.lent[local.id()] = {fresh, 1, {}};
    lender.lentPorts[fresh] = local.id();
    return 0;
}

void RemoteLink::unsendReference(Entry& lender, const detail::LocalPort& local, uint64_t number)
{
    std::lock_guard lock(m_lock);
    auto found = lender.lent.find(local.id());
    if (found != lender.lent.end() && found->second.number == number)
        --found->second.sent;
}

void RemoteLink::lent(
    Entry& lender, const detail::LocalPort& local, uint64_t number, const std::shared_ptr<Entry>& exported)
{
    std::lock_guard lock(m_lock);
    // A record released or replaced meanwhile stays so: numbers for it could
    // find no socket.
    auto found = lender.lent.find(local.id());
    if (found != lender.lent.end() && found->second.number == number)
        found->second.exported = exported;
}

void RemoteLink::answerRelease(Entry& lender, const RemoteRelease& ask)
{
    RemoteRelease answer {RemoteReleaseKind::Granted, ask.number, ask.count};
    {
        std::lock_guard lock(m_lock);
        auto port = lender.lentPorts.find(ask.number);
        if (port != lender.lentPorts.end()) {
            auto record = lender.lent.find(port->second);
            const bool current = record != lender.lent.end() && record->second.number == ask.number;
            if (current && record->second.sent != ask.count) {
                answer.kind = RemoteReleaseKind::Refused; // a number is on its way
            } else {
                // Forgotten before the answer leaves: whatever is sent after it
                // lends a socket afresh.
                if (current)
                    lender.lent.erase(record);
                lender.lentPorts.erase(port);
            }
        }
    }
    auto bytes = encodeRemoteRelease(answer);
    // A full socket loses the answer; the far end asks again.
    (void)sendRemotePacket(lender.socket(), bytes, {});
}

void RemoteLink::releaseAnswered(Entry& from, const RemoteRelease& answer)
{
    Borrowed dropped; // after the lock: the port's destruction comes back to the link
    {
        std::lock_guard lock(m_lock);
        auto found = from.borrowed.find(answer.number);
        if (found == from.borrowed.end() || found->second.sweepsAsking == 0)
            return;
        if (answer.kind == RemoteReleaseKind::Refused) {
            found->second.sweepsAsking = 0;
            return;
        }
        // Granted: no number follows; whatever came was counted before the ask.
        dropped = std::move(found->second);
        from.borrowed.erase(found);
    }
}

detail::CarriedRight RemoteLink::adoptLent(Entry& from, RemoteItem item)
{
    const uint64_t number = item.size;
    Borrowed borrowed;
    detail::CarriedRight right = adoptSend(std::move(item), &borrowed.extra);
    if (auto* send = std::get_if<detail::SendRight>(&right))
        borrowed.port = send->port();
    borrowed.received = 1;
    Borrowed replaced;
    {
        std::lock_guard lock(m_lock);
        if (borrowed.port) {
            Borrowed& slot = from.borrowed[number];
            replaced = std::move(slot);
            slot = std::move(borrowed);
        }
    }
    return right;
}

detail::CarriedRight RemoteLink::adoptReference(Entry& from, uint64_t number)
{
    std::shared_ptr<detail::PortObject> port;
    {
        std::lock_guard lock(m_lock);
        auto found = from.borrowed.find(number);
        if (found != from.borrowed.end()) {
            ++found->second.received;
            port = found->second.port;
        }
    }
    // A number whose socket is gone names a port that died (or a peer that
    // lost count): a dead name, as a right to a dead port would become.
    if (!port || port->isDead())
        return detail::DeadNameRight {};
    return detail::SendRight(std::move(port), false);
}

void RemoteLink::sweepLendingLocked(Entry& entry, std::vector<Ask>& asks, std::vector<Borrowed>& dropped)
{
    for (auto it = entry.lent.begin(); it != entry.lent.end();) {
        if (!it->second.exported.expired()) {
            ++it;
            continue;
        }
        entry.lentPorts.erase(it->second.number);
        it = entry.lent.erase(it);
    }
    for (auto it = entry.borrowed.begin(); it != entry.borrowed.end();) {
        Borrowed& borrowed = it->second;
        if (borrowed.port->isDead()) {
            // Its socket is hung up on: the lender sends no more numbers that matter.
            dropped.push_back(std::move(borrowed));
            it = entry.borrowed.erase(it);
            continue;
        }
        if (borrowed.sweepsAsking > 0 && ++borrowed.sweepsAsking > kSweepsBeforeAskingAgain)
            borrowed.sweepsAsking = 0;
        if (borrowed.sweepsAsking == 0 && reachedByNoRight(*borrowed.port) && entry.connection) {
            borrowed.sweepsAsking = 1;
            asks.push_back({entry.connection, {RemoteReleaseKind::Ask, it->first, borrowed.received}});
        }
        ++it;
    }
}

} // namespace platform::mach
