// VirtualDevices: what the store holds, what the audio system lists, and the delayed steps between them.
#include "VirtualDevices.h"

#include "HDXDeviceQueries.h"

#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Foundation/Array.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace foundation = platform::foundation;
namespace coreaudio = platform::coreaudio;
using foundation::Dictionary;
using foundation::Value;

namespace orbaudiod {

namespace {

constexpr AudioObjectPropertyAddress kHiddenAddress {kFourCC("hidn"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};

bool isHidden(const Dictionary& config)
{
    const Value* hidden = config.find("hidden");
    return hidden && hidden->boolValue().value_or(false);
}

} // namespace

struct VirtualDevices::State {
    std::mutex lock;
    // False once the owner has gone: steps still queued do nothing.
    bool alive = true;
    std::function<void()> appeared;
    // What the store holds now, by uid, with the creation it came from.
    struct Wanted {
        uint64_t creation = 0;
        Dictionary config;
    };
    std::map<std::string, Wanted> wanted;
    uint64_t creations = 0;

    // Under the lock.
    void show(const std::string& uid, uint64_t creation)
    {
        auto found = wanted.find(uid);
        if (!alive || found == wanted.end() || found->second.creation != creation)
            return; // deleted (or made again) before it appeared
        auto system = coreaudio::HALBackend::current();
        // A device of an earlier creation that has not left yet makes way.
        (void)system->removeDriverDevice(uid);
        auto device = system->addDriverDevice(deviceDescription(found->second.config));
        if (!device)
            return;
        system->setDriverProperty(*device, kDeviceRunnersAddress,
            coreaudio::HALPropertyStore::object(Value(Dictionary {{"runners", Value(foundation::Array {})}})));
        appeared();
    }
    void hide(const std::string& uid)
    {
        if (alive && !wanted.count(uid))
            (void)coreaudio::HALBackend::current()->removeDriverDevice(uid);
    }
};

VirtualDevices::VirtualDevices(DeviceDelays delays, std::function<void()> appeared)
    : m_delays(delays)
    , m_state(std::make_shared<State>())
    , m_queue(platform::dispatch::Queue::createSerial("orbaudiod.devices"))
{
    m_state->appeared = std::move(appeared);
}

VirtualDevices::~VirtualDevices()
{
    std::lock_guard lock(m_state->lock);
    m_state->alive = false;
}

std::string VirtualDevices::deviceDescription(const Dictionary& config)
{
    // Two float channels each way, at 48 kHz until a client picks 44.1 kHz;
    // a volume on the output side, which clients set as on any output.
    const std::string uid = *config.find("uid")->string();
    const Value* name = config.find("name");
    const nlohmann::json side = {{"streams", nlohmann::json::array({{{"channels", 2}}})}};
    nlohmann::json output = side;
    output["volume"] = 1.0;
    nlohmann::json device = {{"uid", uid}, {"name", name && name->string() ? *name->string() : uid}, {"manufacturer", "Velmora"},
        {"transport", "virt"}, {"sampleRate", 48000.0}, {"sampleRates", nlohmann::json::array({44100.0, 48000.0})},
        {"hidden", isHidden(config)}, {"input", side}, {"output", output}};
    return device.dump();
}

void VirtualDevices::created(const Dictionary& config)
{
    const std::string uid = *config.find("uid")->string();
    std::lock_guard lock(m_state->lock);
    const uint64_t creation = ++m_state->creations;
    m_state->wanted[uid] = State::Wanted {creation, config};
    if (m_delays.appear.count() == 0) {
        m_state->show(uid, creation);
        return;
    }
    m_queue->after(m_delays.appear, [state = m_state, uid, creation] {
        std::lock_guard lock(state->lock);
        state->show(uid, creation);
    });
}

void VirtualDevices::updated(const Dictionary& config)
{
    const std::string uid = *config.find("uid")->string();
    std::lock_guard lock(m_state->lock);
    auto found = m_state->wanted.find(uid);
    if (found == m_state->wanted.end())
        return;
    found->second.config = config;
    if (const AudioObjectID device = HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid); device != kAudioObjectUnknown)
        coreaudio::HALBackend::current()->setDriverProperty(device, kHiddenAddress, coreaudio::HALPropertyStore::scalar(isHidden(config) ? 1 : 0));
}

void VirtualDevices::removed(const std::string& uid)
{
    std::lock_guard lock(m_state->lock);
    m_state->wanted.erase(uid);
    if (m_delays.leave.count() == 0) {
        m_state->hide(uid);
        return;
    }
    m_queue->after(m_delays.leave, [state = m_state, uid] {
        std::lock_guard lock(state->lock);
        state->hide(uid);
    });
}

} // namespace orbaudiod
