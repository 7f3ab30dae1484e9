// Fcitx 5 (fcitx5-frontend-qt6) has a context per window and switches on the most recently
// focused one when asked through its controller. The window's context is created and focused
// asynchronously, so the request waits until Fcitx's report of its contexts names one of this
// program's, other than the main window's, as the focused one. Mozc comes back in its last mode
// there, hiragana in a new context. Fcitx's controller is public, its report's format is not: a
// report not understood means no switch and the hint.
#include "widgets/inputmethodswitch_unix.h"

#include "widgets/logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace inputmethod {

namespace {

const QLatin1String FcitxConnectionName("fcitx");
const QString FcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString FcitxController = QStringLiteral("/controller");
const QString FcitxControllerInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
// Tries that found the window's context not yet focused before the focus is moved to make the
// plugin tell Fcitx again.
constexpr int RefocusAfterAttempts = 10;

// The context of this program that Fcitx has focused, from its report of the input contexts:
// one line per context, such as
//   IC [2f0c…] program:pomupochi frontend:dbus cap:6000800072 focus:1
// (on Wayland without the capabilities). Empty when none is, or the report is not understood.
// The capabilities are hexadecimal; the plugin marks a window whose focused widget takes no
// input method as disabled, as the main window is.
QString focusedProgramContext(const QString &report)
{
    constexpr quint64 DisabledCapability = quint64(1) << 40;
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList lines = report.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char(' '));
        if (fields.size() < 2 || fields[0] != QLatin1String("IC") ||
            !fields.contains(QLatin1String("program:") + program) ||
            !fields.contains(QLatin1String("focus:1")))
            continue;
        for (const QString &field : fields) {
            bool ok = false;
            const quint64 capabilities =
                field.startsWith(QLatin1String("cap:")) ? field.mid(4).toULongLong(&ok, 16) : 0;
            if (ok && (capabilities & DisabledCapability))
                return {};
        }
        return fields[1];
    }
    return {};
}

template <typename Handler>
void askFcitx(const QDBusConnection &bus, const QString &method, QObject *owner, Handler handler)
{
    call(bus, FcitxService, FcitxController, FcitxControllerInterface, method, {}, owner,
         std::move(handler));
}

class FcitxSwitch final : public DaemonSwitch
{
public:
    using DaemonSwitch::DaemonSwitch;

    // The context focused before the window's (the main window's, or none) is not the one to
    // switch on.
    void start() override
    {
        loop().setWaiting(true);
        askFcitx(fcitx(), QStringLiteral("DebugInfo"), &loop(),
                 loop().reply([this](const QDBusMessage &report) {
                     if (!succeeded(report))
                         return loop().finish(false, QLatin1String("Fcitx 5: its report of the"
                                                                   " input contexts failed: ") +
                                                         whyFailed(report));
                     m_contextBefore =
                         focusedProgramContext(report.arguments().constFirst().toString());
                     loop().setWaiting(false);
                 }));
    }

    // Waits for the report to name one of this program's contexts, not the one focused before,
    // as the focused one.
    void attempt() override
    {
        loop().setWaiting(true);
        askFcitx(
            fcitx(), QStringLiteral("DebugInfo"), &loop(),
            loop().reply([this](const QDBusMessage &report) {
                loop().setWaiting(false);
                if (!succeeded(report))
                    return loop().finish(false, QLatin1String("Fcitx 5: its report of the input"
                                                              " contexts failed: ") +
                                                    whyFailed(report));
                const QString context =
                    focusedProgramContext(report.arguments().constFirst().toString());
                if (context.isEmpty() || context == m_contextBefore ||
                    !loop().windowHasKeyboard()) {
                    if (++m_unfocusedAttempts == RefocusAfterAttempts && loop().windowHasKeyboard())
                        loop().refocus();
                    return loop().notYet(
                        QStringLiteral("Fcitx 5 never reported the window's context as focused"));
                }
                activate();
            }));
    }

private:
    static QDBusConnection fcitx() { return QDBusConnection(FcitxConnectionName); }

    // Fcitx's controller has no call for a given context: it acts on the most recently focused
    // one, whichever program's, and the focus can have moved to another program since the
    // report was made. So the activation does not go on the report's word: moving the focus
    // away and back within the window makes the plugin send Fcitx, on this same connection,
    // its FocusIn for this window's own context, and the activation is sent right behind it.
    // Fcitx handles a connection's messages in order, so however late it gets to them, it
    // activates the context it has just been told has the focus: this window's. (Only a focus
    // change that Fcitx handles between those two adjacent messages could come in between.)
    void activate()
    {
        loop().refocus();
        loop().setWaiting(true);
        const QDBusConnection bus = fcitx();
        askFcitx(
            bus, QStringLiteral("Activate"), &loop(), loop().reply([](const QDBusMessage &done) {
                if (done.type() == QDBusMessage::ErrorMessage)
                    qCInfo(lcWidgets).noquote() << "Fcitx 5: activating failed:" << whyFailed(done);
            }));
        // 2: an input method other than the plain keyboard is on. A group with no such input
        // method stays off.
        askFcitx(
            bus, QStringLiteral("State"), &loop(), loop().reply([this](const QDBusMessage &state) {
                if (!succeeded(state))
                    return loop().finish(false, QLatin1String("Fcitx 5: asking for its state: ") +
                                                    whyFailed(state));
                if (state.arguments().constFirst().toInt() != 2)
                    return loop().finish(false, QStringLiteral("Fcitx 5: no input method other"
                                                               " than the keyboard came on"));
                loop().finish(true, QStringLiteral("Fcitx 5: input method on"));
            }));
    }

    QString m_contextBefore;
    int m_unfocusedAttempts = 0;
};

} // namespace

bool fcitxConnected()
{
    return QDBusConnection(FcitxConnectionName).isConnected();
}

std::unique_ptr<DaemonSwitch> fcitxSwitch(HiraganaSwitch &loop)
{
    return std::make_unique<FcitxSwitch>(loop);
}

} // namespace inputmethod
