// KSAudiodClient+Services: the services the daemon runs for the application: their control requests, and the XPC
// calls that connect to a running service or check a service in.
#pragma once

#include "KSAudiodClient.h"
#include "KSAudiodServiceConfig.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCInterface.h"
#include "platform/XPC/XPCListener.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The daemon's XPC service and the variable it sets in every service it starts.
inline constexpr const char* KSAudiodXPCServiceName = "com.velmora.orbaudiod.xpc";
inline constexpr const char* KSAudiodServiceLabelVariable = "KSAUDIOD_SERVICE_LABEL";

// checkin:endpoint:reply: (label, the service listener's endpoint → error or nil)
// and lookup:reply: (label → the endpoint or nil, error or nil).
platform::xpc::Interface KSAudiodBootstrapServerInterface();

// Request 4880 with the archive of `request`; the reply dictionary by the
// client's reply rule (its "error" becomes the error). Holds the client's
// request lock for the exchange.
[[nodiscard]] platform::Result<platform::foundation::Dictionary> KSAudiodServiceRPC(
    KSAudiodClient& client, const platform::foundation::Dictionary& request);

// "load" with the configuration's archive ("config not valid" without one).
[[nodiscard]] platform::Result<void> KSAudiodLoadService(KSAudiodClient& client, const KSAudiodServiceConfig* config);
// "unload" ("label not valid" without a label).
[[nodiscard]] platform::Result<void> KSAudiodUnloadService(KSAudiodClient& client, const std::string* label);
// "get-service": the configuration read back from the reply's "config".
[[nodiscard]] platform::Result<KSAudiodServiceConfig> KSAudiodServiceForLabel(
    KSAudiodClient& client, const std::string* label);
// "get-labels": the reply's "labels" ("reply not valid" unless it is an array of strings).
[[nodiscard]] platform::Result<std::vector<std::string>> KSAudiodFetchServiceLabels(KSAudiodClient& client);
// The labels, or the empty list after an ERROR line "serviceLabels: <why>".
std::vector<std::string> KSAudiodServiceLabels(KSAudiodClient& client);

// A connection to the listener the service `label` checked in, neither
// resumed nor given interfaces: the caller sets them and resumes it. Asks the
// daemon's XPC service synchronously; "label not valid", "ORB not available",
// the daemon's error or "reply not valid", each logged "connectionForService: <why>".
[[nodiscard]] platform::Result<std::shared_ptr<platform::xpc::Connection>> KSAudiodConnectionForService(
    KSAudiodClient& client, const platform::foundation::Value* label);

// In a process the daemon started as a service: an anonymous listener whose
// endpoint the daemon now knows under the label in KSAUDIOD_SERVICE_LABEL,
// without a delegate and not resumed. Nothing without the variable, without a
// connected daemon, or when the check-in fails (logged "checkin: <error>").
std::shared_ptr<platform::xpc::Listener> KSAudiodServiceListener(KSAudiodClient& client);
