// Families: routing the served requests to what the daemon keeps, and the replies they make.
#include "Families.h"

#include "Links/TapDriver.h"

#include "Archive.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/Mach.h"
#include "platform/Notify/NotifyBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace foundation = platform::foundation;
namespace coreaudio = platform::coreaudio;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

constexpr const char* kWirefoldVersionNotification = "com.velmora.orbaudiod.wfv#";
// These texts go out under "status". The unknown one is never stored: it stands for a service that
// has no entry in m_authorizations yet.
constexpr const char* kAuthorized = "HDXAuthorizationStatusAuthorized";
constexpr const char* kDenied = "HDXAuthorizationStatusDenied";
constexpr const char* kUnknown = "HDXAuthorizationStatusUnknown";

Answer dataReply(std::vector<uint8_t> data)
{
    Answer answer;
    answer.data = std::move(data);
    return answer;
}

// A failure travels as data too: only the error's message reaches the client, while its domain and
// code are dropped.
Answer replyOf(const platform::Result<Dictionary>& result)
{
    return dataReply(result ? archive(result.value()) : errorReply(result.error().message));
}

// Returns a pointer into body, so it is good only while body lives. Null covers a missing service,
// one that is not text and a name other than these two.
const std::string* serviceOf(const Dictionary& body)
{
    const Value* service = body.find("service");
    const std::string* text = service ? service->string() : nullptr;
    return text && (*text == "capture" || *text == "microphone") ? text : nullptr;
}

} // namespace

// m_options must stay the first member: the initialisers of m_virtualDevices, m_services and
// m_registrar read it, and members are built in declaration order. In the same way m_graphs has to
// precede m_runners, which takes a reference to it.
Families::Families(Options options)
    : m_options(options)
{
}

// Links gets first choice of the request, then come the few requests answered without a
// dictionary, and dataAnswer() takes the rest. followUp is written only for a restart, so the
// caller sets its starting value.
Answer Families::answer(Request& request, const std::string& client, FollowUp& followUp)
{
    if (Links::serves(request.id))
        return m_links.answer(request);
    switch (request.id) {
    case 4820: {
        Answer answer;
        // The unsigned version goes out in a signed field with its bits unchanged: 0xFFFFFFFF
        // arrives as -1.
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

// Builds the request a client would send as 4896 and hands it straight to the registrar. It passes
// by answer(), because the other members belong to the serving thread and this may run on another.
platform::Result<PortName> Families::connectOwnGraphRegistrar(PortName notifier)
{
    // In this process the notifier's name is its receive right: the registrar gets a send right of its own under it.
    if (insertRight(notifier, notifier, MACH_MSG_TYPE_MAKE_SEND) != KERN_SUCCESS)
        return platform::Error {"orbaudiod", KERN_INVALID_RIGHT, "no send right to the registry's notifier"};
    Request request;
    request.id = 4896;
    request.port = notifier;
    const Answer answer = m_registrar.connect(request);
    // A name still in the request means the registrar did not keep the right, so the send right
    // made above is given back. This comes before the answer is checked, so that a refusal does
    // not leak it.
    if (isValidName(request.port))
        (void)deallocate(request.port);
    if (answer.code != 0 || !isValidName(answer.port))
        return platform::Error {"orbaudiod", answer.code, "the graph registrar took no client"};
    // Making a send right this way needs the receive right under the same name in this process.
    // The caller owns the new send right and has to release it.
    if (insertRight(answer.port, answer.port, MACH_MSG_TYPE_MAKE_SEND) != KERN_SUCCESS)
        return platform::Error {"orbaudiod", KERN_INVALID_RIGHT, "no send right to the registrar port"};
    return answer.port;
}

// The id must have an entry in the routine table, since the entry's layouts are read without a
// null check. The two connects leave early because they answer with ports and not with a
// dictionary.
Answer Families::dataAnswer(Request& request, const std::string& client, FollowUp& followUp)
{
    const Routine* routine = serverRoutine(request.id);
    if (request.id == 4896)
        return m_registrar.connect(request);
    if (request.id == 4890)
        return m_runners.connect(request);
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
    // Only the wish is noted here; the state stays as it is until the serving loop acts on it
    // after the reply.
    case 4803:
        followUp = FollowUp::Restart;
        return dataReply(emptyReply());
    case 4804: {
        const Value* command = body->find("command");
        if (command && command->string() && *command->string() == "setClientVersion")
            return dataReply(emptyReply());
        // Each handler returns nothing for a command that is not its own, which passes it to the
        // next; the first answer ends the search, even if it is an error. A body without a command
        // falls through to the error at the end.
        if (auto answer = m_links.control(*body))
            return *answer;
        if (auto answer = graphControl(*body))
            return *answer;
        if (auto answer = deviceControl(*body))
            return *answer;
        if (auto answer = TapDriver::control(*body, m_links))
            return *answer;
        return dataReply(errorReply("command not valid"));
    }
    case 4810:
        return createDevice(*body);
    case 4811:
        return updateDevice(*body);
    case 4812: {
        auto removed = m_devices.remove(*body);
        // The uid is read unchecked, which relies on the store removing a device only for a body
        // with a text uid. After a failed remove neither the virtual devices nor the graphs are
        // told.
        if (removed) {
            m_virtualDevices.removed(*body->find("uid")->string());
            m_graphs.deviceDeleted(*body->find("uid")->string());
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
        // The right now belongs to m_processes; clearing the name tells the caller that the
        // request no longer holds it.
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
        // A planned refusal is used up before m_graphs sees the request, so no graph is made, yet
        // the log still shows it. With a count of 2, two creates fail and the third reaches
        // m_graphs.
        if (m_createRefusals > 0) {
            --m_createRefusals;
            return replyOf(logGraphRequest(4891, *body, platform::Error {"HDXErrorDomain", -1, m_createRefusal}));
        }
        // The connection is handed over as the graph's owner, by which connectionGone() later
        // finds the graphs to stop.
        return replyOf(logGraphRequest(4891, *body, m_graphs.create(*body, request.connection)));
    case 4892: {
        if (m_updateRefusal) {
            // The text is copied out before the reset empties it; the reset limits the refusal to
            // one update.
            const std::string message = *m_updateRefusal;
            m_updateRefusal.reset();
            return replyOf(logGraphRequest(4892, *body, platform::Error {"HDXErrorDomain", -1, message}));
        }
        return replyOf(logGraphRequest(4892, *body, m_graphs.update(*body)));
    }
    case 4893: {
        auto removed = logGraphRequest(4893, *body, m_graphs.remove(*body));
        // Its clients read that it went.
        if (removed)
            m_runners.notify(*body->find("uid")->string());
        return replyOf(removed);
    }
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
    // Only an access request writes an entry, so a service nobody has asked for reads as unknown.
    auto found = m_authorizations.find(*service);
    return replyOf(Dictionary {{"status", found == m_authorizations.end() ? kUnknown : found->second}});
}

// Gives two answers: an empty reply at once, and a second message with the verdict for the
// send-once right the request brought. The decision is also stored, so a later 4801 reports it.
Answer Families::access(Request& request, const Dictionary& body)
{
    const std::string* service = serviceOf(body);
    if (!service)
        return dataReply(errorReply("service not valid"));
    // The user's answer goes to the send-once right, after the reply; the
    // stand-in's user answers at once.
    bool granted = m_options.grantAccess;
    m_authorizations[*service] = granted ? kAuthorized : kDenied;
    // The braces zero the whole message, so the header fields not set below go out as zero.
    struct {
        MessageHeader header;
        uint32_t verdict;
    } message {};
    // Moving the right means that sending the message uses it up, which is why the request must
    // give up the name below.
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
    // Refusals are used in the order they were queued: after "A" and "B", the first create fails
    // with "A", the second with "B" and the third reaches the store.
    if (auto& refusals = m_deviceRefusals[4810]; !refusals.empty()) {
        const std::string message = refusals.front();
        refusals.pop_front();
        return dataReply(errorReply(message));
    }
    auto created = m_devices.create(body);
    // The config and its uid are read unchecked, which relies on the store accepting only a body
    // that has both.
    if (created) {
        const Dictionary& config = *body.find("config")->dictionary();
        m_virtualDevices.created(config);
        m_graphs.setDevicePlayers(*config.find("uid")->string(), playersOf(config));
    }
    return replyOf(created);
}

Answer Families::updateDevice(const Dictionary& body)
{
    // Updates have a queue of their own, so refusals meant for creates do not touch them.
    if (auto& refusals = m_deviceRefusals[4811]; !refusals.empty()) {
        const std::string message = refusals.front();
        refusals.pop_front();
        return dataReply(errorReply(message));
    }
    auto updated = m_devices.update(body);
    if (updated) {
        const Dictionary& config = *body.find("config")->dictionary();
        m_virtualDevices.updated(config);
        m_graphs.setDevicePlayers(*config.find("uid")->string(), playersOf(config));
    }
    return replyOf(updated);
}

std::optional<Answer> Families::deviceControl(const Dictionary& body)
{
    // {"command": "refuseNextDevice", "request": "create" (default) or "update", "message" ("UID already exists" by
    // default)}: one more such request refused, after those refused already.
    const Value* command = body.find("command");
    if (!command || !command->string() || *command->string() != "refuseNextDevice")
        return std::nullopt;
    const Value* request = body.find("request");
    const Value* message = body.find("message");
    // A "request" that is not text counts as "create", while text other than the two names is an
    // error. A "message" that is not text is refused and does not fall back to the default.
    const std::string which = request && request->string() ? *request->string() : "create";
    if ((which != "create" && which != "update") || (message && !message->string()))
        return dataReply(errorReply("command not valid"));
    m_deviceRefusals[which == "create" ? 4810 : 4811].push_back(message ? *message->string() : "UID already exists");
    return dataReply(emptyReply());
}

std::optional<Answer> Families::graphControl(const Dictionary& body)
{
    const Value* command = body.find("command");
    if (!command || !command->string())
        return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Value* value = body.find(key);
        return value && value->string() ? std::optional(*value->string()) : std::nullopt;
    };
    if (*command->string() == "failNextGraphConnect") {
        m_runners.failNextConnect();
        return dataReply(emptyReply());
    }
    if (*command->string() == "refuseNextGraphUpdate") {
        // Asking again before an update arrives replaces the text; still only one update is
        // refused.
        m_updateRefusal = text("message").value_or("config not valid");
        return dataReply(emptyReply());
    }
    if (*command->string() == "graphRequestLog") {
        foundation::Array entries;
        for (const auto& entry : m_graphRequestLog)
            entries.append(Value(entry));
        // The entries were copied above, so the answer still holds what is cleared here.
        const Value* clear = body.find("clear");
        if (clear && clear->boolValue().value_or(false))
            m_graphRequestLog.clear();
        return replyOf(Dictionary {{"requests", Value(std::move(entries))}});
    }
    if (*command->string() == "refuseNextGraph") {
        // Without a message, as for a graph the daemon already holds; "count" refuses that many creates in a row.
        const Value* count = body.find("count");
        m_createRefusal = text("message").value_or("UID already exists");
        // A missing or unreadable count means 1, and others are held to the range: 0 becomes 1 and
        // 5000 becomes 1000. A new command replaces what is left of the earlier count and does not
        // add to it.
        m_createRefusals = std::clamp(count ? count->intValue().value_or(1) : 1, 1, 1000);
        return dataReply(emptyReply());
    }
    // These three share the lookup of graph and node and the notice to the runners at the end, so
    // they are told apart first.
    const bool error = *command->string() == "setGraphNodeError";
    const bool latency = *command->string() == "pinGraphNodeLatency";
    const bool levels = *command->string() == "pinGraphNodeLevels";
    if (!error && !latency && !levels)
        return std::nullopt;
    auto graph = text("graph");
    auto node = text("node");
    if (!graph || !node)
        return dataReply(errorReply("command not valid"));
    platform::Result<void> done;
    if (error) {
        done = m_graphs.setNodeError(*graph, *node, text("error"));
    } else if (levels) {
        // As many channels as a node can have, each a finite level.
        const Value* list = body.find("peakLevels");
        // No list and an empty list differ: without "peakLevels" this stays unset, while an empty
        // array passes on a set but empty vector.
        std::optional<std::vector<float>> peaks;
        if (list) {
            if (!list->array() || list->array()->size() > 64)
                return dataReply(errorReply("command not valid"));
            peaks.emplace();
            for (const Value& level : *list->array()) {
                auto number = level.number() ? level.doubleValue() : std::nullopt;
                // Tested before the cast to float: 1000000 passes, 1000001 does not. One bad level
                // refuses the whole command before any level is pinned.
                if (!number || !std::isfinite(*number) || std::fabs(*number) > 1e6)
                    return dataReply(errorReply("command not valid"));
                peaks->push_back(float(*number));
            }
        }
        done = m_graphs.pinNodeLevels(*graph, *node, std::move(peaks));
    } else {
        const Value* seconds = body.find("latency");
        // A missing latency, or one that does not read as a number, passes on no value; only an
        // infinite or NaN one is refused.
        std::optional<double> pinned = seconds ? seconds->doubleValue() : std::nullopt;
        if (pinned && !std::isfinite(*pinned))
            return dataReply(errorReply("command not valid"));
        done = m_graphs.pinNodeLatency(*graph, *node, pinned);
    }
    if (!done)
        return dataReply(errorReply(done.error().message));
    // Reached only when the graph took the change, so a failed command wakes no client.
    m_runners.notify(*graph);
    return dataReply(emptyReply());
}

// Hands the result back unchanged, so a caller can wrap its operation in this call. The operation
// has already run when the entry is written.
platform::Result<Dictionary> Families::logGraphRequest(int32_t routine, const Dictionary& body, platform::Result<Dictionary> result)
{
    // The uid as sent: a create's or update's is in the archive, a delete's in the body.
    const Value* config = body.find("config");
    // Once "config" is a dictionary its uid alone counts, even if missing; the body's own uid is
    // not tried then. A uid that is absent or not text is logged as an empty string.
    const Value* uid = config && config->dictionary() ? config->dictionary()->find("uid") : body.find("uid");
    Dictionary entry {{"request", routine}, {"uid", uid && uid->string() ? *uid->string() : std::string()}};
    if (!result)
        entry.set("error", result.error().message);
    // Bounded: a client that keeps asking cannot grow the daemon without end.
    if (m_graphRequestLog.size() >= kGraphRequestLogLimit)
        m_graphRequestLog.erase(m_graphRequestLog.begin());
    m_graphRequestLog.push_back(std::move(entry));
    return result;
}

Answer Families::setWirefoldDeviceVersion(uint32_t version)
{
    bool changed = version != m_wirefoldDeviceVersion;
    m_wirefoldDeviceVersion = version;
    // Posted after the new version is stored, so a listener that asks with 4820 gets the new one.
    // Setting the same version again posts nothing, nor does setting 0 at the start.
    if (changed)
        (void)platform::notify::post(kWirefoldVersionNotification);
    return Answer {};
}

} // namespace orbaudiod
