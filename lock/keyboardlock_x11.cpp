#include "lock/keyboardlock_linux.h"

#include "lock/logging.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// X11: an active grab of the keyboard, so the window manager's key bindings never see a key,
// and of the pointer, so no other program's window can be clicked: a press anywhere comes to
// this program, to its own window under the pointer or else to the grab window. The pointer is
// also confined to the window unless other screens are covered. Both grabs are the X server's
// to drop when the connection closes.
class X11KeyboardLock final : public KeyboardLock
{
public:
    X11KeyboardLock(QWidget *window, xcb_connection_t *connection)
        : KeyboardLock(window), m_connection(connection)
    {}

protected:
    void take() override
    {
        const xcb_window_t target = static_cast<xcb_window_t>(window()->winId());
        if (target != m_askedForGrab) {
            allowGrabUnderXwayland(target);
            m_askedForGrab = target;
        }
        // Taking a grab this client already holds only renews it (with the confinement of the
        // moment); the answer is logged when it changes, so a report shows who kept the
        // keyboard from the lock.
        xcb_grab_keyboard_reply_t *keyboard =
            xcb_grab_keyboard_reply(m_connection,
                                    xcb_grab_keyboard(m_connection, 1, target, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        note("keyboard", keyboard != nullptr ? keyboard->status : -1, &m_keyboardStatus);
        std::free(keyboard);
        const uint16_t pointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                       XCB_EVENT_MASK_POINTER_MOTION;
        if (m_grabConfined != pointerConfined()) {
            m_grabConfined = pointerConfined();
            qCInfo(lcLock) << (*m_grabConfined ? "pointer confined to the window"
                                               : "pointer free to cross the covered screens");
        }
        xcb_grab_pointer_reply_t *pointer = xcb_grab_pointer_reply(
            m_connection,
            xcb_grab_pointer(m_connection, 1, target, pointerEvents, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, pointerConfined() ? target : XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr);
        note("pointer", pointer != nullptr ? pointer->status : -1, &m_pointerStatus);
        std::free(pointer);
    }

    void giveBack() override
    {
        m_keyboardStatus = m_pointerStatus = NotAsked;
        qCInfo(lcLock) << "X11: keyboard and pointer given back";
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        m_grabConfined.reset();
    }

private:
    static constexpr int NotAsked = -2;

    // 0 is success; 1 already grabbed by another client, 2 invalid time, 3 not viewable,
    // 4 frozen; -1 no answer.
    static void note(const char *what, int status, int *last)
    {
        if (status == *last)
            return;
        *last = status;
        if (status == XCB_GRAB_STATUS_SUCCESS)
            qCInfo(lcLock) << "X11:" << what << "grabbed";
        else
            qCWarning(lcLock) << "X11:" << what << "grab refused, status" << status;
    }

    // Xwayland under GNOME lets a window grab the keyboard only after it asked so; other X
    // servers ignore the message.
    void allowGrabUnderXwayland(xcb_window_t target)
    {
        const xcb_atom_t atom = internAtom(m_connection, "_XWAYLAND_MAY_GRAB_KEYBOARD");
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (atom == XCB_ATOM_NONE || screen == nullptr)
            return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = atom;
        message.data.data32[0] = 1;
        xcb_send_event(m_connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_askedForGrab = XCB_NONE;
    int m_keyboardStatus = NotAsked;
    int m_pointerStatus = NotAsked;
    std::optional<bool> m_grabConfined;
};

} // namespace

std::unique_ptr<KeyboardLock> createX11KeyboardLock(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return nullptr;
    return std::make_unique<X11KeyboardLock>(window, x11->connection());
}
