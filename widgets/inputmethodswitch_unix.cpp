#include "widgets/inputmethodswitch.h"

#include "widgets/inputmethodswitch_unix.h"
#include "widgets/logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

// On Linux the input method (IBus or Fcitx 5) runs in a daemon of its own, which Qt's
// input-method plugin talks to over D-Bus, each program with input contexts of its own. The
// dialog's context is switched on through the daemon's D-Bus interface, on the plugin's own
// connection, which each plugin opens under a fixed name that QDBusConnection finds; how each
// daemon is asked is in its own file (inputmethodswitch_ibus.cpp, inputmethodswitch_fcitx.cpp).
// The connection names are the plugins' internals ("QIBusProxy" in Qt 6.4, "fcitx" in
// fcitx5-qt 5.0): should a later version rename one, the connection is simply not found, the
// switch is not made and the parent is told which key turns Japanese input on. Nothing here
// changes the input method's settings, its engine, or any other program's context.
//
// A daemon can hang (stopped, swapping, stuck on its own bus): every call is asynchronous, so
// nothing ever waits for it on the window's thread. A daemon that has not answered within
// CallTimeoutMs is taken as stuck and the switch is given up. A later request supersedes an
// earlier one: the earlier one's replies are dropped unread, so a switch on followed by a
// switch off ends off.

namespace inputmethod {

namespace {

// The window's keyboard focus and Fcitx's context come within a few event-loop turns of the
// window being shown; past this the switch is given up and the hint shown.
constexpr int AttemptIntervalMs = 50;
constexpr int Attempts = 60;

enum class Daemon { None, IBus, Fcitx };

// The daemon reached through the connection of Qt's input-method plugin; said in the log when
// it is first looked for and whenever it changes.
Daemon connectedDaemon()
{
    static bool logged = false;
    static Daemon last = Daemon::None;
    const Daemon daemon = ibusConnected()    ? Daemon::IBus
                          : fcitxConnected() ? Daemon::Fcitx
                                             : Daemon::None;
    if (!logged || daemon != last) {
        logged = true;
        last = daemon;
        switch (daemon) {
        case Daemon::IBus:
            qCInfo(lcWidgets) << "input method: IBus, through Qt's IBus plugin";
            break;
        case Daemon::Fcitx:
            qCInfo(lcWidgets) << "input method: Fcitx 5, through its Qt plugin";
            break;
        case Daemon::None:
            qCInfo(lcWidgets) << "input method: no connection of an IBus or Fcitx 5 plugin;"
                                 " the input method cannot be switched from here";
            break;
        }
    }
    return daemon;
}

// The one switch to hiragana under way: a newer request, on or off, drops it.
QPointer<HiraganaSwitch> &switchUnderWay()
{
    static QPointer<HiraganaSwitch> current;
    return current;
}

// Drops the switch to hiragana still under way, if any: whatever it has not sent yet is never
// sent, and its answers are not read.
void dropSwitchUnderWay()
{
    if (HiraganaSwitch *superseded = switchUnderWay()) {
        if (!superseded->finished())
            qCInfo(lcWidgets) << "switch to hiragana dropped unfinished: a newer request came";
        delete superseded;
    }
}

} // namespace

bool succeeded(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

QString whyFailed(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return QStringLiteral("an empty reply");
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return QStringLiteral("no reply within %1 ms").arg(CallTimeoutMs);
    return reply.errorName() + QLatin1String(": ") + reply.errorMessage();
}

HiraganaSwitch::HiraganaSwitch(QWidget *window, QWidget *manualSwitchHint)
    : QObject(window), m_window(window), m_hint(manualSwitchHint),
      m_deadline(Attempts * AttemptIntervalMs)
{
    switch (connectedDaemon()) {
    case Daemon::IBus:
        m_daemon = ibusSwitch(*this);
        break;
    case Daemon::Fcitx:
        m_daemon = fcitxSwitch(*this);
        break;
    case Daemon::None:
        break;
    }
    window->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &HiraganaSwitch::attempt);
    // Right after the plugin has heard of the new focus, so that the parent's first keys
    // already compose.
    connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &HiraganaSwitch::attempt,
            Qt::QueuedConnection);
    m_timer.start(AttemptIntervalMs);
    if (m_daemon)
        m_daemon->start();
}

HiraganaSwitch::~HiraganaSwitch() = default;

bool HiraganaSwitch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Hide) {
        m_finished = true;
        deleteLater();
    }
    return false;
}

bool HiraganaSwitch::windowHasKeyboard() const
{
    const QWidget *focus = m_window->focusWidget();
    return m_window->isActiveWindow() && m_window->windowHandle() &&
           QGuiApplication::focusWindow() == m_window->windowHandle() && focus &&
           focus->testAttribute(Qt::WA_InputMethodEnabled) &&
           QGuiApplication::focusObject() == focus;
}

void HiraganaSwitch::attempt()
{
    if (m_finished || m_waiting)
        return;
    if (!windowHasKeyboard())
        return notYet(QStringLiteral("the window never had the keyboard"));
    if (!m_daemon)
        return finish(false, QStringLiteral("no input-method daemon to ask"));
    m_daemon->attempt();
}

void HiraganaSwitch::notYet(const QString &why)
{
    if (m_deadline.hasExpired())
        finish(false, why);
}

// The plugin may have created the window's context without focusing it in its daemon (seen
// with Fcitx when the window got the keyboard while a menu's grab ended), and it tells the
// daemon of the focus only when the focus moves: moving it away and back within the window
// makes it do so again.
void HiraganaSwitch::refocus()
{
    QWidget *focus = m_window->focusWidget();
    focus->clearFocus();
    focus->setFocus(Qt::OtherFocusReason);
}

void HiraganaSwitch::finish(bool switched, const QString &why)
{
    qCInfo(lcWidgets).noquote() << (switched ? "switch to hiragana made:"
                                             : "switch to hiragana not made, hint shown:")
                                << why;
    if (m_hint)
        m_hint->setVisible(!switched);
    m_timer.stop();
    m_finished = true;
    deleteLater();
}

} // namespace inputmethod

void switchInputMethodOff(QWidget *widget)
{
    inputmethod::dropSwitchUnderWay();
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    inputmethod::switchIBusOff();
}

void switchToHiragana(QWidget *widget, QWidget *manualSwitchHint)
{
    inputmethod::dropSwitchUnderWay();
    if (manualSwitchHint)
        manualSwitchHint->hide();
    inputmethod::switchUnderWay() =
        new inputmethod::HiraganaSwitch(widget->window(), manualSwitchHint);
}
