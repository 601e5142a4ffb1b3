// Families: routing the served requests to what the daemon keeps, and the replies they make.
#include "Families.h"

#include "Links/TapDriver.h"

#include "Archive.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/Mach.h"
#include "platform/Notify/NotifyBus.h"

#include <cstring>

namespace foundation = platform::foundation;
namespace coreaudio = platform::coreaudio;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

constexpr const char* kWirefoldVersionNotification = "com.velmora.orbaudiod.wfv#";
constexpr const char* kAuthorized = "HDXAuthorizationStatusAuthorized";
constexpr const char* kDenied = "HDXAuthorizationStatusDenied";
constexpr const char* kUnknown = "HDXAuthorizationStatusUnknown";

Answer dataReply(std::vector<uint8_t> data)
{
    Answer answer;
    answer.data = std::move(data);
    return answer;
}

Answer replyOf(const platform::Result<Dictionary>& result)
{
    return dataReply(result ? archive(result.value()) : errorReply(result.error().message));
}

const std::string* serviceOf(const Dictionary& body)
{
    const Value* service = body.find("service");
    const std::string* text = service ? service->string() : nullptr;
    return text && (*text == "capture" || *text == "microphone") ? text : nullptr;
}

// A virtual device as the simulated audio system lists it: two channels each way, nobody running IO yet.
coreaudio::DeviceDescription deviceFor(const Dictionary& config)
{
    coreaudio::DeviceDescription device;
    device.uid = *config.find("uid")->string();
    const Value* name = config.find("name");
    device.name = name && name->string() ? *name->string() : device.uid;
    device.manufacturer = "Velmora";
    device.transportType = kAudioDeviceTransportTypeVirtual;
    coreaudio::StreamDescription stream;
    stream.format.mSampleRate = 48000.0;
    stream.format.mFormatID = kAudioFormatLinearPCM;
    stream.format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    stream.format.mBitsPerChannel = 32;
    stream.format.mChannelsPerFrame = 2;
    stream.format.mBytesPerFrame = 8;
    stream.format.mFramesPerPacket = 1;
    stream.format.mBytesPerPacket = 8;
    coreaudio::DeviceSideDescription side;
    side.streams.push_back(stream);
    device.input = side;
    device.output = side;
    return device;
}

} // namespace

Families::Families(Options options)
    : m_options(options)
{
}

Answer Families::answer(Request& request, const std::string& client, FollowUp& followUp)
{
    if (Links::serves(request.id))
        return m_links.answer(request);
    switch (request.id) {
    case 4820: {
        Answer answer;
        answer.value = int32_t(m_wirefoldDeviceVersion);
        return answer;
    }
    case 4821:
        return setWirefoldDeviceVersion(request.value);
    case 4862:
        m_registry.remove(client);
        return Answer {};
    case 4864:
        m_registry.reset();
        return Answer {};
    default:
        return dataAnswer(request, client, followUp);
    }
}

Answer Families::dataAnswer(Request& request, const std::string& client, FollowUp& followUp)
{
    const Routine* routine = serverRoutine(request.id);
    if (request.id == 4896)
        return m_registrar.connect(request);
    if (routine->reply == ReplyLayout::DataThenPort || routine->reply == ReplyLayout::PortThenData) {
        // These layouts have no room for an "error" without a right to hand out.
        Answer answer;
        answer.code = KERN_FAILURE;
        return answer;
    }
    // Requests without arguments carry no body at all.
    std::optional<Dictionary> body = routine->request == RequestLayout::Header ? Dictionary {} : readBody(request.data);
    if (!body)
        return dataReply(errorReply("request not valid"));
    switch (request.id) {
    case 4801:
        return authorizationStatus(*body);
    case 4802:
        return access(request, *body);
    case 4803:
        followUp = FollowUp::Restart;
        return dataReply(emptyReply());
    case 4804: {
        const Value* command = body->find("command");
        if (command && command->string() && *command->string() == "setClientVersion")
            return dataReply(emptyReply());
        if (auto answer = m_links.control(*body))
            return *answer;
        if (auto answer = TapDriver::control(*body, m_links))
            return *answer;
        return dataReply(errorReply("command not valid"));
    }
    case 4810:
        return createDevice(*body);
    case 4811:
        return replyOf(m_devices.update(*body));
    case 4812: {
        auto removed = m_devices.remove(*body);
        if (removed) {
            auto hal = coreaudio::HAL::current();
            if (AudioObjectID device = hal->deviceForUID(*body->find("uid")->string()))
                hal->removeDevice(device);
        }
        return replyOf(removed);
    }
    case 4813:
        return replyOf(m_devices.find(*body));
    case 4814:
        return replyOf(m_devices.uids());
    case 4851:
        return replyOf(m_processes.exclude(*body));
    case 4852:
        m_processes.addNotifier(request.port);
        request.port = MACH_PORT_NULL;
        return dataReply(emptyReply());
    case 4853:
        return replyOf(m_processes.states());
    case 4860:
        return replyOf(m_registry.policy(client));
    case 4861:
        return replyOf(m_registry.update(*body));
    case 4863:
        return replyOf(m_registry.affected(*body));
    case 4880:
        return replyOf(m_services.answer(*body));
    case 4891:
        return replyOf(m_graphs.create(*body));
    case 4892:
        return replyOf(m_graphs.update(*body));
    case 4893:
        return replyOf(m_graphs.remove(*body));
    case 4894:
        return replyOf(m_graphs.find(*body));
    case 4895:
        return replyOf(m_graphs.uids());
    default:
        return dataReply(errorReply("not supported"));
    }
}

Answer Families::authorizationStatus(const Dictionary& body) const
{
    const std::string* service = serviceOf(body);
    if (!service)
        return dataReply(errorReply("service not valid"));
    auto found = m_authorizations.find(*service);
    return replyOf(Dictionary {{"status", found == m_authorizations.end() ? kUnknown : found->second}});
}

Answer Families::access(Request& request, const Dictionary& body)
{
    const std::string* service = serviceOf(body);
    if (!service)
        return dataReply(errorReply("service not valid"));
    // The user's answer goes to the send-once right, after the reply; the
    // stand-in's user answers at once.
    bool granted = m_options.grantAccess;
    m_authorizations[*service] = granted ? kAuthorized : kDenied;
    struct {
        MessageHeader header;
        uint32_t verdict;
    } message {};
    message.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
    message.header.size = sizeof(message);
    message.header.remotePort = request.port;
    message.verdict = granted ? 1 : 0;
    Answer answer = dataReply(emptyReply());
    answer.followingMessage.resize(sizeof(message));
    std::memcpy(answer.followingMessage.data(), &message, sizeof(message));
    request.port = MACH_PORT_NULL;
    return answer;
}

Answer Families::createDevice(const Dictionary& body)
{
    auto created = m_devices.create(body);
    if (created) {
        // The device shows in the simulated audio system, with nobody running IO on it yet.
        auto hal = coreaudio::HAL::current();
        const Dictionary& config = *body.find("config")->dictionary();
        if (AudioObjectID device = hal->addDevice(deviceFor(config))) {
            hal->setProperty(device, {kFourCC("KSdr"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain},
                coreaudio::HALPropertyStore::object(Value(Dictionary {{"runners", Value(foundation::Array {})}})));
        }
    }
    return replyOf(created);
}

Answer Families::setWirefoldDeviceVersion(uint32_t version)
{
    bool changed = version != m_wirefoldDeviceVersion;
    m_wirefoldDeviceVersion = version;
    if (changed)
        (void)platform::notify::post(kWirefoldVersionNotification);
    return Answer {};
}

} // namespace orbaudiod
