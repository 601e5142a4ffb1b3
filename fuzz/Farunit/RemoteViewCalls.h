// RemoteViewCalls: a fuzzer's input read as a run of remote-view calls from the peer, each as it arrives.
#pragma once

#include "VLAURemoteViewInterface.h"

#include "fuzz/FuzzBytes.h"
#include "platform/XPC/XPCWire.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

// Up to `limit` calls, each a byte that picks the message among the protocol's (so the fuzzer need not spell its
// selector), two bytes of length and the envelope of the call, whose arguments the transport decodes against the
// message's classes. A call the transport would drop is left out; the protocol's own check is the receiver's.
inline std::vector<std::pair<std::string, platform::xpc::Arguments>> remoteViewCalls(
    FuzzBytes& input, const VLAURemoteViewProtocol& protocol, size_t limit)
{
    std::vector<std::pair<std::string, platform::xpc::Arguments>> calls;
    const auto& methods = protocol.methods();
    while (input.size && calls.size() < limit) {
        const std::string& selector = methods[input.byte() % methods.size()].selector;
        const size_t length = input.byte() | size_t(input.byte()) << 8;
        const std::vector<uint8_t> bytes = input.take(length);
        auto envelope = platform::xpc::decodeEnvelope(std::span(bytes), 0);
        if (!envelope.ok() || envelope.value().isReply())
            continue;
        const platform::xpc::Interface::Method* method = protocol.interface().method(selector);
        if (!method)
            continue;
        auto arguments = platform::xpc::decodeArguments(envelope.value().arguments, method->arguments, {});
        if (arguments.ok())
            calls.emplace_back(selector, std::move(arguments.value()));
    }
    return calls;
}
