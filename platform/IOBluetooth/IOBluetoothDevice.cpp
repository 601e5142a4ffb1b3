/*
 * Simulates paired Bluetooth devices from one process-wide table of records, link states and
 * battery answers, guarded by a single mutex. A device object holds a copy of its record; link and
 * battery changes are looked up in the table by lower-case address, so objects of one address
 * agree on them. An open queues its completion on the main queue, and a successful completion
 * queues the arrival of audio devices. Each queued step carries the link's generation and stops if
 * that has gone stale. Target callbacks run with the mutex released. The host controller is a
 * separate record with its own mutex.
 */
#include "platform/IOBluetooth/IOBluetoothDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/Queue.h"

namespace platform::iobluetooth {

namespace {

struct Link {
    std::optional<bool> up;               // None: as the record says.
    uint64_t generation = 0;              // Renewed by a close: the work still to come of older opens is stale.
    std::vector<std::string> audioUIDs;   // The audio devices this link brought into the world.
    IOBluetoothDevice::LinkRequests requests;
};

struct Table {
    std::mutex lock;
    std::optional<std::vector<IOBluetoothDevice::Record>> records;  // Guarded by lock; none until read or set.
    std::map<std::string, Link> links;                              // Guarded by lock; by folded address.
    std::map<std::string, IOBluetoothDevice::BatteryAnswers> batteries;  // Guarded by lock; by folded address.
    uint64_t generations = 0;                                       // Guarded by lock; never repeats, across tables too.
};

// Under the table's lock: the link of `key` whose generation is `generation`, or none when it went since.
Link* currentLink(Table& shared, const std::string& key, uint64_t generation)
{
    // A missing link counts as stale too, so work queued before the links were cleared finds
    // nothing to act on.
    auto link = shared.links.find(key);
    return link != shared.links.end() && link->second.generation == generation ? &link->second : nullptr;
}

Table& table()
{
    // Being never destroyed, the table stays usable for queued work and other threads while the
    // process exits.
    static Table* shared = new Table();  // Lives until the process ends.
    return *shared;
}

std::string folded(std::string address)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return address;
}

std::string upper(std::string address)
{
    std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return address;
}

bool sameAddress(const std::string& a, const std::string& b)
{
    // Sizes are compared first, since this form of std::equal reads as many characters of b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<IOBluetoothDevice::Record> worldDevices()
{
    const std::string path = coreaudio::HAL::defaultWorldPath();
    Result<coreaudio::AudioWorldDescription> world = coreaudio::AudioWorldReader::readFile(path);
    if (!world) {
        std::fprintf(stderr, "IOBluetooth: no paired devices: %s\n", world.error().message.c_str());
        return {};
    }
    return std::move(world->bluetooth);
}

// Under the table's lock.
const std::vector<IOBluetoothDevice::Record>& records(Table& shared)
{
    // A failed read stores an empty list, which counts as read: the file is not tried again, nor
    // the message repeated, until useWorld() resets the records.
    if (!shared.records)
        shared.records = worldDevices();
    return *shared.records;
}

} // namespace

void IOBluetoothDevice::setPairedDevices(std::vector<Record> records)
{
    std::lock_guard guard(table().lock);
    table().records = std::move(records);
    // Clearing the links makes pending opens stale. The generation counter is deliberately left
    // alone: if it restarted, a new link could match old queued work.
    table().links.clear();
    table().batteries.clear();
}

void IOBluetoothDevice::useWorld()
{
    std::lock_guard guard(table().lock);
    table().records.reset();
    table().links.clear();
    table().batteries.clear();
}

void IOBluetoothDevice::setBatteryAnswers(const std::string& address, BatteryAnswers answers)
{
    std::lock_guard guard(table().lock);
    table().batteries[folded(address)] = answers;
}

std::optional<uint8_t> IOBluetoothDevice::batteryPercent(BatteryReading reading) const
{
    BatteryAnswers answers {m_record.batteryPercentSingle, m_record.batteryPercentCombined, m_record.batteryPercentLeft,
        m_record.batteryPercentRight, std::nullopt};
    {
        std::lock_guard guard(table().lock);
        // Set answers replace the record's as a whole: a selector left empty in them goes
        // unanswered even if the record has a reading.
        if (auto set = table().batteries.find(folded(m_record.address)); set != table().batteries.end())
            answers = set->second;
    }
    switch (reading) {
    case BatteryReading::single:
        return answers.single;
    case BatteryReading::combined:
        return answers.combined;
    case BatteryReading::left:
        return answers.left;
    case BatteryReading::right:
        return answers.right;
    case BatteryReading::caseLevel:
        return answers.caseLevel;
    }
    return std::nullopt;
}

bool IOBluetoothDevice::isConnected() const
{
    std::lock_guard guard(table().lock);
    auto link = table().links.find(folded(m_record.address));
    // A link that was opened or closed overrides the record: with a record that says connected, a
    // close gives false. Until then the record decides.
    return link != table().links.end() && link->second.up ? *link->second.up : m_record.connected;
}

namespace {

// At once when there is nothing to wait for, so that a test that only serves the main queue sees it.
void onMainQueueAfter(uint32_t milliseconds, dispatch::Work work)
{
    if (milliseconds == 0)
        dispatch::Queue::main()->async(std::move(work));
    else
        dispatch::Queue::main()->after(std::chrono::milliseconds(milliseconds), std::move(work));
}

// The world's audio devices of a link that came up; those already there stay as they are.
std::vector<std::string> addAudioDevices(const IOBluetoothDevice::Record& record)
{
    std::shared_ptr<coreaudio::HAL> hal = coreaudio::HAL::current();
    std::vector<std::string> added;
    // Without a current audio world nothing is added, and the open still counts as successful.
    if (!hal)
        return added;
    for (auto [wanted, side, channels] : {std::tuple{record.link.audioOutput, "output", 2}, std::tuple{record.link.audioInput, "input", 1}}) {
        if (!wanted)
            continue;
        // The side keeps the two devices of one address apart, as in "A0-B1-C2-D3-E4-F5:output"
        // and "A0-B1-C2-D3-E4-F5:input".
        const std::string uid = upper(record.address) + ":" + side;
        const nlohmann::json device = {{"uid", uid}, {"name", record.name}, {"transport", "blue"},
            {side, {{"streams", nlohmann::json::array({{{"channels", channels}}})}}}};
        // The replace handler substitutes invalid UTF-8 in a name, where the default would throw.
        // Only devices the HAL accepted are listed for later removal.
        if (hal->addDriverDevice(device.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
            added.push_back(uid);
    }
    return added;
}

} // namespace

int32_t IOBluetoothDevice::openConnection(std::shared_ptr<IOBluetoothDeviceAsyncCallbacks> target, uint16_t pageTimeout, bool)
{
    const Record::Link script = m_record.link;
    const std::string key = folded(m_record.address);
    uint64_t generation;
    bool alreadyUp;
    {
        std::lock_guard guard(table().lock);
        // An existing link keeps its generation, so a second open does not cancel the first; only
        // a new link draws a number here.
        auto [link, made] = table().links.try_emplace(key);
        if (made)
            link->second.generation = ++table().generations;
        // Recorded before the refusal below, so that refused opens are counted as well.
        link->second.requests.openPageTimeouts.push_back(pageTimeout);
        if (script.openResult != kIOReturnSuccess)
            return script.openResult;
        generation = link->second.generation;
        alreadyUp = link->second.up.value_or(m_record.connected);
    }
    // The queued work owns its own device object, so the caller may drop this one before the
    // completion comes.
    auto self = std::make_shared<IOBluetoothDevice>(m_record);
    onMainQueueAfter(alreadyUp ? 0 : script.completionDelayMilliseconds, [self, target, key, generation, script] {
        const int32_t status = script.completionStatus;
        {
            // The lock ends before the target is called: the mutex is not recursive, and a target
            // that asks isConnected() or closes the link would deadlock.
            std::lock_guard guard(table().lock);
            Link* link = currentLink(table(), key, generation);
            // After a close the target hears nothing of this open, not even a failure.
            if (!link)
                return;
            if (status == kIOReturnSuccess)
                link->up = true;
        }
        if (target)
            target->connectionComplete(*self, status);
        if (status != kIOReturnSuccess)
            return;
        // The audio delay starts at the completion: with delays of 100 and 50 ms the devices come
        // after about 150 ms.
        onMainQueueAfter(script.audioDelayMilliseconds, [self, key, generation] {
            {
                std::lock_guard guard(table().lock);
                // Checked again because the link may have been closed during the callback or the
                // delay.
                if (!currentLink(table(), key, generation))
                    return;
            }
            std::vector<std::string> added = addAudioDevices(self->m_record);
            std::lock_guard guard(table().lock);
            if (Link* link = currentLink(table(), key, generation))
                link->audioUIDs.insert(link->audioUIDs.end(), added.begin(), added.end());
        });
    });
    return kIOReturnSuccess;
}

int32_t IOBluetoothDevice::closeConnection()
{
    std::vector<std::string> brought;
    {
        std::lock_guard guard(table().lock);
        // Makes the link if there is none, so that closing a device connected only by its record
        // works too.
        Link& link = table().links[folded(m_record.address)];
        link.up = false;
        // A fresh number makes the queued steps of earlier opens stale.
        link.generation = ++table().generations;
        ++link.requests.closes;
        // The swap empties the link's list, so a second close does not remove the same devices
        // again, and lets the removal run after the lock is released.
        brought.swap(link.audioUIDs);
    }
    if (std::shared_ptr<coreaudio::HAL> hal = coreaudio::HAL::current()) {
        for (const std::string& uid : brought)
            hal->removeDriverDevice(uid);
    }
    return kIOReturnSuccess;
}

IOBluetoothDevice::LinkRequests IOBluetoothDevice::linkRequests(const std::string& address)
{
    std::lock_guard guard(table().lock);
    auto link = table().links.find(folded(address));
    // An address never opened or closed answers no requests, and asking creates no link.
    return link != table().links.end() ? link->second.requests : LinkRequests {};
}

std::vector<std::shared_ptr<IOBluetoothDevice>> IOBluetoothDevice::pairedDevices()
{
    std::lock_guard guard(table().lock);
    std::vector<std::shared_ptr<IOBluetoothDevice>> devices;
    // The loop stays under the lock because records() returns a reference into the table, which
    // another thread could replace.
    for (const Record& record : records(table()))
        devices.push_back(std::make_shared<IOBluetoothDevice>(record));
    return devices;
}

std::shared_ptr<IOBluetoothDevice> IOBluetoothDevice::deviceWithAddressString(const std::string& address)
{
    std::lock_guard guard(table().lock);
    for (const Record& record : records(table())) {
        if (sameAddress(record.address, address))
            return std::make_shared<IOBluetoothDevice>(record);
    }
    return nullptr;
}

namespace {

struct Controller {
    std::mutex lock;
    // Starts out holding a default record, so a controller is present and on until an empty one is
    // set.
    std::optional<IOBluetoothHostController::Record> record = IOBluetoothHostController::Record {};  // Guarded by lock.
};

Controller& controller()
{
    static Controller* shared = new Controller();  // Lives until the process ends.
    return *shared;
}

} // namespace

std::shared_ptr<IOBluetoothHostController> IOBluetoothHostController::defaultController()
{
    std::lock_guard guard(controller().lock);
    // The object gets a copy of the record, so a later setDefaultController() does not change
    // controllers already handed out.
    return controller().record ? std::make_shared<IOBluetoothHostController>(*controller().record) : nullptr;
}

void IOBluetoothHostController::setDefaultController(std::optional<Record> record)
{
    std::lock_guard guard(controller().lock);
    controller().record = record;
}

} // namespace platform::iobluetooth
