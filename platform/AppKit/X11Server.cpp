// platform::appkit::X11Server: connecting, and finding out what the server offers: a compositor's 32-bit visual,
// a shared segment it can attach, RandR, XInput 2.1, the backing scale, and the atoms interned once.
#include "platform/AppKit/X11Server.h"

#include <xcb/randr.h>
#include <xcb/xinput.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::appkit {

namespace {

// The backing scale a desktop asks for: GDK_SCALE when set, else 2 at Xft.dpi of 144 and above.
CGFloat backingScaleOf(xcb_connection_t* connection, uint32_t root)
{
    // Opens the connection and probes it once, filling a plain struct that windows and the screen
    // layout then read. connect() goes in a fixed order: the screen check, the graphics context
    // and scale, the atoms, the compositor, which is found through one of those atoms, and then
    // the optional extensions. A missing extension leaves its field at 0 or false and does not
    // fail the connection. Copies of the struct share one connection, so disconnect() belongs to a
    // single owner.
    if (const char* scale = std::getenv("GDK_SCALE"); scale && *scale)
        return std::atoi(scale) >= 2 ? 2 : 1;
    auto cookie = xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return 1;
    // The property's bytes have no terminating zero of their own, so the length is passed.
    const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
        size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    const auto at = resources.find("Xft.dpi:");
    if (at == std::string::npos)
        return 1;
    // The 8 steps over the key and its colon, and atof skips blanks after it: a value of 192 gives
    // 2, one of 96 gives 1.
    return std::atof(resources.c_str() + at + 8) >= 144 ? 2 : 1;
}

} // namespace

Error x11DisplayError(std::string message)
{
    return Error{"platform.appkit.x11", 1, std::move(message)};
}

// Answers 0 both for a name connect() did not intern and for one whose reply failed; find() keeps
// the lookup from adding entries.
uint32_t X11Server::atom(const std::string& name) const
{
    const auto found = atoms.find(name);
    return found == atoms.end() ? 0 : found->second;
}

// On success the caller owns the connection and ends it with disconnect(); each refusal closes it
// here first.
Result<X11Server> X11Server::connect(const std::string& name)
{
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return x11DisplayError("cannot connect to the X11 display " + name);
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        xcb_disconnect(connection);
        return x11DisplayError("the X11 display " + name + " has no 24-bit screen with little-endian pixels");
    }
    X11Server server;
    server.connection = connection;
    server.root = screen->root;
    server.visual = screen->root_visual;
    server.gc = xcb_generate_id(connection);
    // Made on the root, so it fits drawables of the root's depth; 32-bit windows need the other
    // one.
    xcb_create_gc(connection, server.gc, screen->root, 0, nullptr);
    server.scale = backingScaleOf(connection, screen->root);

    for (const char* atom : {"_NET_WM_CM_S0", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_WINDOW_TYPE",
             "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_DIALOG",
             "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"}) {
        // Each name waits for its reply, so the table is complete before atom() is first asked
        // below.
        auto reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(atom)), atom), nullptr);
        server.atoms[atom] = reply ? reply->atom : 0;
        std::free(reply);
    }

    // Where a compositor runs (it owns the screen's _NET_WM_CM_S0), windows that are not opaque get a
    // 32-bit visual, so that what they leave clear shows what lies behind them.
    auto owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, server.atom("_NET_WM_CM_S0")), nullptr);
    // Without a compositor the loop below does not run and argbVisual stays 0, which keeps windows
    // at 24 bits.
    const bool composited = owner && owner->owner != XCB_NONE;
    std::free(owner);
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); composited && depths.rem && !server.argbVisual;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                server.argbVisual = visuals.data->visual_id;
                break;
            }
        }
    }
    if (server.argbVisual) {
        server.argbColormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, server.argbColormap, screen->root, server.argbVisual);
    }

    // MIT-SHM only where the server can attach a segment of ours (the same machine and IPC namespace).
    if (auto version = xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)) {
        std::free(version);
        // A small trial segment: the checked attach waits for the server's verdict, which comes
        // back as an error where the server cannot reach it.
        const int probe = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        if (probe >= 0) {
            const uint32_t segment = xcb_generate_id(connection);
            xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, uint32_t(probe), 1));
            server.sharedMemory = !error;
            std::free(error);
            if (!error)
                xcb_shm_detach(connection, segment);
            // Removed whether or not the attach worked, as a System V segment otherwise outlives
            // the process.
            shmctl(probe, IPC_RMID, nullptr);
        }
    }

    if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id); randr && randr->present) {
        server.randrEvent = randr->first_event;
        xcb_randr_select_input(connection, screen->root,
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    if (const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id); input && input->present) {
        // Scroll valuators came with 2.1; the pointer devices' changes are followed from the root.
        auto version = xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
        // A 2.0 server does not pass: xinputOpcode stays 0, and windows keep to core pointer
        // events.
        if (version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1))) {
            server.xinputOpcode = input->major_opcode;
            // The request reads the mask words straight after the head, whose count of 1 matches
            // the single word here.
            struct {
                xcb_input_event_mask_t head;
                uint32_t bits;
            } mask {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED};
            xcb_input_xi_select_events(connection, screen->root, 1, &mask.head);
        }
        std::free(version);
    }
    return server;
}

void X11Server::disconnect()
{
    if (connection)
        xcb_disconnect(connection);
    // Makes a second call do nothing; other copies of the struct keep the old pointer.
    connection = nullptr;
}

} // namespace platform::appkit
