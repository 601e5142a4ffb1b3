// Links: the tables of linked meters, taps and captures, and the levels the daemon shares for its meters.
#include "Links.h"

#include "Archive.h"
#include "Links/TapFeeds.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <cstring>

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

// The layout meters read: the channel count at 4, then one 16-byte record per
// channel from 48 (clip, peak dB, RMS dB as float32, 4 spare bytes).
constexpr size_t kChannelCountOffset = 4;
// Channel c's record starts at 48 + 16 * c, so channel 3 starts at 96.
constexpr size_t kRecordsOffset = 48;
constexpr size_t kRecordSize = 16;
constexpr int64_t kMaximumChannelCount = 1024;
// Sized for the largest count whatever a meter asks for: 48 + 16 * 1024 = 16432 bytes. An update
// can thus raise the count without a new entry or mapping.
constexpr uint64_t kAreaSize = kRecordsOffset + kRecordSize * kMaximumChannelCount;

Answer dataAnswer(std::vector<uint8_t> data)
{
    Answer answer;
    answer.data = std::move(data);
    return answer;
}

Answer errorAnswer(const std::string& message)
{
    return dataAnswer(errorReply(message));
}

// Null when "uid" is missing, not a string or empty. answerOf() checks this once, and the handlers
// it calls then dereference the result unchecked.
const std::string* uidOf(const Dictionary& config)
{
    const Value* uid = config.find("uid");
    return uid && uid->string() && !uid->string()->empty() ? uid->string() : nullptr;
}

// The count a meter configuration asks for; nothing when it is out of range.
std::optional<uint32_t> channelCountOf(const Dictionary& config)
{
    // An absent count means 2 channels, while one that is present but not a number is refused. 0
    // and 1024 are accepted; -1 and 1025 are not.
    const Value* count = config.find("channel-count");
    if (!count)
        return 2;
    std::optional<int64_t> value = count->number() ? count->integerValue() : std::nullopt;
    if (!value || *value < 0 || *value > kMaximumChannelCount)
        return std::nullopt;
    return uint32_t(*value);
}

void writeChannelCount(std::span<std::byte> area, uint32_t count)
{
    std::memcpy(area.data() + kChannelCountOffset, &count, sizeof count);
}

// A right whose receiver has gone turns into a dead name. A name that can't be looked up counts as
// dead too, so its record is dropped rather than kept forever.
bool isDead(PortName port)
{
    uint32_t type = 0;
    return typeOf(port, &type) != KERN_SUCCESS || (type & MACH_PORT_TYPE_DEAD_NAME) != 0;
}

} // namespace

Links::Links()
    : m_feeds(std::make_unique<TapFeeds>())
    , m_watch(std::make_unique<PlayingProcessesWatch>([this] {
        // The callback can run beside the serving thread, and refreshMetersLocked() takes no lock
        // itself.
        std::lock_guard lock(m_metersLock);
        refreshMetersLocked();
    }))
{
}

Links::~Links()
{
    // The order matters: the watch's callback walks m_meters, so it goes before the meters are
    // released without the lock. The feeds were handed the taps' port names, so they go before
    // those rights are given up.
    m_watch.reset();
    m_feeds.reset();
    for (auto& [uid, meter] : m_meters)
        release(meter);
    for (auto* table : {&m_taps, &m_captures}) {
        for (auto& [uid, linked] : *table)
            release(linked);
    }
}

bool Links::serves(int32_t id)
{
    // Keep this list in step with the switch in answerOf(), whose default case treats any other id
    // as a capture update.
    switch (id) {
    case 4830:
    case 4831:
    case 4841:
    case 4842:
    case 4870:
    case 4871:
        return true;
    default:
        return false;
    }
}

Answer Links::answer(Request& request)
{
    Answer answer = answerOf(request);
    // A meter's reply must carry a send right for its "error" to be read, so
    // a refusal hands out a page of nothing that the client releases unread.
    if (request.id == 4830 && !isValidName(answer.port)) {
        if (makeMemoryEntry(1, &answer.port) != KERN_SUCCESS)
            return Answer {KERN_RESOURCE_SHORTAGE};
        // The right is moved, not copied: the daemon has no use for this page and keeps nothing of
        // it, unlike a real meter's entry.
        answer.portDisposition = MACH_MSG_TYPE_MOVE_SEND;
    }
    return answer;
}

Answer Links::answerOf(Request& request)
{
    // Dead records go first, so an update for a UID whose client has died answers "not found"
    // instead of changing a leftover record.
    dropDead();
    std::optional<Dictionary> body = readBody(request.data);
    const Value* config = body ? body->find("config") : nullptr;
    if (!config || !config->dictionary())
        return errorAnswer("config not valid");
    if (!uidOf(*config->dictionary()))
        return errorAnswer("UID not valid");
    switch (request.id) {
    case 4830:
        return createMeter(request, *config->dictionary());
    case 4831:
        return updateMeter(*config->dictionary());
    case 4841: {
        Answer answer = create(m_taps, request, *config->dictionary());
        // create() has just stored a record under this UID, so the lookup finds it and adds
        // nothing. The feeds get the stored port, as the request's own field is null by now.
        const Linked& tap = m_taps[*uidOf(*config->dictionary())];
        m_feeds->tapChanged(*uidOf(tap.config), tap.port, tap.config);
        return answer;
    }
    case 4842: {
        Answer answer = update(m_taps, *config->dictionary(), "tap not found");
        // update() returns only an answer, so the record is looked up again. After a refused
        // update there is none, and the feeds hear nothing.
        if (auto found = m_taps.find(*uidOf(*config->dictionary())); found != m_taps.end())
            m_feeds->tapChanged(found->first, found->second.port, found->second.config);
        return answer;
    }
    case 4870:
        return create(m_captures, request, *config->dictionary());
    default:
        return update(m_captures, *config->dictionary(), "capture not found");
    }
}

Answer Links::createMeter(Request& request, const Dictionary& config)
{
    std::optional<uint32_t> channels = channelCountOf(config);
    if (!channels)
        return errorAnswer("config not valid");
    // The meter is built outside the table, so a failure here leaves an existing meter with the
    // same UID untouched.
    Meter meter;
    void* address = nullptr;
    uint64_t size = 0;
    if (makeMemoryEntry(kAreaSize, &meter.entry) != KERN_SUCCESS
        || mapMemoryEntry(meter.entry, &address, &size) != KERN_SUCCESS) {
        // Copes with a half-made meter: the entry may exist, but the area is still empty and the
        // notifier null. The request still holds its port at this point.
        release(meter);
        return errorAnswer("shared state not available");
    }
    meter.area = std::span(static_cast<std::byte*>(address), size);
    writeChannelCount(meter.area, *channels);
    meter.notifier = request.port;
    // Ownership passes to the meter. Clearing the field keeps the request from holding the same
    // right as well.
    request.port = MACH_PORT_NULL;
    watchDeath(meter.notifier);
    meter.config = config;
    meter.channelCount = *channels;

    std::lock_guard lock(m_metersLock);
    // Needs the config and channel count set above. The records are filled before the reply hands
    // the client the entry.
    measure(meter);
    // A Meter has no destructor that frees its rights or mapping, so the old record under a
    // repeated UID must be released before it is overwritten.
    auto [found, inserted] = m_meters.try_emplace(*uidOf(config));
    if (!inserted)
        release(found->second);
    found->second = meter;

    Answer answer = dataAnswer(archive(Dictionary {{"size", Value(int64_t(kAreaSize))}}));
    // The daemon keeps its own right: it writes the levels for as long as the meter lives.
    answer.port = meter.entry;
    answer.portDisposition = MACH_MSG_TYPE_COPY_SEND;
    return answer;
}

Answer Links::updateMeter(const Dictionary& config)
{
    std::lock_guard lock(m_metersLock);
    auto found = m_meters.find(*uidOf(config));
    if (found == m_meters.end())
        return errorAnswer("meter not found");
    // Both checks come before the first write, so a refused update leaves the levels, count and
    // config as they were.
    std::optional<uint32_t> channels = channelCountOf(config);
    if (!channels)
        return errorAnswer("config not valid");
    // Levels of a changed channel count start from silence.
    std::memset(found->second.area.data() + kRecordsOffset, 0, found->second.area.size() - kRecordsOffset);
    writeChannelCount(found->second.area, *channels);
    found->second.config = config;
    found->second.channelCount = *channels;
    // Must precede measure(), which leaves pinned meters alone. This is how an update ends the
    // hold of levels set by command.
    found->second.pinned = false;
    measure(found->second);
    return dataAnswer(emptyReply());
}

Answer Links::create(std::map<std::string, Linked>& table, Request& request, const Dictionary& config)
{
    // A new UID gets an empty record; a known one has its old right released first, since
    // assigning over it would leak that right. The new right then moves from the request into the
    // table and is watched for death.
    auto [found, inserted] = table.try_emplace(*uidOf(config));
    if (!inserted)
        release(found->second);
    found->second = Linked {request.port, config};
    request.port = MACH_PORT_NULL;
    watchDeath(found->second.port);
    return dataAnswer(emptyReply());
}

Answer Links::update(std::map<std::string, Linked>& table, const Dictionary& config, const char* notFound)
{
    auto found = table.find(*uidOf(config));
    if (found == table.end())
        return errorAnswer(notFound);
    // Only the configuration changes. The port sent at creation stays, and so does its death
    // notification.
    found->second.config = config;
    return dataAnswer(emptyReply());
}

std::optional<Answer> Links::control(const Dictionary& command)
{
    const Value* name = command.find("command");
    if (!name || !name->string() || *name->string() != "setMeterLevels")
        return std::nullopt;
    // Must come before the lock is taken: dropDead() locks m_metersLock itself, and a std::mutex
    // can't be locked twice by one thread.
    dropDead();
    std::lock_guard lock(m_metersLock);
    const Value* uid = command.find("uid");
    auto found = uid && uid->string() ? m_meters.find(*uid->string()) : m_meters.end();
    if (found == m_meters.end())
        return errorAnswer("meter not found");
    const Value* levels = command.find("levels");
    // The limit of 1024 records is what keeps the copies below inside the area: the last one
    // starts at 48 + 16 * 1023 = 16416.
    if (!levels || !levels->array() || levels->count() > kMaximumChannelCount)
        return errorAnswer("levels not valid");
    found->second.pinned = true;
    std::span<std::byte> area = found->second.area;
    for (size_t channel = 0; channel < levels->count(); ++channel) {
        const Value* record = levels->at(channel);
        float values[3] = {};
        for (size_t field = 0; field < 3; ++field) {
            std::optional<float> value = record && record->at(field) && record->at(field)->number()
                ? record->at(field)->floatValue()
                : std::nullopt;
            if (!value)
                return errorAnswer("levels not valid");
            values[field] = *value;
        }
        // Copies 12 of the record's 16 bytes, leaving the spare 4 as they are. Channels beyond the
        // end of the list keep their earlier levels.
        std::memcpy(area.data() + kRecordsOffset + kRecordSize * channel, values, sizeof values);
    }
    return dataAnswer(emptyReply());
}

// The caller gets the name without a reference of its own. The right stays with the table and must
// not be deallocated by the caller.
platform::mach::PortName Links::tapPort(const std::string& uid)
{
    dropDead();
    auto found = m_taps.find(uid);
    return found == m_taps.end() ? MACH_PORT_NULL : found->second.port;
}

void Links::watchDeath(PortName port)
{
    // Until setDeathPort() has been called no notification is asked for, and a death is noticed
    // only when something calls dropDead().
    if (!isValidName(m_deathPort) || !isValidName(port))
        return;
    // Mach hands back the send-once right of a notification this request displaced. It belongs to
    // the caller now and would leak if not deallocated.
    PortName previous = MACH_PORT_NULL;
    if (requestNotification(port, MACH_NOTIFY_DEAD_NAME, 0, m_deathPort, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous) == KERN_SUCCESS
        && isValidName(previous))
        (void)deallocate(previous);
}

void Links::dropDead()
{
    // Shared by the three tables; portOf picks the right that stands for the client. Each record
    // is released before it is erased, as erasing alone frees no Mach right, and erase() returns
    // the next entry so the walk can go on.
    auto drop = [](auto& table, auto portOf) {
        for (auto entry = table.begin(); entry != table.end();) {
            if (isDead(portOf(entry->second))) {
                release(entry->second);
                entry = table.erase(entry);
            } else {
                ++entry;
            }
        }
    };
    {
        std::lock_guard lock(m_metersLock);
        drop(m_meters, [](const Meter& meter) { return meter.notifier; });
    }
    // The feeds are told while the tap's record and right still exist; the drop below releases
    // them.
    for (const auto& [uid, linked] : m_taps) {
        if (isDead(linked.port))
            m_feeds->tapGone(uid);
    }
    drop(m_taps, [](const Linked& linked) { return linked.port; });
    drop(m_captures, [](const Linked& linked) { return linked.port; });
}

void Links::measure(Meter& meter)
{
    // Levels set by command win over measured ones until updateMeter() clears the flag or the
    // meter is replaced.
    if (meter.pinned || meter.area.empty())
        return;
    const std::vector<ChannelLevel> levels = MeterLevels::measure(meter.config, meter.channelCount);
    for (size_t channel = 0; channel < levels.size(); ++channel) {
        const float values[3] = {levels[channel].clip, levels[channel].peak, levels[channel].rms};
        std::memcpy(meter.area.data() + kRecordsOffset + kRecordSize * channel, values, sizeof values);
    }
}

void Links::refreshMetersLocked()
{
    for (auto& [uid, meter] : m_meters)
        measure(meter);
}

// Each part is checked before it is freed and the meter is then reset, so a partly built meter, or
// one already released, can be passed here.
void Links::release(Meter& meter)
{
    if (!meter.area.empty())
        (void)unmapMemoryEntry(meter.area.data(), meter.area.size());
    if (isValidName(meter.entry))
        (void)deallocate(meter.entry);
    if (isValidName(meter.notifier))
        (void)deallocate(meter.notifier);
    meter = Meter {};
}

void Links::release(Linked& linked)
{
    if (isValidName(linked.port))
        (void)deallocate(linked.port);
    linked = Linked {};
}

} // namespace orbaudiod
