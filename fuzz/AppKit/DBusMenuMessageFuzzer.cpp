// DBusMenuMessageFuzzer: any bytes as a message the session bus delivers to a tray entry's menu; what is decoded from
// it was checked for its types and counts, and a layout answer for the ids it names stays well formed.
#include "platform/AppKit/DBusMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Kind = platform::appkit::DBusMenuRequest::Kind;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* message = dbus_message_demarshal(reinterpret_cast<const char*>(data), int(size), &error);
    dbus_error_free(&error);
    if (!message)
        return 0;
    const auto request = platform::appkit::decodeDBusMenuMessage(message);
    const char* signature = dbus_message_get_signature(message);
    auto checkSignature = [&](Kind kind, const char* expected) {
        if (request.kind == kind && std::strcmp(signature, expected) != 0)
            std::abort();
    };
    checkSignature(Kind::GetLayout, "iias");
    checkSignature(Kind::GetGroupProperties, "aias");
    checkSignature(Kind::Event, "isvu");
    checkSignature(Kind::EventGroup, "a(isvu)");
    checkSignature(Kind::AboutToShow, "i");
    checkSignature(Kind::AboutToShowGroup, "ai");
    checkSignature(Kind::GetProperty, "ss");
    if (request.kind == Kind::Malformed && request.error.empty())
        std::abort();
    if ((request.kind == Kind::Event || request.kind == Kind::AboutToShow) && request.ids.size() != 1)
        std::abort();
    if (request.kind == Kind::EventGroup && request.ids.size() != request.eventIds.size())
        std::abort();
    if (request.kind == Kind::GetLayout) {
        // The answer for whatever parent and depth the message names, over a small menu.
        static const auto layout = [] {
            auto menu = platform::appkit::Menu::create();
            auto output = platform::appkit::MenuItemObject::create("Output");
            output->setSubmenu(platform::appkit::Menu::create());
            output->submenu()->addItem(platform::appkit::MenuItemObject::create("Speakers"));
            menu->addItem(output);
            menu->addItem(platform::appkit::MenuItemObject::separatorItem());
            return platform::appkit::DBusMenuLayout::of(menu);
        }();
        DBusMessage* reply = dbus_message_new_method_return(message);
        DBusMessageIter out;
        dbus_message_iter_init_append(reply, &out);
        const bool known = layout.appendLayout(out, request.parentId, request.depth, request.propertyNames);
        if (known != (layout.entry(request.parentId) != nullptr))
            std::abort();
        if (known && std::strcmp(dbus_message_get_signature(reply), "(ia{sv}av)") != 0)
            std::abort();
        dbus_message_unref(reply);
    }
    dbus_message_unref(message);
    return 0;
}
