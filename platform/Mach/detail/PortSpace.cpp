// PortSpace: the process's table of port names and the rights each one denotes.
#include "platform/Mach/detail/PortSpace.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/detail/PortSpaceInternal.h"

#include <array>
#include <unordered_map>

namespace platform::mach::detail {

using namespace portspace;

namespace {

// Maps each port name to an entry of rights and answers the calls that make, count, move and drop
// them. A right leaves the table through validateLocked and then takeLocked, and enters through
// copyOutLocked, which picks or makes its name; restoreLocked puts a right back under a name the
// caller gives. Two indexes lead from a port's id back to its names, one for receive and send
// rights and one for send-once rights, and they must change together with the entries. Methods
// ending in Locked expect m_lock to be held. Rights to be dropped go into a Garbage object that
// outlives the lock, and a port's death comes back through portDied, which turns its names into
// dead names.
constexpr uint32_t kMaximumUserReferences = 0xFFFE;

// A receive right, a port set or a send-once right is held once: it may only be
// dropped (-1) or left alone (0).
KernReturn checkSingleRight(bool held, int32_t delta)
{
    // The missing right is reported first, so a bad delta on a name without the right gives
    // KERN_INVALID_RIGHT, not KERN_INVALID_VALUE.
    if (!held)
        return KERN_INVALID_RIGHT;
    if (delta > 0 || delta < -1)
        return KERN_INVALID_VALUE;
    return KERN_SUCCESS;
}

// Send rights and dead names count user references; `refs` changes only on success.
KernReturn addUserReferences(uint32_t& refs, int32_t delta)
{
    // A count of zero means the name does not hold this right at all, so even a delta of 0 or +1
    // fails here; references can be added only to a right that is already held.
    if (refs == 0)
        return KERN_INVALID_RIGHT;
    // The sum is made in 64 bits so that neither end wraps: 2 references with a delta of -3 give
    // -1 and are refused, and 0xFFFE with +1 gives 0xFFFF, one past the maximum. A result of
    // exactly 0 is allowed and tells the caller that the right is gone.
    int64_t result = int64_t(refs) + delta;
    if (result < 0)
        return KERN_INVALID_VALUE;
    if (result > kMaximumUserReferences)
        return KERN_UREFS_OVERFLOW;
    refs = static_cast<uint32_t>(result);
    return KERN_SUCCESS;
}

// What earlier uses of one message took from each name. A message names a
// few: they are found in a short list on the stack, and only past that in a map.
class TakenCounts {
public:
    // Returns the running count for a name, starting at zero the first time the name is seen. The
    // caller changes it through the reference, which later lookups do not invalidate: the array
    // never moves and an unordered_map keeps its elements in place.
    uint32_t& operator[](PortName name)
    {
        for (size_t index = 0; index < m_count; ++index)
            if (m_names[index] == name)
                return m_taken[index];
        // The first eight distinct names stay in the arrays and later ones go to the map. Since
        // the arrays are searched first and nothing is removed, a name never has a count in both
        // places.
        if (m_count == kInline)
            return m_overflow[name];
        m_names[m_count] = name;
        m_taken[m_count] = 0;
        return m_taken[m_count++];
    }

private:
    static constexpr size_t kInline = 8;
    // Left uninitialized: only the first m_count slots of the two arrays hold values, and
    // operator[] writes both before it raises m_count.
    std::array<PortName, kInline> m_names;
    std::array<uint32_t, kInline> m_taken;
    size_t m_count = 0;
    std::unordered_map<PortName, uint32_t> m_overflow;
};

} // namespace

PortSpace& PortSpace::shared()
{
    // Never destroyed: threads' reply ports and rights held by static objects
    // are released during exit, after static destructors may have run.
    static PortSpace* space = new PortSpace();
    return *space;
}

PortName PortSpace::newNameLocked()
{
    // A name is not reused before the space has gone through the 2^24 others,
    // so a stale name fails instead of reaching someone else's right. The low
    // byte keeps a generation-like pattern. A process that makes a right per
    // message goes round in hours: a name still held is then skipped, since
    // taking it would replace that right.
    do {
        // Names advance in steps of 0x100 so the low byte stays the same: from the initial 0x103
        // the first name is 0x203, the next 0x303.
        m_lastName += 0x100;
        if (!isValidName(m_lastName))
            m_lastName = 0x203;
    } while (m_entries.contains(m_lastName));
    return m_lastName;
}

void PortSpace::setLastNameForTesting(PortName name)
{
    std::lock_guard lock(m_lock);
    m_lastName = name;
}

PortSpace::Entry* PortSpace::findLocked(PortName name)
{
    auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->second;
}

KernReturn PortSpace::receivePortLocked(PortName name, LocalPort** port)
{
    Entry* entry = findLocked(name);
    if (!entry)
        return KERN_INVALID_NAME;
    if (!entry->receive.port())
        return KERN_INVALID_RIGHT;
    *port = entry->receive.port().get();
    return KERN_SUCCESS;
}

// Leaves portId and m_namesByPort to the callers. insertRight finds them set by the receive right,
// copyOutLocked reaches the entry through that index, and restoreLocked writes both after the
// call.
void PortSpace::addSendRight(Entry& entry, SendRight right, Garbage& garbage)
{
    // The entry keeps one right for all its user references; the others go.
    if (entry.sendRefs++ == 0)
        entry.send = std::move(right);
    else
        garbage.take(std::move(right));
}

// Several names can hold send-once rights to one port, so the port's whole range is searched for
// the pair with this name. The entry itself stays in the table, possibly empty, and the caller
// must still run cleanUpLocked on it.
SendOnceRight PortSpace::takeSendOnceLocked(PortName name, Entry& entry)
{
    auto range = m_sendOnceNamesByPort.equal_range(entry.portId);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == name) {
            auto node = m_sendOnceNamesByPort.extract(it);
            if (m_spareSendOnceName.empty())
                m_spareSendOnceName = std::move(node);
            // The walk has to end here, because the iterator no longer belongs to the map once its
            // node has been extracted.
            break;
        }
    entry.portId = 0;
    return std::move(entry.sendOnce);
}

// Brings the indexes and the table back in line after a right has left an entry, and removes the
// entry when nothing is left in it. Pointers and references to the entry may be invalid
// afterwards, so callers make this their last use of it. A name that is not in the table is
// ignored.
void PortSpace::cleanUpLocked(PortName name, Garbage& garbage)
{
    auto found = m_entries.find(name);
    if (found == m_entries.end())
        return;
    Entry& entry = found->second;
    if (entry.portId && !entry.receive.port() && entry.sendRefs == 0) {
        auto mapped = m_namesByPort.find(entry.portId);
        // The index has one name per port, and it need not be this one. A send-once name left
        // alone by modRefs with a delta of 0 gets here with its portId set, while the index may
        // lead to another name that holds the port's send right; that mapping must survive.
        if (mapped != m_namesByPort.end() && mapped->second == name)
            m_namesByPort.erase(mapped);
        // A send-once right still needs portId, since takeSendOnceLocked uses it to find the name
        // in the send-once index.
        if (!entry.sendOnce.port())
            entry.portId = 0;
    }
    if (!entry.empty())
        return;
    // A pending dead-name request does not keep an entry alive. It is moved out before the node is
    // kept as a spare, so that the spare holds no right and the request is dropped only after the
    // lock is released.
    if (entry.deadNameRequest.port())
        garbage.take(std::move(entry.deadNameRequest));
    auto node = m_entries.extract(found);
    if (m_spareEntry.empty())
        m_spareEntry = std::move(node);
}

PortSpace::Entry& PortSpace::newEntryLocked(PortName name)
{
    if (m_spareEntry.empty())
        return m_entries[name];
    m_spareEntry.key() = name;
    // Kept only once empty (cleanUpLocked), so its rights are all gone: a
    // fresh Entry assigned over it would let go of each of them again.
    Entry& spare = m_spareEntry.mapped();
    platform::check(
        spare.empty() && !spare.send.port() && !spare.deadNameRequest.port(), "a spare entry holds no right");
    spare.portId = 0;
    auto inserted = m_entries.insert(std::move(m_spareEntry));
    // When a key is already present, insert hands the node back instead of destroying it, so the
    // spare is kept for the next name.
    if (!inserted.inserted)
        m_spareEntry = std::move(inserted.node); // The name was in use: it keeps its entry.
    return inserted.position->second;
}

void PortSpace::indexSendOnceLocked(uint64_t portId, PortName name)
{
    if (m_spareSendOnceName.empty()) {
        m_sendOnceNamesByPort.emplace(portId, name);
        return;
    }
    m_spareSendOnceName.key() = portId;
    m_spareSendOnceName.mapped() = name;
    // A multimap accepts equal keys, so this insert always succeeds and leaves the spare handle
    // empty, ready for takeSendOnceLocked to fill again.
    m_sendOnceNamesByPort.insert(std::move(m_spareSendOnceName));
}

KernReturn PortSpace::allocate(Right right, PortName* name)
{
    if (!name)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(m_lock);
    Entry entry;
    switch (right) {
    case Right::Receive: {
        auto port = LocalPort::create();
        entry.portId = port->id();
        entry.receive = ReceiveRight(std::move(port));
        break;
    }
    case Right::PortSet: entry.set = PortSetObject::create(); break;
    case Right::DeadName: entry.deadRefs = 1; break;
    default: return KERN_INVALID_VALUE;
    }
    PortName newName = newNameLocked();
    // Indexing the port from the start lets copyOutLocked put a send right that arrives later
    // under the same name as the receive right. Port sets and dead names have a portId of 0 and
    // are not indexed.
    if (entry.portId)
        m_namesByPort[entry.portId] = newName;
    m_entries.emplace(newName, std::move(entry));
    *name = newName;
    return KERN_SUCCESS;
}

KernReturn PortSpace::insertRight(PortName name, PortName right, Disposition disposition)
{
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock is
    // released first and the collected rights are dropped after it. Swapping the two lines would
    // run their destructors under m_lock, which portDied also takes. The other methods with a
    // Garbage keep the same order.
    Garbage garbage;
    std::lock_guard lock(m_lock);
    Entry* entry = findLocked(name);
    if (!entry)
        return KERN_INVALID_NAME;
    // A right can only be added to the name that already holds it; inserting under a different
    // name is not supported.
    if (name != right)
        return KERN_INVALID_VALUE;
    switch (disposition) {
    case MACH_MSG_TYPE_MAKE_SEND: {
        if (!entry->receive.port())
            return KERN_INVALID_RIGHT;
        if (entry->sendRefs >= kMaximumUserReferences)
            return KERN_UREFS_OVERFLOW;
        addSendRight(*entry, SendRight(entry->receive.port(), true), garbage);
        return KERN_SUCCESS;
    }
    case MACH_MSG_TYPE_COPY_SEND:
    case MACH_MSG_TYPE_MOVE_SEND:
        // Source and target are the same name, so a move gives back the reference it takes and
        // changes nothing, while a copy adds one: with 3 references, MOVE_SEND leaves 3 and
        // COPY_SEND makes 4.
        if (entry->sendRefs == 0)
            return KERN_INVALID_RIGHT;
        if (disposition == MACH_MSG_TYPE_COPY_SEND) {
            if (entry->sendRefs >= kMaximumUserReferences)
                return KERN_UREFS_OVERFLOW;
            ++entry->sendRefs;
        }
        return KERN_SUCCESS;
    default: return KERN_INVALID_VALUE;
    }
}

// Drops one reference of the first kind found, in the order send-once, send, dead name. A name
// with only a receive right or a port set gets KERN_INVALID_RIGHT; those are dropped through
// modRefs. A name that isValidName refuses counts as success when it is not in the table.
KernReturn PortSpace::deallocate(PortName name)
{
    Right right;
    {
        std::lock_guard lock(m_lock);
        Entry* entry = findLocked(name);
        if (!entry)
            return isValidName(name) ? KERN_INVALID_NAME : KERN_SUCCESS;
        if (entry->sendOnce.port())
            right = Right::SendOnce;
        else if (entry->sendRefs > 0)
            right = Right::Send;
        else if (entry->deadRefs > 0)
            right = Right::DeadName;
        else
            return KERN_INVALID_RIGHT;
    }
    // The block above ends before this call because modRefs takes m_lock itself.
    return modRefs(name, right, -1);
}

KernReturn PortSpace::modRefs(PortName name, Right right, int32_t delta)
{
    Garbage garbage;
    std::lock_guard lock(m_lock);
    Entry* entry = findLocked(name);
    if (!entry)
        return KERN_INVALID_NAME;
    KernReturn result = KERN_SUCCESS;
    switch (right) {
    case Right::Receive:
        result = checkSingleRight(entry->receive.port() != nullptr, delta);
        // If the name also has send references, cleanUpLocked leaves its portId and index in
        // place. Destroying the receive right after the lock is released leads to portDied, which
        // needs that index: a name with 2 send references ends up with 2 dead ones.
        if (result == KERN_SUCCESS && delta == -1)
            garbage.take(std::move(entry->receive));
        break;
    case Right::PortSet:
        result = checkSingleRight(entry->set != nullptr, delta);
        if (result == KERN_SUCCESS && delta == -1)
            garbage.sets.push_back(std::move(entry->set));
        break;
    case Right::Send:
        result = addUserReferences(entry->sendRefs, delta);
        // The entry stores one send right for all its references, so the right itself goes only
        // when the count reaches zero.
        if (result == KERN_SUCCESS && entry->sendRefs == 0)
            garbage.take(std::move(entry->send));
        break;
    case Right::SendOnce:
        result = checkSingleRight(entry->sendOnce.port() != nullptr, delta);
        if (result == KERN_SUCCESS && delta == -1)
            garbage.take(takeSendOnceLocked(name, *entry));
        break;
    case Right::DeadName: result = addUserReferences(entry->deadRefs, delta); break;
    }
    if (result != KERN_SUCCESS)
        return result;
    // Runs on success even for a delta of 0, and may erase the entry, so `entry` must not be used
    // after it.
    cleanUpLocked(name, garbage);
    return KERN_SUCCESS;
}

KernReturn PortSpace::getRefs(PortName name, Right right, uint32_t* refs)
{
    if (!refs)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(m_lock);
    Entry* entry = findLocked(name);
    if (!entry)
        return KERN_INVALID_NAME;
    switch (right) {
    // A name that exists without the requested right is not an error: the count is 0 and the call
    // succeeds.
    case Right::Receive: *refs = entry->receive.port() ? 1 : 0; break;
    case Right::PortSet: *refs = entry->set ? 1 : 0; break;
    case Right::Send: *refs = entry->sendRefs; break;
    case Right::SendOnce: *refs = entry->sendOnce.port() ? 1 : 0; break;
    case Right::DeadName: *refs = entry->deadRefs; break;
    default: return KERN_INVALID_VALUE;
    }
    return KERN_SUCCESS;
}

KernReturn PortSpace::typeOf(PortName name, uint32_t* type)
{
    if (!type)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(m_lock);
    Entry* entry = findLocked(name);
    if (!entry)
        return KERN_INVALID_NAME;
    // The bits add up, since one name can hold several rights: a receive right with send
    // references reports both RECEIVE and SEND.
    uint32_t bits = 0;
    if (entry->receive.port())
        bits |= MACH_PORT_TYPE_RECEIVE;
    if (entry->sendRefs)
        bits |= MACH_PORT_TYPE_SEND;
    if (entry->sendOnce.port())
        bits |= MACH_PORT_TYPE_SEND_ONCE;
    if (entry->set)
        bits |= MACH_PORT_TYPE_PORT_SET;
    if (entry->deadRefs)
        bits |= MACH_PORT_TYPE_DEAD_NAME;
    *type = bits;
    return KERN_SUCCESS;
}

// Puts the port into a set, moves it from one set to another, or takes it out of its set when
// `set` is MACH_PORT_NULL. The names are resolved under the lock, and the shared pointers keep
// port and set alive for the steps done after it is released.
KernReturn PortSpace::moveMember(PortName member, PortName set)
{
    std::shared_ptr<LocalPort> port;
    std::shared_ptr<PortSetObject> target;
    {
        std::lock_guard lock(m_lock);
        Entry* entry = findLocked(member);
        if (!entry)
            return KERN_INVALID_NAME;
        if (!entry->receive.port())
            return KERN_INVALID_RIGHT;
        port = entry->receive.port();
        if (set != MACH_PORT_NULL) {
            Entry* setEntry = findLocked(set);
            if (!setEntry)
                return KERN_INVALID_NAME;
            if (!setEntry->set)
                return KERN_INVALID_RIGHT;
            target = setEntry->set;
        }
    }
    auto current = port->set();
    // Both null means a removal was asked for a port that is in no set. This must come before the
    // equality test below, which would otherwise report success.
    if (!target && !current)
        return KERN_NOT_IN_SET;
    if (current == target)
        return KERN_SUCCESS;
    if (current)
        current->remove(*port);
    port->setSet(target);
    if (target)
        target->add(port);
    return KERN_SUCCESS;
}

KernReturn PortSpace::setContext(PortName name, uint64_t context)
{
    std::lock_guard lock(m_lock);
    // A borrowed pointer: the entry's receive right owns the port, so it is used only while the
    // lock is held.
    LocalPort* port = nullptr;
    if (KernReturn result = receivePortLocked(name, &port); result != KERN_SUCCESS)
        return result;
    port->setContext(context);
    return KERN_SUCCESS;
}

KernReturn PortSpace::getContext(PortName name, uint64_t* context)
{
    if (!context)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(m_lock);
    LocalPort* port = nullptr;
    if (KernReturn result = receivePortLocked(name, &port); result != KERN_SUCCESS)
        return result;
    *context = port->context();
    return KERN_SUCCESS;
}

KernReturn PortSpace::setQueueLimit(PortName name, uint32_t limit)
{
    std::lock_guard lock(m_lock);
    LocalPort* port = nullptr;
    if (KernReturn result = receivePortLocked(name, &port); result != KERN_SUCCESS)
        return result;
    // Checked after the name, so a bad name is reported ahead of a bad limit.
    if (limit < 1 || limit > MACH_PORT_QLIMIT_MAX)
        return KERN_INVALID_VALUE;
    port->setQueueLimit(limit);
    return KERN_SUCCESS;
}

KernReturn PortSpace::getStatus(PortName name, PortStatus* status)
{
    if (!status)
        return KERN_INVALID_ARGUMENT;
    std::lock_guard lock(m_lock);
    LocalPort* port = nullptr;
    if (KernReturn result = receivePortLocked(name, &port); result != KERN_SUCCESS)
        return result;
    *status = port->status();
    return KERN_SUCCESS;
}

// A request fires at most once, because its right is moved out of the entry. The message is only
// queued here, as the lock is held.
void PortSpace::fireDeadNameLocked(PortName name, Entry& entry, Garbage& garbage)
{
    if (!entry.deadNameRequest.port())
        return;
    // The notification carries the name with a reference of its own.
    ++entry.deadRefs;
    // Only the part after the message header is passed on; the header's size is subtracted from
    // both the start and the length.
    DeadNameNotification body;
    body.name = name;
    garbage.notifications.emplace_back(std::move(entry.deadNameRequest),
        makeKernelMessage(MACH_NOTIFY_DEAD_NAME, reinterpret_cast<const std::byte*>(&body) + sizeof(MessageHeader),
            sizeof body - sizeof(MessageHeader)));
}

KernReturn PortSpace::requestNotification(
    PortName name, MessageId variant, uint32_t sync, PortName notify, Disposition disposition, PortName* previous)
{
    if (!previous)
        return KERN_INVALID_ARGUMENT;
    if (variant != MACH_NOTIFY_NO_SENDERS && variant != MACH_NOTIFY_DEAD_NAME)
        return KERN_INVALID_VALUE;
    Garbage garbage;
    std::lock_guard lock(m_lock);
    Entry* entry = findLocked(name);
    if (!entry)
        return KERN_INVALID_NAME;
    if (variant == MACH_NOTIFY_NO_SENDERS && !entry->receive.port())
        return KERN_INVALID_RIGHT;
    // A name that is already dead may be watched as well; the request then fires at once, further
    // down.
    if (variant == MACH_NOTIFY_DEAD_NAME && entry->sendRefs == 0 && !entry->sendOnce.port() && entry->deadRefs == 0)
        return KERN_INVALID_RIGHT;
    SendOnceRight notifyRight;
    if (notify != MACH_PORT_NULL) {
        if (disposition != MACH_MSG_TYPE_MAKE_SEND_ONCE && disposition != MACH_MSG_TYPE_MOVE_SEND_ONCE)
            return KERN_INVALID_VALUE;
        const Use use{notify, disposition, KERN_INVALID_CAPABILITY};
        // takeLocked expects a name and disposition that have passed this check.
        KernReturn status = validateLocked(std::span(&use, 1));
        if (status != KERN_SUCCESS)
            return status;
        CarriedRight taken = takeLocked(notify, disposition, garbage);
        auto* once = std::get_if<SendOnceRight>(&taken);
        if (!once)
            return KERN_INVALID_CAPABILITY;
        notifyRight = std::move(*once);
        entry = findLocked(name); // The take may have erased other entries.
        if (!entry)
            return KERN_INVALID_NAME;
    }
    // The earlier request is not dropped but goes back to the caller under a name, or as
    // MACH_PORT_NULL if there was none. With a null `notify` the right installed below is empty,
    // which cancels the request.
    SendOnceRight old;
    if (variant == MACH_NOTIFY_NO_SENDERS) {
        old = entry->receive.port()->requestNoSenders(std::move(notifyRight), sync);
    } else {
        old = std::move(entry->deadNameRequest);
        entry->deadNameRequest = std::move(notifyRight);
        // No later death would trigger the request on a name that is already dead, so it is sent
        // now and does not stay in the entry.
        bool dead = entry->sendRefs == 0 && !entry->sendOnce.port() && entry->deadRefs > 0;
        if (dead)
            fireDeadNameLocked(name, *entry, garbage);
    }
    Disposition kind;
    *previous = old.port() ? copyOutLocked(CarriedRight(std::move(old)), &kind, garbage) : MACH_PORT_NULL;
    return KERN_SUCCESS;
}

// Only reads the table; what the uses would take is counted in `moved`. Each use brings its own
// failure code, and the first one that fails decides the result. Null names are skipped.
KernReturn PortSpace::validateLocked(std::span<const Use> uses)
{
    // Counts what earlier uses in the same message take from each name, so
    // that a message moving one right twice is refused as a whole.
    TakenCounts moved;
    for (const Use& use : uses) {
        if (use.name == MACH_PORT_NULL)
            continue;
        if (!isValidDisposition(use.disposition))
            return use.failure;
        if (use.name == MACH_PORT_DEAD) {
            // MACH_PORT_DEAD can stand in for a send or send-once right, but it has no receive
            // right to move or make rights from.
            if (use.disposition == MACH_MSG_TYPE_MOVE_SEND || use.disposition == MACH_MSG_TYPE_COPY_SEND
                || use.disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE)
                continue;
            return use.failure;
        }
        Entry* entry = findLocked(use.name);
        if (!entry)
            return use.failure;
        uint32_t& taken = moved[use.name];
        switch (use.disposition) {
        case MACH_MSG_TYPE_MOVE_RECEIVE:
        case MACH_MSG_TYPE_MAKE_SEND:
        case MACH_MSG_TYPE_MAKE_SEND_ONCE:
            if (!entry->receive.port())
                return use.failure;
            if (use.disposition == MACH_MSG_TYPE_MOVE_RECEIVE && taken++ > 0)
                return use.failure;
            break;
        case MACH_MSG_TYPE_MOVE_SEND:
            // Dead references count too, so a name whose port has died can still be moved. With
            // one reference the first move compares 1 with 0 and passes; the second compares 1
            // with 1 and is refused.
            if (entry->sendRefs + entry->deadRefs <= taken++)
                return use.failure;
            break;
        case MACH_MSG_TYPE_COPY_SEND:
            if (entry->sendRefs == 0 && entry->deadRefs == 0)
                return use.failure;
            break;
        case MACH_MSG_TYPE_MOVE_SEND_ONCE:
            if ((!entry->sendOnce.port() && entry->deadRefs == 0) || taken++ > 0)
                return use.failure;
            break;
        default: return use.failure;
        }
    }
    return KERN_SUCCESS;
}

// Carries out one use that validateLocked accepted. A MOVE takes the right or one reference out of
// the entry, a MAKE or COPY builds a new right, and a name that has become dead yields
// DeadNameRight. The entry may be gone on return, so callers must look names up again.
CarriedRight PortSpace::takeLocked(PortName name, Disposition disposition, Garbage& garbage)
{
    if (name == MACH_PORT_NULL)
        return std::monostate{};
    if (name == MACH_PORT_DEAD)
        return DeadNameRight{};
    Entry* entry = findLocked(name);
    platform::check(entry != nullptr, "a validated name is in the space");
    CarriedRight result;
    switch (disposition) {
    case MACH_MSG_TYPE_MOVE_RECEIVE: {
        auto port = entry->receive.port();
        // The port leaves its set before it travels, so the set does not go on listing a port that
        // this name no longer receives from.
        if (auto set = port->set()) {
            set->remove(*port);
            port->setSet(nullptr);
        }
        result = std::move(entry->receive);
        break;
    }
    case MACH_MSG_TYPE_MAKE_SEND:
        result.emplace<SendRight>(entry->receive.port(), true);
        break;
    case MACH_MSG_TYPE_MAKE_SEND_ONCE:
        result.emplace<SendOnceRight>(entry->receive.port());
        break;
    case MACH_MSG_TYPE_COPY_SEND:
        // Returns without cleaning up, since a copy takes nothing from the entry.
        if (entry->sendRefs == 0)
            return DeadNameRight{};
        result.emplace<SendRight>(entry->send.port(), false);
        break;
    case MACH_MSG_TYPE_MOVE_SEND:
        if (entry->sendRefs == 0) {
            --entry->deadRefs;
            result = DeadNameRight{};
        } else if (--entry->sendRefs == 0) {
            result = std::move(entry->send);
        } else {
            result.emplace<SendRight>(entry->send.port(), false);
        }
        break;
    case MACH_MSG_TYPE_MOVE_SEND_ONCE:
        if (!entry->sendOnce.port()) {
            --entry->deadRefs;
            result = DeadNameRight{};
        } else {
            result = takeSendOnceLocked(name, *entry);
        }
        break;
    default: platform::fail("takeLocked with an unvalidated disposition");
    }
    cleanUpLocked(name, garbage);
    return result;
}

// Puts a right back under a given name, where copyOutLocked would choose one. The lookup creates
// the entry again if takeLocked emptied and removed it.
void PortSpace::restoreLocked(PortName name, CarriedRight right, Garbage& garbage)
{
    if (!isValidName(name))
        return;
    Entry& entry = m_entries[name];
    if (std::holds_alternative<DeadNameRight>(right)) {
        ++entry.deadRefs;
        return;
    }
    auto port = portOf(right);
    if (!port)
        return;
    // The port may have died while the right was out of the table. The name then gets a dead
    // reference, and the right is dropped after the lock is released.
    if (port->isDead()) {
        ++entry.deadRefs;
        garbage.rights.push_back(std::move(right));
        return;
    }
    if (auto* send = std::get_if<SendRight>(&right)) {
        addSendRight(entry, std::move(*send), garbage);
        entry.portId = port->id();
        m_namesByPort[port->id()] = name;
    } else if (auto* once = std::get_if<SendOnceRight>(&right)) {
        entry.sendOnce = std::move(*once);
        entry.portId = port->id();
        indexSendOnceLocked(port->id(), name);
    } else if (auto* receive = std::get_if<ReceiveRight>(&right)) {
        entry.receive = std::move(*receive);
        entry.portId = port->id();
        m_namesByPort[port->id()] = name;
    }
}

PortName PortSpace::copyOutLocked(CarriedRight right, Disposition* kind, Garbage& garbage)
{
    *kind = MACH_MSG_TYPE_NONE;
    if (std::holds_alternative<std::monostate>(right))
        return MACH_PORT_NULL;
    if (std::holds_alternative<DeadNameRight>(right)) {
        *kind = MACH_MSG_TYPE_PORT_SEND;
        return MACH_PORT_DEAD;
    }
    auto port = portOf(right);
    if (auto* send = std::get_if<SendRight>(&right)) {
        *kind = MACH_MSG_TYPE_PORT_SEND;
        if (port->isDead()) {
            garbage.take(std::move(*send));
            return MACH_PORT_DEAD;
        }
        // Send rights to one port share one name, and also share it with the receive right, so a
        // right that arrives again only raises the count.
        auto found = m_namesByPort.find(port->id());
        if (found != m_namesByPort.end()) {
            addSendRight(m_entries[found->second], std::move(*send), garbage);
            return found->second;
        }
        PortName name = newNameLocked();
        Entry& entry = newEntryLocked(name);
        entry.send = std::move(*send);
        entry.sendRefs = 1;
        entry.portId = port->id();
        m_namesByPort[port->id()] = name;
        return name;
    }
    if (auto* once = std::get_if<SendOnceRight>(&right)) {
        *kind = MACH_MSG_TYPE_PORT_SEND_ONCE;
        if (port->isDead()) {
            (void)once->consume();
            return MACH_PORT_DEAD;
        }
        // Each send-once right gets a fresh name even if the port already has one: three rights to
        // one port take three names. That is why their index is a multimap.
        PortName name = newNameLocked();
        Entry& entry = newEntryLocked(name);
        entry.sendOnce = std::move(*once);
        entry.portId = port->id();
        indexSendOnceLocked(port->id(), name);
        return name;
    }
    auto& receive = std::get<ReceiveRight>(right);
    *kind = MACH_MSG_TYPE_PORT_RECEIVE;
    auto found = m_namesByPort.find(port->id());
    // Send references that arrived earlier may already have given the port a name; the receive
    // right joins them there.
    PortName name = found != m_namesByPort.end() ? found->second : newNameLocked();
    Entry& entry = m_entries[name];
    entry.receive = std::move(receive);
    entry.portId = port->id();
    m_namesByPort[port->id()] = name;
    return name;
}

KernReturn PortSpace::copyIn(PortName name, Disposition disposition, CarriedRight* right)
{
    Garbage garbage;
    std::lock_guard lock(m_lock);
    const Use use{name, disposition, KERN_INVALID_RIGHT};
    KernReturn status = validateLocked(std::span(&use, 1));
    if (status != KERN_SUCCESS)
        return status;
    *right = takeLocked(name, disposition, garbage);
    return KERN_SUCCESS;
}

PortName PortSpace::copyOut(CarriedRight right, Disposition* kind)
{
    Garbage garbage;
    std::lock_guard lock(m_lock);
    return copyOutLocked(std::move(right), kind, garbage);
}

void PortSpace::portDied(const PortObject& port)
{
    Garbage garbage;
    std::lock_guard lock(m_lock);
    uint64_t id = port.id();
    auto found = m_namesByPort.find(id);
    if (found != m_namesByPort.end()) {
        // Copied out because erasing the index element on the next line invalidates `found`.
        PortName name = found->second;
        m_namesByPort.erase(found);
        if (Entry* entry = findLocked(name)) {
            entry->portId = 0;
            if (entry->sendRefs > 0) {
                // The references keep their number but change kind: 3 send references become 3
                // dead ones, and a pending dead-name request adds a fourth for its notification.
                entry->deadRefs += entry->sendRefs;
                entry->sendRefs = 0;
                garbage.take(std::move(entry->send));
                fireDeadNameLocked(name, *entry, garbage);
            }
            cleanUpLocked(name, garbage);
        }
    }
    // Send-once names are handled separately because they are missing from m_namesByPort. Each
    // becomes a dead name with one reference, or two if a dead-name request fires.
    auto range = m_sendOnceNamesByPort.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        if (Entry* entry = findLocked(it->second)) {
            (void)entry->sendOnce.consume();
            entry->portId = 0;
            entry->deadRefs = 1;
            fireDeadNameLocked(it->second, *entry, garbage);
        }
    }
    // Erased in one go after the loop, which leaves the index alone and so keeps its iterators
    // valid.
    m_sendOnceNamesByPort.erase(range.first, range.second);
}

} // namespace platform::mach::detail
