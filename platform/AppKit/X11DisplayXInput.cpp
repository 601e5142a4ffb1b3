// platform::appkit::X11Display's XInput 2 events: pointer events handed on as the core events they stand for, scroll
// valuators as precise scrolling, and the buttons the server emulates from those valuators left out.
#include "platform/AppKit/X11Display.h"

#include "platform/AppKit/X11ShownWindow.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <span>
#include <vector>

namespace platform::appkit {

namespace {

double valueOf(xcb_input_fp3232_t value)
{
    return double(value.integral) + double(value.frac) / 4294967296.0;
}

int pixelOf(xcb_input_fp1616_t value)
{
    return int(value) >> 16;
}

// The core event an XI2 pointer event stands for: the core motion and button events share these fields.
template<typename Core>
Core coreEventOf(const xcb_input_button_press_event_t& event, uint8_t type, uint16_t state)
{
    Core core {};
    core.response_type = type;
    core.time = event.time;
    core.root = event.root;
    core.event = event.event;
    core.child = event.child;
    core.root_x = int16_t(pixelOf(event.root_x));
    core.root_y = int16_t(pixelOf(event.root_y));
    core.event_x = int16_t(pixelOf(event.event_x));
    core.event_y = int16_t(pixelOf(event.event_y));
    core.state = state;
    core.same_screen = 1;
    return core;
}

// The core state: the modifiers, and buttons 1 to 5 as Button1Mask onwards.
uint16_t coreStateOf(const xcb_input_button_press_event_t& event)
{
    uint32_t buttons = 0;
    if (event.buttons_len > 0)
        buttons = xcb_input_button_press_button_mask(&event)[0];
    return uint16_t((event.mods.effective & 0xff) | (((buttons >> 1) & 0x1f) << 8));
}

} // namespace

void X11Display::readScrollDevices()
{
    m_scrollValuators.forgetDevices();
    if (!m_server.xinputOpcode)
        return;
    xcb_connection_t* connection = m_server.connection;
    auto* reply = xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!reply)
        return;
    for (auto device = xcb_input_xi_query_device_infos_iterator(reply); device.rem; xcb_input_xi_device_info_next(&device)) {
        std::vector<X11ScrollValuators::Axis> axes;
        for (auto each = xcb_input_xi_device_info_classes_iterator(device.data); each.rem; xcb_input_device_class_next(&each)) {
            if (each.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL)
                continue;
            const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(each.data);
            axes.push_back({scroll->number, scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_HORIZONTAL, valueOf(scroll->increment)});
        }
        m_scrollValuators.setAxes(device.data->deviceid, std::move(axes));
    }
    std::free(reply);
}

void X11Display::handleXInputEvent(const void* raw)
{
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(raw);
    switch (generic->event_type) {
    case XCB_INPUT_HIERARCHY:
    case XCB_INPUT_DEVICE_CHANGED:
        // A device came or went, or a master took on another device's axes: their values start again.
        readScrollDevices();
        return;
    case XCB_INPUT_BUTTON_PRESS:
    case XCB_INPUT_BUTTON_RELEASE:
    case XCB_INPUT_MOTION:
        break;
    default:
        return;
    }
    const auto& event = *static_cast<const xcb_input_button_press_event_t*>(raw);
    const uint16_t state = coreStateOf(event);
    if (generic->event_type == XCB_INPUT_MOTION) {
        const auto* bytes = static_cast<const uint8_t*>(raw);
        const auto decoded = X11ScrollValuators::valuesOf(std::span(bytes, 36 + size_t(event.length) * 4));
        if (!decoded)
            return;
        const X11ScrollValuators::Values& values = *decoded;
        if (auto delta = m_scrollValuators.motion(event.sourceid, values)) {
            if (X11ShownWindow* shown = shownByXWindow(event.event))
                postPreciseScroll(*shown, pixelOf(event.event_x), pixelOf(event.event_y), state, *delta);
        }
        // A motion that only scrolled does not move the pointer.
        bool moved = values.empty();
        for (const auto& [valuator, value] : values)
            moved = moved || !m_scrollValuators.isScrollAxis(event.sourceid, valuator);
        if (!moved)
            return;
        auto motion = coreEventOf<xcb_motion_notify_event_t>(event, XCB_MOTION_NOTIFY, state);
        handleEvent(&motion);
        return;
    }
    // The wheel's buttons that stand for a device's scroll valuators came as precise scrolling already.
    const bool wheel = event.detail >= 4 && event.detail <= 7;
    if (wheel && (event.flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) && m_scrollValuators.hasScrollAxes(event.sourceid))
        return;
    auto button = coreEventOf<xcb_button_press_event_t>(
        event, generic->event_type == XCB_INPUT_BUTTON_PRESS ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, state);
    button.detail = uint8_t(event.detail);
    handleEvent(&button);
}

} // namespace platform::appkit
