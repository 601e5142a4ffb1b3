// KSAudiodClientRepliesFuzzer: the daemon's replies as the client library takes them, through a daemon whose
// answers are the input's: the archives each operation decodes, the lists, policies and states it hands on.
#include "KSAudiodClient.h"
#include "KSClientEntry.h"
#include "ZLLogCapture.h"

#include "Archive.h"
#include "Wire.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/JSON.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

using namespace platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// A daemon that serves the client library's wire and answers each request
// past the check-in with the next answer the input gives (an empty dictionary
// when it gives none), in the layout the routine replies with.
class FakeDaemon {
public:
    FakeDaemon()
    {
        // Names of its own, so that no daemon of the machine's is ever asked.
        std::string directory = (std::filesystem::temp_directory_path() / "fuzz-bootstrap-XXXXXX").string();
        if (!mkdtemp(directory.data()) || setenv("TONARA_BOOTSTRAP_DIR", directory.c_str(), 1) != 0)
            std::abort();
        if (allocate(Right::PortSet, &m_set) != KERN_SUCCESS || bootstrapCheckIn("com.velmora.orbaudiod", &m_bootstrap) != KERN_SUCCESS)
            std::abort();
        (void)moveMember(m_bootstrap, m_set);
        m_thread = platform::dispatch::Thread::start("fuzz daemon", [this] { serve(); });
    }

    void answerWith(std::deque<orbaudiod::Answer> answers)
    {
        std::lock_guard lock(m_lock);
        m_answers = std::move(answers);
    }

private:
    orbaudiod::Answer next()
    {
        std::lock_guard lock(m_lock);
        if (m_answers.empty()) {
            orbaudiod::Answer answer;
            answer.data = orbaudiod::emptyReply();
            return answer;
        }
        orbaudiod::Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer;
    }

    void serve()
    {
        std::vector<uint64_t> storage(8192);
        for (;;) {
            auto* header = reinterpret_cast<MessageHeader*>(storage.data());
            if (receive(header, uint32_t(storage.size() * 8), m_set, kWaitForever) != MACH_MSG_SUCCESS)
                return;
            std::span<const uint8_t> message(reinterpret_cast<const uint8_t*>(header), header->size);
            const bool bootstrap = header->localPort == m_bootstrap;
            const orbaudiod::Routine* routine
                = bootstrap ? orbaudiod::bootstrapRoutine(header->id) : orbaudiod::serverRoutine(header->id);
            orbaudiod::Request request;
            request.id = header->id;
            request.replyRight = header->remotePort;
            if (!routine || orbaudiod::readRequest(message, *routine, request) != 0) {
                if (isValidName(header->remotePort))
                    (void)deallocate(header->remotePort);
                continue;
            }
            orbaudiod::Answer answer;
            if (routine->id == 4600) {
                PortName server = MACH_PORT_NULL;
                if (allocate(Right::Receive, &server) != KERN_SUCCESS)
                    std::abort();
                (void)moveMember(server, m_set);
                answer.port = server;
            } else if (routine->id == 4800) {
                answer.value = 4242;
                answer.data = {'1', '3', '.', '1', '.', '5', 0};
            } else {
                answer = next();
                // A routine whose reply carries a right gets one of a port nobody serves.
                if ((routine->reply == orbaudiod::ReplyLayout::DataThenPort || routine->reply == orbaudiod::ReplyLayout::PortThenData
                        || routine->reply == orbaudiod::ReplyLayout::Port)
                    && answer.code == 0) {
                    if (allocate(Right::Receive, &answer.port) != KERN_SUCCESS)
                        std::abort();
                    answer.portDisposition = MACH_MSG_TYPE_MAKE_SEND;
                }
            }
            if (isValidName(request.replyRight)) {
                auto bytes = orbaudiod::writeReply(request.id, request.replyRight,
                    answer.code ? orbaudiod::ReplyLayout::Status : routine->reply, answer);
                if (send(reinterpret_cast<MessageHeader*>(bytes.data()), kWaitForever) != MACH_MSG_SUCCESS)
                    (void)deallocate(request.replyRight);
            }
            if (routine->id != 4600 && isValidName(answer.port))
                (void)modRefs(answer.port, Right::Receive, -1);
            if (request.dataAddress && !request.data.empty())
                (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(request.dataAddress)), request.data.size());
            if (isValidName(request.port))
                (void)deallocate(request.port);
        }
    }

    PortName m_set = MACH_PORT_NULL;
    PortName m_bootstrap = MACH_PORT_NULL;
    std::mutex m_lock;
    std::deque<orbaudiod::Answer> m_answers;
    std::unique_ptr<platform::dispatch::Thread> m_thread;
};

struct Bytes {
    std::string_view text;

    // Up to the next newline, except that "  raw", a length and ":" take that many bytes first, newlines and all.
    std::string_view line()
    {
        size_t from = 0;
        if (text.starts_with("  raw")) {
            size_t length = 0;
            auto [colon, error] = std::from_chars(text.data() + 5, text.data() + text.size(), length);
            const size_t offset = size_t(colon - text.data()) + 1;
            if (error == std::errc() && offset <= text.size() && *colon == ':' && length <= text.size() - offset)
                from = offset + length;
        }
        const size_t newline = text.find('\n', from);
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        return line;
    }
};

// An answer line: "code N" refuses the request with that kernel code; "value N"
// answers a routine that replies with a number; "raw", a length, ":" and that
// many bytes are the reply data as sent; anything else is JSON, archived as the
// daemon archives its replies.
orbaudiod::Answer answerOf(std::string_view line)
{
    orbaudiod::Answer answer;
    if (line.starts_with("code ")) {
        answer.code = std::atoi(std::string(line.substr(5)).c_str());
        return answer;
    }
    if (line.starts_with("value ")) {
        answer.value = std::atoi(std::string(line.substr(6)).c_str());
        return answer;
    }
    if (line.starts_with("raw")) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            answer.data.assign(line.begin() + ptrdiff_t(colon) + 1, line.end());
        return answer;
    }
    auto json = platform::foundation::JSON::read(line);
    if (json && json.value().dictionary())
        answer.data = orbaudiod::archive(*json.value().dictionary());
    return answer;
}

} // namespace

// Lines: an operation's name, then the answers to its requests, each on a line
// of its own indented by two spaces. Every operation goes to one client and one
// daemon, as an application's do.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZLLogCapture capture;
    // Kept for the process's life: the daemon's thread waits for requests until the process ends.
    static FakeDaemon& daemon = *new FakeDaemon;
    static std::shared_ptr<KSAudiodClient>& client = *new std::shared_ptr<KSAudiodClient>(KSAudiodClient::create(std::chrono::seconds(10)));
    if (!client->isConnected())
        std::abort();
    Bytes input {std::string_view(reinterpret_cast<const char*>(data), size)};
    std::string_view operation = input.line();
    int operations = 0;
    while (!operation.empty() && operations++ < 16) {
        std::deque<orbaudiod::Answer> answers;
        std::string_view line;
        while (!(line = input.line()).empty() && line.starts_with("  "))
            answers.push_back(answerOf(line.substr(2)));
        daemon.answerWith(std::move(answers));
        const std::string uid = "fuzz-uid";
        if (operation == "graphUIDs") {
            (void)client->graphUIDs();
        } else if (operation == "graphForUID") {
            auto graph = client->graphForUID(&uid);
            (void)graph;
        } else if (operation == "virtualDeviceUIDs") {
            (void)client->virtualDeviceUIDs();
        } else if (operation == "virtualDeviceForUID") {
            (void)client->virtualDeviceForUID(uid);
        } else if (operation == "wirefoldDeviceUIDs") {
            (void)client->wirefoldDeviceUIDs();
        } else if (operation == "wirefoldDeviceVersion") {
            (void)client->getWirefoldDeviceVersion();
        } else if (operation == "processStates") {
            (void)client->processStates();
        } else if (operation == "authorizationStatus") {
            (void)client->getAuthorizationStatus("microphone");
        } else if (operation == "installPolicy") {
            (void)client->installPolicy();
        } else if (operation == "warnAboutClients") {
            for (const KSClientEntry& entry : client->warnAboutClientsForAction(1))
                (void)entry;
        } else if (operation == "warnAboutClientNames") {
            (void)client->warnAboutClientNamesForAction(2);
            (void)client->warnAboutClientURLsForAction(2);
        } else if (operation == "control") {
            (void)client->control(Dictionary {{"command", "graphRequestLog"}});
        } else if (operation == "graphRegistrar") {
            auto registrar = client->connectGraphRegistrar(MACH_PORT_NULL);
            if (registrar && isValidName(registrar.value()))
                (void)deallocate(registrar.value());
        }
        operation = line;
        daemon.answerWith({});
    }
    capture.clear();
    return 0;
}
