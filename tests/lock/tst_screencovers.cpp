#include "lock/babylock.h"
#include "support/keys.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <optional>

namespace {

// The test platform's screens, set while the program runs: the offscreen platform takes a new
// configuration and reports the screens that came and went, as a desktop does when a monitor
// is plugged in or out. The screen it starts with has an empty name.
struct ScreenLayout
{
    static bool available() { return setter() != nullptr; }

    static void set(const QList<std::pair<QString, QRect>> &screens)
    {
        QJsonArray array;
        for (const auto &[name, area] : screens)
            array.append(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("x"), area.x()},
                                     {QStringLiteral("y"), area.y()},
                                     {QStringLiteral("width"), area.width()},
                                     {QStringLiteral("height"), area.height()}});
        setter()(QJsonObject{{QStringLiteral("screens"), array}},
                 QGuiApplication::platformNativeInterface());
        QCoreApplication::processEvents();
    }

    static QScreen *named(const QString &name)
    {
        for (QScreen *screen : QGuiApplication::screens())
            if (screen->name() == name)
                return screen;
        return nullptr;
    }

private:
    using Setter = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    static Setter setter()
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        return native == nullptr ? nullptr
                                 : reinterpret_cast<Setter>(native->nativeResourceForIntegration(
                                       QByteArrayLiteral("setConfiguration")));
    }
};

const QRect mainArea(0, 0, 800, 800);
const QRect rightArea(800, 0, 640, 480);
const QRect belowArea(0, 800, 1024, 768);
// Not the platform's own colour, so a cover that took its colour from anywhere but the window
// shows it.
const QColor background(0x12, 0x80, 0x56);

// The program's windows that are shown, but the main one.
QList<QWidget *> covers(const QWidget &main)
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != &main && widget->isVisible())
            found.append(widget);
    return found;
}

// Each cover on the screen it covers, filling it.
QMap<QString, QRect> coveredScreens(const QWidget &main)
{
    QMap<QString, QRect> covered;
    for (QWidget *cover : covers(main)) {
        if (cover->geometry() != cover->screen()->geometry())
            return {{QStringLiteral("misplaced"), cover->geometry()}};
        covered.insert(cover->screen()->name(), cover->geometry());
    }
    return covered;
}

} // namespace

class TestScreenCovers final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!ScreenLayout::available())
            QSKIP("needs the offscreen platform, whose screens a test can change");
        ScreenLayout::set({{QString(), mainArea}});
        QVERIFY(m_runtime.emplace().isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        m_window.emplace();
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::ToolTipBase, background);
        m_window->setPalette(palette);
        m_window->setGeometry(100, 100, 300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(&*m_window));
    }

    void cleanup()
    {
        m_window.reset();
        if (ScreenLayout::available())
            ScreenLayout::set({{QString(), mainArea}});
    }

    // Locked, the second screen is covered in the window's own colour, on top of everything;
    // a click or a key there types, the main window keeps the keyboard, and the unlock word
    // typed there ends the lock and takes the cover away. Unlocked, nothing covers anything.
    void theOtherScreenIsCoveredAndTypes()
    {
        ScreenLayout::set({{QString(), mainArea}, {QStringLiteral("right"), rightArea}});
        BabyLock lock(&*m_window);
        QSignalSpy keys(&lock, &BabyLock::keyDown);
        QVERIFY(covers(*m_window).isEmpty());

        QVERIFY(lock.lock());
        const QMap<QString, QRect> expected{{QStringLiteral("right"), rightArea}};
        QCOMPARE(coveredScreens(*m_window), expected);
        QWidget *cover = covers(*m_window).constFirst();
        QVERIFY(cover->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        QVERIFY(cover->isFullScreen());
        const QImage picture = cover->grab().toImage();
        QCOMPARE(picture.size(), rightArea.size());
        QCOMPARE(picture.pixelColor(rightArea.width() / 2, rightArea.height() / 2), background);
        QTRY_VERIFY(m_window->isActiveWindow());

        QWindow *coverWindow = cover->windowHandle();
        QTest::mouseClick(coverWindow, Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(keys.count(), 1);
        pressKey(coverWindow, Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(keys.count(), 2);
        // A close asked for from outside leaves the cover where it is.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            coverWindow);
        QVERIFY(cover->isVisible());

        typeWord(coverWindow, lock.unlockWord());
        QVERIFY(!lock.isLocked());
        QVERIFY(covers(*m_window).isEmpty());
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(keys.count(), 2 + 6);
    }

    // Screens plugged in and out while locked, and a main window that moves to another screen:
    // every screen but the main window's is covered at each step, none twice, and a cover never
    // lands on the main window's screen. After the unlock, a new screen stays uncovered.
    void screensAreFollowedWhileLocked()
    {
        BabyLock lock(&*m_window);
        QVERIFY(lock.lock());
        QVERIFY(covers(*m_window).isEmpty());

        const auto main = std::pair{QString(), mainArea};
        const auto right = std::pair{QStringLiteral("right"), rightArea};
        const auto below = std::pair{QStringLiteral("below"), belowArea};
        ScreenLayout::set({main, right});
        QCOMPARE(coveredScreens(*m_window), (QMap<QString, QRect>{right}));
        ScreenLayout::set({main, right, below});
        QCOMPARE(coveredScreens(*m_window), (QMap<QString, QRect>{right, below}));
        ScreenLayout::set({main, below});
        QCOMPARE(coveredScreens(*m_window), (QMap<QString, QRect>{below}));
        QCOMPARE(covers(*m_window).size(), 1);

        // A screen that grows takes its cover with it.
        const auto wider = std::pair{QStringLiteral("below"), belowArea.adjusted(0, 0, 256, 0)};
        ScreenLayout::set({main, wider});
        QCOMPARE(coveredScreens(*m_window), (QMap<QString, QRect>{wider}));

        m_window->setScreen(ScreenLayout::named(QStringLiteral("below")));
        QCOMPARE(coveredScreens(*m_window), (QMap<QString, QRect>{main}));

        // The main window's screen goes: the window moves to the one left, uncovered.
        ScreenLayout::set({main});
        QCOMPARE(m_window->screen(), ScreenLayout::named(QString()));
        QVERIFY(covers(*m_window).isEmpty());
        ScreenLayout::set({main, right});
        QCOMPARE(coveredScreens(*m_window), (QMap<QString, QRect>{right}));

        typeWord(m_window->windowHandle(), lock.unlockWord());
        QVERIFY(!lock.isLocked());
        QVERIFY(covers(*m_window).isEmpty());
        ScreenLayout::set({main, right, below});
        QVERIFY(covers(*m_window).isEmpty());
    }

private:
    std::optional<QTemporaryDir> m_runtime;
    std::optional<QWidget> m_window;
};

QTEST_MAIN(TestScreenCovers)
#include "tst_screencovers.moc"
