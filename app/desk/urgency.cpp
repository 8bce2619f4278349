/*
 * Sets or clears a window's urgency on X11 through raw XCB calls on the toolkit's own connection,
 * and elsewhere falls back to QApplication::alert. SetUrgent first rewrites WM_HINTS: it reads the
 * property, changes the flag in its first word and writes all nine words back. Then, only for a
 * visible window, it sends a _NET_WM_STATE client message to the root window. A final flush pushes
 * both requests out.
 */
#include "app/desk/urgency.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kesmora {
namespace {

constexpr std::uint32_t kUrgencyHint = 1u << 8; // XUrgencyHint
constexpr std::size_t kHintWords = 9;           // the WM_HINTS structure

// Blocks for the server's reply. The 0 for only_if_exists lets the server create the atom if it is
// missing. A failed request yields XCB_ATOM_NONE, and the reply that XCB allocated is freed with
// free.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Rewrites WM_HINTS with the urgency flag set or cleared, keeping the other fields.
void SetUrgencyHint(xcb_connection_t* c, xcb_window_t window, bool urgent) {
    // Zeroed so that fields the window never set stay zero. With a five-word property, words is 5
    // and 20 bytes are copied, leaving words 5 to 8 at zero. A missing or non-32-bit property
    // leaves all nine at zero, and only the flag gets set.
    std::array<std::uint32_t, kHintWords> hints{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintWords),
        nullptr);
    if (reply != nullptr) {
        if (reply->format == 32) {
            const int words = xcb_get_property_value_length(reply) / 4;
            std::memcpy(hints.data(), xcb_get_property_value(reply),
                        std::min<std::size_t>(static_cast<std::size_t>(words), kHintWords) * 4);
        }
        std::free(reply);
    }
    // Only bit 8 of the flags word changes; every other field is written back as it was read.
    hints[0] = urgent ? (hints[0] | kUrgencyHint) : (hints[0] & ~kUrgencyHint);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        kHintWords, hints.data());
}

// Asks the window manager to add or remove _NET_WM_STATE_DEMANDS_ATTENTION.
void SetDemandsAttention(xcb_connection_t* c, xcb_window_t window, bool urgent) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(c, "_NET_WM_STATE");
    event.data.data32[0] = urgent ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = Atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    event.data.data32[3] = 1; // from a normal application
    // EWMH state requests go to the root window with these masks, so the window manager receives
    // them.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void SetUrgent(QWidget* window, bool urgent) {
    if (window == nullptr)
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X11 connection only setting is possible: an alert with 0 ms lasts until the
    // window is activated, and a clear does nothing here.
    if (x11 == nullptr || x11->connection() == nullptr) {
        if (urgent)
            QApplication::alert(window, 0);
        return;
    }
    xcb_connection_t* c = x11->connection();
    // winId creates the native window if it does not exist yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    SetUrgencyHint(c, id, urgent);
    if (window->isVisible())
        SetDemandsAttention(c, id, urgent);
    // The property change and the client message are only buffered until this flush.
    xcb_flush(c);
}

} // namespace kesmora
