// ProcessStates: process objects into archives, and change signals to the notifier ports.
#include "ProcessStates.h"

#include "Archive.h"
#include "AudioObjects.h"
#include "ExclusionRecord.h"

#include "HDXDeviceReference.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/Mach.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;

// The references of the devices the process plays or records on now, sorted, as a client's process state keeps them.
Read<foundation::Array> activeDevices(AudioObjectID object)
{
    std::vector<std::string> references;
    for (const bool input : {true, false}) {
        const Read<UInt32> running = readScalarOf(object, kFourCC(input ? "piri" : "piro"));
        if (!running)
            return running.failure();
        if (*running == 0)
            continue;
        const auto devices
            = readObjectsOf(object, kFourCC("pdv#"), input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput);
        if (!devices)
            return devices.failure();
        for (AudioObjectID device : *devices) {
            if (auto reference = HDXDeviceReference::initWithDeviceID(device, input))
                references.push_back(reference->string());
        }
    }
    std::sort(references.begin(), references.end());
    references.erase(std::unique(references.begin(), references.end()), references.end());
    foundation::Array array;
    for (std::string& reference : references)
        array.append(Value(std::move(reference)));
    return array;
}

// What of a process its state carries: a change of any tells the clients to read the states again.
constexpr AudioObjectPropertyAddress kProcessChanges {kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
    kAudioObjectPropertyElementWildcard};

} // namespace

// One listener on each process object of the list, kept in step with it.
struct ProcessStates::Watch {
    std::mutex lock;
    std::map<AudioObjectID, AudioObjectPropertyListenerBlock> processes; // Guarded by lock.
    std::shared_ptr<Notifiers> notifiers;

    void follow(const std::vector<AudioObjectID>& objects)
    {
        std::lock_guard guard(lock);
        for (auto it = processes.begin(); it != processes.end();) {
            if (std::find(objects.begin(), objects.end(), it->first) != objects.end()) {
                ++it;
                continue;
            }
            (void)AudioObjectRemovePropertyListenerBlock(it->first, &kProcessChanges, nullptr, it->second);
            it = processes.erase(it);
        }
        for (AudioObjectID object : objects) {
            if (processes.contains(object))
                continue;
            AudioObjectPropertyListenerBlock listener = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
                [weak = std::weak_ptr<Notifiers>(notifiers)](UInt32, const AudioObjectPropertyAddress*) {
                    if (auto told = weak.lock())
                        told->signal();
                });
            if (AudioObjectAddPropertyListenerBlock(object, &kProcessChanges, nullptr, listener) == 0)
                processes.emplace(object, std::move(listener));
        }
    }
};

ProcessStates::ProcessStates()
    : m_watch(std::make_shared<Watch>())
{
    m_watch->notifiers = m_notifiers;
    AudioObjectPropertyAddress list {kFourCC("prs#"), kGlobal, kAudioObjectPropertyElementMain};
    AudioObjectPropertyListenerBlock listener = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [weak = std::weak_ptr<Watch>(m_watch)](UInt32, const AudioObjectPropertyAddress*) {
            auto watch = weak.lock();
            if (!watch)
                return;
            // A list that does not read leaves the processes followed as they were.
            if (auto objects = readObjectsOf(kAudioObjectSystemObject, kFourCC("prs#")))
                watch->follow(*objects);
            watch->notifiers->signal();
        });
    if (AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &list, nullptr, listener) == 0) {
        m_listening = std::shared_ptr<void>(nullptr, [list, listener](void*) {
            (void)AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &list, nullptr, listener);
        });
    }
    // A restart of the audio service is a list read again, and told: what was read while the service was gone
    // (no process) stood for the clients, and a service that comes back with the same processes listed changes no
    // list the listener above would hear of.
    AudioObjectPropertyAddress restarted {kFourCC("srst"), kGlobal, kAudioObjectPropertyElementMain};
    if (AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &restarted, nullptr, listener) == 0) {
        m_restartListening = std::shared_ptr<void>(nullptr, [restarted, listener](void*) {
            (void)AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &restarted, nullptr, listener);
        });
    }
    m_watch->follow(objectsOf(kAudioObjectSystemObject, kFourCC("prs#")));
}

ProcessStates::~ProcessStates()
{
    m_listening.reset();
    m_restartListening.reset();
    m_watch->follow({});
    std::lock_guard lock(m_notifiers->lock);
    for (PortName port : m_notifiers->ports)
        (void)deallocate(port);
    m_notifiers->ports.clear();
}

platform::Result<Dictionary> ProcessStates::states() const
{
    // A client that took an empty list for the processes would end every process object it has; a failed request
    // leaves it the states it read last, and the service's restart has it read again.
    const Read<std::vector<AudioObjectID>> objects = readObjectsOf(kAudioObjectSystemObject, kFourCC("prs#"));
    if (!objects)
        return platform::Error {"orbaudiod", 1, "the audio system does not answer"};
    std::set<std::string> excluded;
    {
        std::lock_guard lock(m_lock);
        excluded = m_excluded;
    }
    foundation::Array states;
    for (AudioObjectID object : *objects) {
        // Through the C functions, as the list itself is read: under the audio-system server or the machine's graph the
        // object belongs to the backend, and the world in this process knows nothing of it.
        const Read<UInt32> processID = readScalarOf(object, kFourCC("ppid"));
        const Read<UInt32> running = readScalarOf(object, kFourCC("pir?"));
        const Read<UInt32> runningOutput = readScalarOf(object, kFourCC("piro"));
        const Read<foundation::Array> devices = activeDevices(object);
        const Read<std::string> bundleID = readStringOf(object, kFourCC("pbid"));
        // A process that ended since the list was read is left out, as the next list leaves it out. One whose state
        // the audio system does not answer fails the request, as a list that does not read does: left out, or read as
        // idle, it would end or stop the client's process object, and the next server may list it as it was.
        if (const std::optional<ReadFailure> failure = failureOf(processID, running, runningOutput, devices, bundleID)) {
            if (*failure == ReadFailure::Gone)
                continue;
            return platform::Error {"orbaudiod", 1, "the audio system does not answer"};
        }
        auto pid = int32_t(*processID);
        if (pid <= 0)
            continue;
        std::string reference = "{\"h\":true,\"pid\":" + std::to_string(pid) + "}";
        if (excluded.count(reference))
            continue;
        Dictionary state;
        state.set("a", Value(*running != 0));
        if (!devices->empty())
            state.set("ad", Value(*devices));
        state.set("bid", Value(*bundleID));
        state.set("n", Value(*bundleID));
        state.set("pid", Value(pid));
        state.set("ref", Value(reference));
        state.set("v", Value(false));
        state.set("ro", Value(*runningOutput != 0));
        states.append(Value(std::move(state)));
    }
    return Dictionary {{"states", Value(std::move(states))}};
}

void ProcessStates::addNotifier(PortName port)
{
    std::lock_guard lock(m_notifiers->lock);
    m_notifiers->ports.push_back(port);
}

platform::Result<Dictionary> ProcessStates::exclude(const Dictionary& body)
{
    const Value* prefs = body.find("prefs");
    ExclusionRecord::add(prefs);
    if (!prefs || !prefs->array())
        return daemonError("process references not valid");
    std::set<std::string> excluded;
    for (const Value& reference : *prefs->array()) {
        if (!reference.string())
            return daemonError("process references not valid");
        excluded.insert(*reference.string());
    }
    {
        std::lock_guard lock(m_lock);
        m_excluded = std::move(excluded);
    }
    m_notifiers->signal();
    return Dictionary {};
}

void ProcessStates::Notifiers::signal()
{
    std::lock_guard guard(lock);
    for (PortName port : ports) {
        // The port queues one message: a waiting one already says "read again".
        MessageHeader message;
        message.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
        message.size = sizeof(message);
        message.remotePort = port;
        (void)send(&message, kNoWait);
    }
}

} // namespace orbaudiod
