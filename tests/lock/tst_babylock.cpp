#include "lock/babylock.h"
#include "support/keys.h"
#include "widgets/errorbox.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <thread>

#ifdef Q_OS_LINUX
#include "lock/singleinstance.h"

#include <QDir>
#include <QFileInfo>

#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// A shown, active window for the lock to hold.
struct LockedWindow
{
    LockedWindow()
    {
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QWindow *handle() { return window.windowHandle(); }
    QWidget window;
};

} // namespace

class TestBabyLock final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each case meets only its own copies.
        QVERIFY(m_runtime.emplace().isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    }

    void everyKeyDownTypesUntilTheUnlockWord()
    {
        LockedWindow shown;
        BabyLock lock(&shown.window);
        QSignalSpy keys(&lock, &BabyLock::keyDown);
        QSignalSpy changes(&lock, &BabyLock::lockedChanged);
        pressKey(shown.handle(), Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(keys.count(), 0);

        QVERIFY(lock.lock());
        QVERIFY(lock.isLocked());
        pressKey(shown.handle(), Qt::Key_Tab);
        pressKey(shown.handle(), Qt::Key_F4);
        typeWord(shown.handle(), QStringLiteral("unlo"));
        QVERIFY(lock.isLocked());
        typeWord(shown.handle(), QStringLiteral("ck"));
        QVERIFY(!lock.isLocked());
        QCOMPARE(keys.count(), 8);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);

        pressKey(shown.handle(), Qt::Key_B, QStringLiteral("b"));
        QCOMPARE(keys.count(), 8);
    }

    // Locked, the window fills its screen in front of every other window; unlocked, it is back
    // in its place, at its size, among the others.
    void theLockedWindowFillsItsScreenInFront()
    {
        LockedWindow shown;
        shown.window.setGeometry(40, 30, 200, 100);
        const QRect unlocked = shown.window.geometry();
        BabyLock lock(&shown.window);
        QVERIFY(lock.lock());
        QVERIFY(shown.window.windowState() & Qt::WindowFullScreen);
        QVERIFY(shown.handle()->flags() & Qt::WindowStaysOnTopHint);
        QTRY_COMPARE(shown.window.geometry(), shown.window.screen()->geometry());

        typeWord(shown.handle(), lock.unlockWord());
        QVERIFY(!(shown.window.windowState() & Qt::WindowFullScreen));
        QVERIFY(!(shown.handle()->flags() & Qt::WindowStaysOnTopHint));
        QTRY_COMPARE(shown.window.geometry(), unlocked);
    }

    // Locked, a click or a tap types as a key does and reaches nothing; unlocked, it does what
    // it always did.
    void clicksTypeOnlyWhileLocked()
    {
        LockedWindow shown;
        auto *button = new QPushButton(QStringLiteral("x"), &shown.window);
        button->setGeometry(0, 0, 200, 100);
        button->show();
        QSignalSpy clicked(button, &QPushButton::clicked);
        BabyLock lock(&shown.window);
        QSignalSpy keys(&lock, &BabyLock::keyDown);
        QVERIFY(lock.lock());
        QTest::mouseClick(shown.handle(), Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseDClick(shown.handle(), Qt::RightButton, {}, QPoint(60, 50));
        QCOMPARE(keys.count(), 3);
        QCOMPARE(clicked.count(), 0);
        typeWord(shown.handle(), lock.unlockWord());
        QTest::mouseClick(shown.handle(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(keys.count(), 3 + 6);
        QCOMPARE(clicked.count(), 1);
    }

    // Locked, a key reaches no widget: not the one with the focus, not the focus chain (Tab),
    // not a shortcut behind it. Unlocked, the same keys do what they always did.
    void lockedKeysReachNoWidget()
    {
        LockedWindow shown;
        auto *focused = new QLineEdit(&shown.window);
        auto *next = new QLineEdit(&shown.window);
        next->move(0, 50);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &shown.window);
        QSignalSpy shortcutUsed(shortcut, &QShortcut::activated);
        focused->show();
        next->show();
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());
        BabyLock lock(&shown.window);
        QVERIFY(lock.lock());
        typeWord(shown.handle(), QStringLiteral("ab"));
        pressKey(shown.handle(), Qt::Key_Tab);
        keyDown(shown.handle(), Qt::Key_Q, Qt::ControlModifier);
        keyUp(shown.handle(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(focused->text(), QString());
        QVERIFY(focused->hasFocus());
        QCOMPARE(shortcutUsed.count(), 0);

        typeWord(shown.handle(), lock.unlockWord());
        QVERIFY(!lock.isLocked());
        // The word's last key, the one that unlocks, goes on as an unlocked key does.
        focused->clear();
        typeWord(shown.handle(), QStringLiteral("ab"));
        keyDown(shown.handle(), Qt::Key_Q, Qt::ControlModifier);
        keyUp(shown.handle(), Qt::Key_Q, Qt::ControlModifier);
        pressKey(shown.handle(), Qt::Key_Tab);
        QCOMPARE(focused->text(), QStringLiteral("ab"));
        QCOMPARE(shortcutUsed.count(), 1);
        QVERIFY(next->hasFocus());
    }

    // A close asked for from outside (a desktop binding, a taskbar's menu) is refused while
    // locked; the program's own close, and any close once unlocked, go through.
    void onlyTheProgramClosesTheLockedWindow_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("fromOutside");
        QTest::addColumn<bool>("closes");
        QTest::newRow("locked, from outside") << true << true << false;
        QTest::newRow("locked, the program's own") << true << false << true;
        QTest::newRow("unlocked, from outside") << false << true << true;
    }
    void onlyTheProgramClosesTheLockedWindow()
    {
        QFETCH(bool, locked);
        QFETCH(bool, fromOutside);
        QFETCH(bool, closes);
        LockedWindow shown;
        BabyLock lock(&shown.window);
        QVERIFY(lock.lock());
        if (!locked)
            typeWord(shown.handle(), lock.unlockWord());
        QCOMPARE(lock.isLocked(), locked);
        if (fromOutside)
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                shown.handle());
        else
            shown.window.close();
        QCOMPARE(shown.window.isVisible(), !closes);
        QCOMPARE(lock.isLocked(), locked);
        if (locked)
            lock.unlock();
    }

    // The main thread is blocked (a busy wait stands for a hang) for longer than the limit.
    void aHungProgramEndsOnlyWhileLocked_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("locked") << true;
        QTest::newRow("unlocked") << false;
    }
    void aHungProgramEndsOnlyWhileLocked()
    {
        QFETCH(bool, locked);
        LockedWindow shown;
        std::atomic<bool> ended = false;
        BabyLock lock(&shown.window, BabyLock::Watchdog{400ms, [&ended] { ended = true; }});
        if (locked) {
            QVERIFY(lock.lock());
        } else {
            QVERIFY(lock.lock());
            typeWord(shown.handle(), lock.unlockWord());
            QVERIFY(!lock.isLocked());
        }
        std::this_thread::sleep_for(1500ms);
        QCOMPARE(ended.load(), locked);
    }

    // An error box while locked would take every key: the parent could not type the unlock
    // word. The error waits, and is shown once the lock ends.
    void anErrorWhileLockedWaitsForTheUnlock()
    {
        LockedWindow shown;
        BabyLock lock(&shown.window);
        QSignalSpy waiting(&lock, &BabyLock::errorWaiting);
        QVERIFY(lock.lock());
        bool boxClosed = false;
        // A box that opened at once would still be open here, and the word would not get
        // through it.
        QTimer::singleShot(100, this, [&] {
            typeWord(shown.handle(), lock.unlockWord());
            QTimer::singleShot(100, this, [&boxClosed] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    box->accept();
                    boxClosed = true;
                }
            });
        });
        showError(&shown.window, QStringLiteral("書き込めません"));
        QCOMPARE(waiting.count(), 1);
        QTRY_VERIFY(!lock.isLocked());
        QTRY_VERIFY(boxClosed);
        QVERIFY(!errorsHeld());
    }

    // Two copies that lock at the same moment: the second finds the first and stays unlocked,
    // and the first is asked to come to the front. Once the first unlocks, the second can lock.
    void onlyOneCopyIsLocked()
    {
        LockedWindow first;
        LockedWindow second;
        BabyLock firstLock(&first.window);
        BabyLock secondLock(&second.window);
        QVERIFY(firstLock.lock());
        QVERIFY(!secondLock.lock());
        QVERIFY(!secondLock.isLocked());
        typeWord(first.handle(), firstLock.unlockWord());
        QVERIFY(!firstLock.isLocked());
        QVERIFY(secondLock.lock());
        QVERIFY(!firstLock.lock());
        typeWord(second.handle(), secondLock.unlockWord());
    }

    // A copy that holds the claim, alive but not answering (hung, or its socket gone): this one
    // stays as it is rather than fight it over the keyboard.
    void aLockedCopyThatDoesNotAnswerKeepsThisOneUnlocked()
    {
#ifdef Q_OS_LINUX
        int ready[2] = {-1, -1};
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            SingleInstance copy;
            const char claimed = copy.claim() == SingleInstance::Claim::Answering ? 'y' : 'n';
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
                if (fd.symLinkTarget().contains(QStringLiteral("socket:")))
                    ::close(fd.fileName().toInt());
            }
            (void)!::write(ready[1], &claimed, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char claimed = 0;
        const bool told = ::read(ready[0], &claimed, 1) == 1;
        ::close(ready[0]);
        LockedWindow shown;
        BabyLock lock(&shown.window);
        QSignalSpy changes(&lock, &BabyLock::lockedChanged);
        const bool locked = lock.lock();
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QVERIFY(told);
        QCOMPARE(claimed, 'y');
        QVERIFY(!locked);
        QVERIFY(!lock.isLocked());
        QCOMPARE(changes.count(), 0);
        QVERIFY(!(shown.window.windowState() & Qt::WindowFullScreen));
#else
        QSKIP("only Linux has copies that hold the claim without answering");
#endif
    }

    // A system bus that takes connections (the kernel queues them) and never answers, as a hung
    // bus daemon does: the lock holds at once, keys type, the unlock word ends it, and the
    // missing inhibitor costs one line in the log. Should the lock wait for that bus, the
    // watchdog, armed before anything that can wait, ends the test.
    void aSystemBusThatNeverAnswersHoldsNothingUp()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("bus")));
        const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(silent >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QVERIFY(::bind(silent, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(silent, 8) == 0);
        const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);
        QLoggingCategory::setFilterRules(QStringLiteral("pomupochi.lock.info=true"));
        static QStringList powerKeyLines;
        powerKeyLines.clear();
        static QtMessageHandler passOn = nullptr;
        passOn = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (qstrcmp(context.category, "pomupochi.lock") == 0 &&
                    message.contains(QLatin1String("power keys")))
                    powerKeyLines.append(message);
                passOn(type, context, message);
            });

        {
            LockedWindow shown;
            BabyLock lock(&shown.window,
                          BabyLock::Watchdog{2s, [] {
                                                 std::fputs("the lock waited on the system bus\n",
                                                            stderr);
                                                 std::_Exit(1);
                                             }});
            QSignalSpy keys(&lock, &BabyLock::keyDown);
            QVERIFY(lock.lock());
            QVERIFY(shown.window.windowState() & Qt::WindowFullScreen);
            pressKey(shown.handle(), Qt::Key_A, QStringLiteral("a"));
            QCOMPARE(keys.count(), 1);
            typeWord(shown.handle(), lock.unlockWord());
            QVERIFY(!lock.isLocked());
            QTRY_COMPARE_WITH_TIMEOUT(powerKeyLines.size(), 1, 15000);
            QVERIFY2(powerKeyLines.constFirst().contains(QLatin1String("did not answer")),
                     qPrintable(powerKeyLines.constFirst()));
            QTest::qWait(200);
            QCOMPARE(powerKeyLines.size(), 1);
        }
        qInstallMessageHandler(passOn);
        QLoggingCategory::setFilterRules({});
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
        ::close(silent);
#else
        QSKIP("the system bus is Linux's");
#endif
    }

private:
    std::optional<QTemporaryDir> m_runtime;
};

QTEST_MAIN(TestBabyLock)
#include "tst_babylock.moc"
