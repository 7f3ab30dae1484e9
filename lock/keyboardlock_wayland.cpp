#include "lock/keyboardlock_linux.h"
#include "lock/logging.h"

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <map>

namespace {

// Wayland: the compositor's keyboard-shortcuts inhibitor for the window's surface and those of
// the covers, so the compositor passes its own shortcuts to them while one has the focus. The
// compositor may ask the user first (GNOME does) and drops it with the connection.
//
// The inhibitor manager is bound on an event queue of our own, so nothing here runs inside
// Qt's dispatching of its queue; the inhibitor's events (active, inactive) are read on each
// retake and logged, for a parent's report.
class WaylandKeyboardLock final : public KeyboardLock
{
public:
    WaylandKeyboardLock(QWidget *window, wl_display *display, wl_seat *seat)
        : KeyboardLock(window), m_display(display), m_seat(seat)
    {
        m_queue = wl_display_create_queue(display);
        auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
        wl_registry *registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        static const wl_registry_listener listener = {&WaylandKeyboardLock::global,
                                                      &WaylandKeyboardLock::globalRemoved};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip_queue(display, m_queue);
        wl_registry_destroy(registry);
    }

    ~WaylandKeyboardLock() override
    {
        giveBack();
        if (m_manager != nullptr)
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(m_manager);
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }

    bool hasManager() const { return m_manager != nullptr; }

protected:
    void take() override
    {
        // The compositor's answers to the inhibitors, if any came.
        wl_display_dispatch_queue_pending(m_display, m_queue);
        // One inhibitor for each of the program's windows that is shown (the main window and
        // the covers of the other screens): whichever has the keyboard, the shortcuts stay
        // away. A window shown anew has a new surface; the inhibitor of the old one is dropped.
        Inhibitors kept;
        bool added = false;
        for (QWidget *shown : windows()) {
            wl_surface *surface = surfaceOf(shown);
            if (surface == nullptr || kept.count(surface) != 0)
                continue;
            const auto held = m_inhibitors.find(surface);
            if (held != m_inhibitors.end()) {
                kept.insert(*held);
                m_inhibitors.erase(held);
            } else {
                auto *inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(
                    m_manager, surface, m_seat);
                static const zwp_keyboard_shortcuts_inhibitor_v1_listener listener = {
                    &WaylandKeyboardLock::active, &WaylandKeyboardLock::inactive};
                zwp_keyboard_shortcuts_inhibitor_v1_add_listener(inhibitor, &listener, this);
                kept.emplace(surface, inhibitor);
                added = true;
            }
        }
        std::swap(m_inhibitors, kept);
        drop(kept);
        if (added) {
            qCInfo(lcLock) << "Wayland: shortcuts inhibitors asked for" << m_inhibitors.size()
                           << "windows";
            wl_display_flush(m_display);
        }
    }

    void giveBack() override { drop(m_inhibitors); }

private:
    using Inhibitors = std::map<wl_surface *, zwp_keyboard_shortcuts_inhibitor_v1 *>;

    void drop(Inhibitors &inhibitors)
    {
        if (inhibitors.empty())
            return;
        for (const auto &[surface, inhibitor] : inhibitors)
            zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor);
        inhibitors.clear();
        wl_display_flush(m_display);
        // Events of the dropped inhibitors, if any, are let go.
        wl_display_dispatch_queue_pending(m_display, m_queue);
    }

    static void active(void *, zwp_keyboard_shortcuts_inhibitor_v1 *)
    {
        qCInfo(lcLock) << "Wayland: the compositor passes its shortcuts to the window";
    }
    static void inactive(void *, zwp_keyboard_shortcuts_inhibitor_v1 *)
    {
        qCWarning(lcLock) << "Wayland: the compositor keeps its shortcuts (inhibitor inactive)";
    }

    static wl_surface *surfaceOf(QWidget *shown)
    {
        QWindow *handle = shown->windowHandle();
        if (handle == nullptr || !shown->isVisible())
            return nullptr;
        return static_cast<wl_surface *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", handle));
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t)
    {
        auto *self = static_cast<WaylandKeyboardLock *>(data);
        if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0)
            self->m_manager =
                static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1 *>(wl_registry_bind(
                    registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
    }
    static void globalRemoved(void *, wl_registry *, uint32_t) {}

    wl_display *m_display;
    wl_seat *m_seat;
    wl_event_queue *m_queue = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1 *m_manager = nullptr;
    Inhibitors m_inhibitors;
};

} // namespace

std::unique_ptr<KeyboardLock> createWaylandKeyboardLock(QWidget *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return nullptr;
    auto *display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    auto *seat = static_cast<wl_seat *>(native->nativeResourceForIntegration("wl_seat"));
    if (display == nullptr || seat == nullptr)
        return nullptr;
    auto lock = std::make_unique<WaylandKeyboardLock>(window, display, seat);
    // A compositor without the protocol: the window is still kept in front.
    if (!lock->hasManager())
        return nullptr;
    return lock;
}
