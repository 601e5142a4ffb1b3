// RemoteViewArgumentsFuzzer: the arguments of a remote-view message from the peer, through the class check and the
// decoders of the wire classes.
//
// The first byte picks the message among both protocols; the rest is the
// keyed archive of the argument array; data arguments are also read as accessibility tokens, and texts, alone or
// as a dictionary's values (a rendezvous window's properties), as sizes.
#include "VLAURemoteEvent.h"
#include "VLAURemoteRendezvousHostWindow.h"
#include "VLAURemoteViewBridgeChange.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURendezvousParameters.h"

#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto& service = VLAURemoteViewInterface::serviceProtocol();
    const auto& host = VLAURemoteViewInterface::hostProtocol();
    const size_t count = service.methods().size() + host.methods().size();
    const size_t pick = data[0] % count;
    const VLAURemoteViewProtocol& protocol = pick < service.methods().size() ? service : host;
    const VLAURemoteViewMethod& method =
        protocol.methods()[pick < service.methods().size() ? pick : pick - service.methods().size()];

    auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(std::span(data + 1, size - 1),
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    if (!root.ok() || !root->array())
        return 0;
    platform::xpc::Arguments arguments;
    for (const platform::foundation::Value& argument : *root->array())
        arguments.emplace_back(argument);
    (void)protocol.checkArguments(method.selector, arguments);
    if (method.reply)
        (void)protocol.checkReply(method.selector, arguments);
    for (const platform::foundation::Value& argument : *root->array()) {
        (void)VLAURemoteEvent::decode(argument);
        (void)VLAURendezvousParameters::decode(argument);
        (void)VLAURemoteViewWindowAssociation::decode(argument);
        (void)VLAURemoteViewBridgeChange::decode(argument, VLAURemoteViewInterface::allowedClasses());
        (void)VLAURemoteViewCheckValue(argument, {"NSObject"});
        // Accessibility tokens arrive as data.
        if (const auto* data = argument.data())
            (void)platform::appkit::RemoteAccessibilityToken::decode(*data);
        if (const auto* text = argument.string())
            (void)VLAURemoteViewSizeFromString(*text);
        if (const auto* properties = argument.dictionary()) {
            for (const auto& [key, value] : *properties) {
                if (const auto* text = value.string())
                    (void)VLAURemoteViewSizeFromString(*text);
            }
        }
    }
    return 0;
}
