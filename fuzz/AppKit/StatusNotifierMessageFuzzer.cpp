// StatusNotifierMessageFuzzer: any bytes as a message the session bus delivers to a tray entry; what is decoded
// from it was checked for its types and counts.
#include "platform/AppKit/StatusNotifierItem.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Kind = platform::appkit::StatusNotifierRequest::Kind;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* message = dbus_message_demarshal(reinterpret_cast<const char*>(data), int(size), &error);
    dbus_error_free(&error);
    if (!message)
        return 0;
    const auto request = platform::appkit::decodeStatusNotifierMessage(message);
    const bool pointed = request.kind == Kind::Activate || request.kind == Kind::SecondaryActivate || request.kind == Kind::ContextMenu;
    if (pointed && !dbus_message_has_signature(message, "ii"))
        std::abort();
    if (request.kind == Kind::GetProperty && !dbus_message_has_signature(message, "ss"))
        std::abort();
    if (request.kind == Kind::Malformed && request.error.empty())
        std::abort();
    if (request.kind == Kind::WatcherAppeared && std::strcmp(dbus_message_get_sender(message), DBUS_SERVICE_DBUS) != 0)
        std::abort();
    dbus_message_unref(message);
    return 0;
}
