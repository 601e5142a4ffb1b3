// Families: the daemon's answers to the request families beyond the connection: what it keeps and tells.
#pragma once

#include "ClientRegistry.h"
#include "ConfigStore.h"
#include "GraphRegistrar.h"
#include "GraphRunners.h"
#include "Graphs.h"
#include "Links.h"
#include "ProcessStates.h"
#include "Services.h"
#include "VirtualDevices.h"
#include "Wire.h"

#include <deque>
#include <map>
#include <optional>
#include <vector>
#include <string>

namespace orbaudiod {

// What a request asks the serving loop to do once its reply is out.
enum class FollowUp { None, Restart };

// Authorisation, control, virtual devices and their version, process
// states, the client registry and graphs; meters, taps and captures go to
// Links. Errors go back in "error" with the texts clients recognise.
// Serving thread only.
class Families {
public:
    struct Options {
        // The user's answer to every access request.
        bool grantAccess = true;
        // The XPC service of the daemon-run services (none when empty).
        std::string xpcServiceName;
        // Set-state requests (5803) the graph registrar refuses before it takes one, as a daemon in trouble would.
        uint32_t refusedRegistrarStates = 0;
        // How long virtual devices take to show in the audio system and to leave it.
        DeviceDelays deviceDelays;
    };

    explicit Families(Options options);

    // The answer to `request` from the client that connected as `client`. A
    // right the request brought is taken (and `request.port` cleared) when it is kept.
    Answer answer(Request& request, const std::string& client, FollowUp& followUp);
    // A client's connection closed: what it held goes now.
    void clientGone() { m_links.dropDead(); }
    // A client's connection closed: its graphs stop and go too.
    void connectionGone(uint64_t connection)
    {
        m_graphs.ownerGone(connection);
        clientGone();
    }
    // The daemon started again in place: it holds no graph.
    void restarted()
    {
        m_runners.dropAll();
        m_graphs.clear();
    }
    // The process identifier the daemon reports, which its virtual devices list while its graphs play to them.
    void setProcessID(int32_t pid) { m_graphs.setProcessID(pid); }
    // Where the deaths of the rights that meters, taps and captures hold are told.
    void setDeathPort(platform::mach::PortName port) { m_links.setDeathPort(port); }
    // The daemon's own graphs as a client of its graph registrar: takes the
    // notifier's send right and answers a send right to a registrar port of
    // their own. The registrar serves on its own thread, so any thread.
    platform::Result<platform::mach::PortName> connectOwnGraphRegistrar(platform::mach::PortName notifier);
    // Gives up the names it serves besides the daemon's own (the XPC service's).
    void stopServing() { m_services.stopServing(); }

private:
    Answer dataAnswer(Request& request, const std::string& client, FollowUp& followUp);
    Answer access(Request& request, const platform::foundation::Dictionary& body);
    Answer authorizationStatus(const platform::foundation::Dictionary& body) const;
    Answer createDevice(const platform::foundation::Dictionary& body);
    Answer updateDevice(const platform::foundation::Dictionary& body);
    std::optional<Answer> deviceControl(const platform::foundation::Dictionary& body);
    Answer setWirefoldDeviceVersion(uint32_t version);
    std::optional<Answer> graphControl(const platform::foundation::Dictionary& body);
    // Records a create, update or delete (4891, 4892, 4893) with its uid and, when refused, the error's text.
    platform::Result<platform::foundation::Dictionary> logGraphRequest(
        int32_t routine, const platform::foundation::Dictionary& body, platform::Result<platform::foundation::Dictionary> result);

    static constexpr size_t kGraphRequestLogLimit = 4096;

    Options m_options;
    std::map<std::string, std::string> m_authorizations;
    Graphs m_graphs;
    GraphRunners m_runners {m_graphs};
    ConfigStore m_devices {"device not found"};
    VirtualDevices m_virtualDevices {m_options.deviceDelays, [this] { m_graphs.devicesChanged(); }};
    // The test control's refusals of the next creates (4810) and updates (4811), by request, in order.
    std::map<int32_t, std::deque<std::string>> m_deviceRefusals;
    ProcessStates m_processes;
    ClientRegistry m_registry;
    Links m_links;
    uint32_t m_wirefoldDeviceVersion = 0;
    // The graph requests in order, for the control "graphRequestLog" ("clear": true empties it after answering).
    std::vector<platform::foundation::Dictionary> m_graphRequestLog;
    // The next creates refused with this text ("refuseNextGraph").
    std::string m_createRefusal;
    int32_t m_createRefusals = 0;
    // The next update refused with this text ("refuseNextGraphUpdate").
    std::optional<std::string> m_updateRefusal;
    Services m_services {m_options.xpcServiceName};
    GraphRegistrar m_registrar {m_options.refusedRegistrarStates};
};

} // namespace orbaudiod
