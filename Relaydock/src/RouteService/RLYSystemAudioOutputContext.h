// RLYSystemAudioOutputContext: the output context of receivers the system reaches only as its own audio output.
#pragma once

// A subclass of the system's output-context class, made at run time under
// "RLYSystemAudioOutputContext". Whatever reads its archive, in this process
// or another, reads a fresh shared system-audio context: the archive names
// the system class and holds only a new context ID and the shared
// system-audio type. Its associated audio device is the system's own device
// for the receiver whose MAC the context carries, which tells the route
// service that the system, not the mirror graph, carries the sound.
// Everything else is the system class's. Any thread.
//
//     auto context = RLYSystemAudioOutputContext::make(RLYCompatibleMacAddressString(mac));
//     if (context && context->associatedAudioDeviceID()) ...   // the system plays it

#include "HDXDevice.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AVOutputContextProtocol;

namespace platform::routing {
class OutputContext;
class OutputContextClass;
} // namespace platform::routing

inline constexpr const char* RLYSystemAudioOutputContextClassName = "RLYSystemAudioOutputContext";

class RLYSystemAudioOutputContext {
public:
    // The class: the registered one of that name when it is an output-context
    // class, else one made and registered now. None when the system has no
    // output-context class.
    static std::shared_ptr<platform::routing::OutputContextClass> contextClass();
    // A new context of the class carrying `macAddress` (the compatible form),
    // seen through the program's protocol; none without the class.
    static std::shared_ptr<AVOutputContextProtocol> make(std::string macAddress);
    // The same context as the system's object.
    static std::shared_ptr<platform::routing::OutputContext> makeSystemContext(std::string macAddress);
    // The MAC a context of the class carries; none for another context.
    static std::optional<std::string> macAddress(const platform::routing::OutputContext& context);
};

// The UID of the system's own device of the receiver with `macAddress` among
// `devices`: one that is not a device of the program's own ("com.velmora.Relaydock::"),
// begins with the MAC and "-" and ends with "-airplay". None for an empty MAC.
std::optional<std::string> RLYSystemAudioDeviceUID(std::string_view macAddress, const HDXDeviceSet& devices);
