#include "lock/powerkeys.h"

#include "core/programfiles.h"
#include "lock/logging.h"

#include <QMetaObject>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// On Linux logind reads the power, suspend and hibernate keys from the input devices itself,
// whatever the X server or the compositor keeps, and by default switches the machine off or
// suspends it. A program that handles those keys itself holds a "block" inhibitor for them: a
// file descriptor logind gives out and watches, the inhibitor lasting until every copy of it is
// closed. So it goes with the process, however that ends.
//
// logind, the system bus or polkit behind them can be slow or stuck, and a bus that takes
// connections but never answers would hold whoever waits on it for good. So the inhibitor is
// asked for on a thread of its own, over a connection of its own (not Qt's, whose one D-Bus
// thread would then be stuck for every other connection in the program and at its exit), within
// a time limit; the window's thread only hears the answer. An inhibitor that comes after the
// lock ended is given back at once. With no logind, a refusal or no answer in time, the lock
// holds the rest of the keyboard as ever, and the log says so once.

namespace {

// For the whole conversation: connecting, signing in to the bus, and logind's answer.
constexpr std::chrono::seconds AnswerLimit{5};

// A file descriptor closed with its owner.
class Descriptor final
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

struct Answer final
{
    Descriptor inhibitor;
    QString failure; // why there is no inhibitor
};

struct BusUnref final
{
    // Closed without flushing: flushing waits for a peer that may never read.
    void operator()(sd_bus *bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref final
{
    void operator()(sd_bus_message *message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

QString systemReason(int negativeError)
{
    return QString::fromLocal8Bit(std::strerror(-negativeError));
}

Answer failed(const char *what, int negativeError)
{
    return {Descriptor(), QLatin1String(what) + QLatin1String(": ") + systemReason(negativeError)};
}

// logind's answer to the call, as the call's callback hears it.
struct Reply final
{
    bool done = false;
    Answer answer;
};

int replied(sd_bus_message *reply, void *userdata, sd_bus_error *)
{
    auto *state = static_cast<Reply *>(userdata);
    state->done = true;
    if (const sd_bus_error *error = sd_bus_message_get_error(reply)) {
        state->answer.failure = QLatin1String("no inhibitor from logind: ") +
                                QString::fromUtf8(error->name) + QLatin1String(": ") +
                                QString::fromUtf8(error->message);
        return 0;
    }
    int fd = -1;
    const int read = sd_bus_message_read(reply, "h", &fd);
    if (read <= 0) {
        state->answer.failure = QStringLiteral("no inhibitor from logind: an answer without a file "
                                               "descriptor");
        return 0;
    }
    // The message owns its descriptor; the inhibitor needs a copy of its own.
    state->answer.inhibitor = Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!state->answer.inhibitor.isValid())
        state->answer.failure =
            QLatin1String("the inhibitor could not be kept: ") + systemReason(-errno);
    return 0;
}

// Runs on a thread of its own; never longer than the limit.
Answer askLogind()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + AnswerLimit;
    // Before the bus, which goes first and takes the call's callback with it.
    Reply reply;
    sd_bus *opened = nullptr;
    // The address from DBUS_SYSTEM_BUS_ADDRESS, or the system's own; the socket is connected
    // without waiting, and signing in to the bus is part of the conversation below.
    int result = sd_bus_open_system(&opened);
    const Bus bus(opened);
    if (result < 0)
        return failed("no system bus", result);
    sd_bus_message *made = nullptr;
    result = sd_bus_message_new_method_call(bus.get(), &made, "org.freedesktop.login1",
                                            "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "Inhibit");
    const Message call(made);
    const QByteArray who = programName.toUtf8();
    if (result >= 0)
        result = sd_bus_message_append(
            call.get(), "ssss", "handle-power-key:handle-suspend-key:handle-hibernate-key",
            who.constData(), "The keyboard is locked for a baby", "block");
    // Never interactive (sd-bus's default): a polkit password prompt would come up over the
    // locked window.
    if (result >= 0)
        result = sd_bus_call_async(bus.get(), nullptr, call.get(), &replied, &reply,
                                   std::chrono::microseconds(AnswerLimit).count());
    if (result < 0)
        return failed("the call to logind could not be made", result);
    while (!reply.done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {Descriptor(), QStringLiteral("the system bus did not answer within %1 s")
                                      .arg(AnswerLimit.count())};
        result = sd_bus_process(bus.get(), nullptr);
        if (result > 0)
            continue;
        if (result == 0)
            result = sd_bus_wait(bus.get(), std::uint64_t(left.count()));
        if (result < 0)
            return failed("the system bus connection failed", result);
    }
    return std::move(reply.answer);
}

class LogindPowerKeys final : public PowerKeys
{
public:
    explicit LogindPowerKeys(QObject *parent) : PowerKeys(parent), m_link(std::make_shared<Link>())
    {
        m_link->owner = this;
    }

    ~LogindPowerKeys() override
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->owner = nullptr;
    }

    void keep() override
    {
        m_wanted = true;
        if (m_inhibitor.isValid() || m_asking)
            return;
        try {
            std::thread([link = m_link]() noexcept {
                try {
                    auto answer = std::make_shared<Answer>(askLogind());
                    const std::lock_guard lock(link->mutex);
                    // Gone meanwhile: the answer, and any inhibitor in it, goes with this thread.
                    if (link->owner == nullptr)
                        return;
                    // An answer that never arrives (its receiver deleted first) closes its
                    // inhibitor.
                    QMetaObject::invokeMethod(
                        link->owner,
                        [owner = link->owner, answer] { owner->answered(std::move(*answer)); },
                        Qt::QueuedConnection);
                } catch (...) {
                    // Out of memory: the keys stay as they were.
                }
            }).detach();
            m_asking = true;
        } catch (const std::exception &e) {
            qCInfo(lcLock) << "power keys not kept: no thread to ask logind on:" << e.what();
        }
    }

    void release() override
    {
        m_wanted = false;
        if (!m_inhibitor.isValid())
            return;
        m_inhibitor = Descriptor();
        qCInfo(lcLock) << "power keys given back to logind";
    }

private:
    // What the asking thread and its owner share: the thread may outlive the owner.
    struct Link final
    {
        std::mutex mutex;
        LogindPowerKeys *owner = nullptr;
    };

    void answered(Answer answer)
    {
        m_asking = false;
        if (!answer.inhibitor.isValid()) {
            qCInfo(lcLock).noquote() << "power keys not kept:" << answer.failure;
            return;
        }
        if (!m_wanted) {
            qCInfo(lcLock) << "logind's inhibitor came after the lock ended; given back";
            return;
        }
        m_inhibitor = std::move(answer.inhibitor);
        qCInfo(lcLock) << "power, suspend and hibernate keys kept: logind inhibitor held";
    }

    std::shared_ptr<Link> m_link;
    bool m_wanted = false;
    bool m_asking = false;
    Descriptor m_inhibitor;
};

} // namespace

PowerKeys *PowerKeys::create(QObject *parent)
{
    return new LogindPowerKeys(parent);
}
