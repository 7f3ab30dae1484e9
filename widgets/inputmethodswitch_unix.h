#pragma once

// Private to the input-method switch's Linux files: the loop that waits for the window's keyboard
// and gives up at a deadline (inputmethodswitch_unix.cpp), and what each daemon's part
// (inputmethodswitch_ibus.cpp, inputmethodswitch_fcitx.cpp) needs of it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <utility>

class QEvent;
class QWidget;

namespace inputmethod {

// A daemon that has not answered within this is taken as stuck, and the switch is given up.
constexpr int CallTimeoutMs = 1000;

bool succeeded(const QDBusMessage &reply);
QString whyFailed(const QDBusMessage &reply);

// Sends a method call and hands its reply, or the error in its place (a timeout included), to
// `handler` on the window's thread, unless `owner` is gone by then: deleting the owner drops
// the request's replies.
template <typename Handler>
void call(const QDBusConnection &bus, const QString &service, const QString &path,
          const QString &interface, const QString &method, const QVariantList &arguments,
          QObject *owner, Handler handler)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, CallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [watcher, handler = std::move(handler)] {
                         watcher->deleteLater();
                         handler(watcher->reply());
                     });
}

class HiraganaSwitch;

// One daemon's way to hiragana, driven by the loop: start() once when the loop begins, attempt()
// on each try while the window has the keyboard and no call to the daemon is under way.
class DaemonSwitch
{
public:
    explicit DaemonSwitch(HiraganaSwitch &loop) : m_loop(loop) {}
    virtual ~DaemonSwitch() = default;
    DaemonSwitch(const DaemonSwitch &) = delete;
    DaemonSwitch &operator=(const DaemonSwitch &) = delete;

    virtual void start() {}
    virtual void attempt() = 0;

protected:
    HiraganaSwitch &loop() const { return m_loop; }

private:
    HiraganaSwitch &m_loop;
};

// The daemons' parts, each reached through the connection of its Qt input-method plugin.
bool ibusConnected();
std::unique_ptr<DaemonSwitch> ibusSwitch(HiraganaSwitch &loop);
// Back to direct input on the context the last switch to hiragana used, if any.
void switchIBusOff();
bool fcitxConnected();
std::unique_ptr<DaemonSwitch> fcitxSwitch(HiraganaSwitch &loop);

// Lives on the window until the switch is made or given up, a newer request comes, or the
// window is hidden: tries again every little while and when the focus moves, until a deadline.
// At most one call to the daemon is under way at a time, so a daemon that does not answer gets
// no pile of requests.
class HiraganaSwitch final : public QObject
{
public:
    HiraganaSwitch(QWidget *window, QWidget *manualSwitchHint);
    ~HiraganaSwitch() override;

    bool finished() const { return m_finished; }

    // For the daemon's part: its replies are dropped once the switch has finished, or its window
    // was hidden.
    template <typename Handler> auto reply(Handler handler)
    {
        return [this, handler = std::move(handler)](const QDBusMessage &message) {
            if (!m_finished)
                handler(message);
        };
    }
    // A call to the daemon is under way: no new try until it is answered.
    void setWaiting(bool waiting) { m_waiting = waiting; }
    bool windowHasKeyboard() const;
    // Not yet: the switch is given up, for `why`, once the deadline has passed.
    void notYet(const QString &why);
    void finish(bool switched, const QString &why);
    // Moves the focus away and back within the window, so that the input-method plugin tells
    // its daemon of the window's focus again.
    void refocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attempt();

    QWidget *m_window;
    QPointer<QWidget> m_hint;
    std::unique_ptr<DaemonSwitch> m_daemon; // null when no daemon's plugin is connected
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_waiting = false;
    bool m_finished = false;
};

} // namespace inputmethod
