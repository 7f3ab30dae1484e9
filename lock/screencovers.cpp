#include "lock/screencovers.h"

#include "lock/logging.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Only the end of the lock takes a cover away; a close asked for from outside (a desktop
// binding, a taskbar) is refused, as the locked main window refuses it.
class Cover final : public QWidget
{
public:
    Cover(QScreen *screen, const QBrush &background, const QString &title)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("screenCover"));
        setWindowTitle(title);
        // The program still ends when the main window closes, covers or not.
        setAttribute(Qt::WA_QuitOnClose, false);
        // The keyboard stays with the main window, which holds the platform's keyboard lock.
        setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette palette;
        palette.setBrush(QPalette::Window, background);
        setPalette(palette);
        setAutoFillBackground(true);
        setScreen(screen);
        setGeometry(screen->geometry());
        connect(screen, &QScreen::geometryChanged, this,
                [this](const QRect &area) { setGeometry(area); });
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (event->spontaneous())
            event->ignore();
    }
};

} // namespace

ScreenCovers::ScreenCovers(QWidget *window, QObject *parent) : QObject(parent), m_window(window) {}

ScreenCovers::~ScreenCovers() = default;

void ScreenCovers::cover()
{
    if (m_active)
        return;
    m_active = true;
    m_following = {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, &ScreenCovers::follow),
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenCovers::follow),
    };
    if (QWindow *handle = m_window->windowHandle())
        m_following.append(connect(handle, &QWindow::screenChanged, this, &ScreenCovers::follow));
    follow();
    if (!isCovering())
        qCInfo(lcLock) << "one screen: no cover needed";
}

void ScreenCovers::uncover()
{
    if (!m_active)
        return;
    m_active = false;
    for (const QMetaObject::Connection &connection : std::as_const(m_following))
        disconnect(connection);
    m_following.clear();
    if (!isCovering())
        return;
    for (auto &[screen, cover] : m_covers)
        retire(std::move(cover));
    m_covers.clear();
    qCInfo(lcLock) << "covers removed";
    emit coversChanged();
}

QList<QWidget *> ScreenCovers::covers() const
{
    QList<QWidget *> all;
    for (const auto &[screen, cover] : m_covers)
        all.append(cover.get());
    return all;
}

// Called when the set of screens changes, before Qt moves the windows of a screen that went
// away to another one: the cover of that screen is gone by then, and cannot land on the main
// window's screen.
void ScreenCovers::follow()
{
    if (!m_active)
        return;
    bool changed = false;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *home = mainScreen();
    for (auto it = m_covers.begin(); it != m_covers.end();) {
        if (it->first == home || !screens.contains(it->first)) {
            qCInfo(lcLock) << "screen" << it->first->name() << "no longer covered";
            retire(std::move(it->second));
            it = m_covers.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (QScreen *screen : screens) {
        if (screen != home && m_covers.find(screen) == m_covers.end()) {
            addCover(screen);
            changed = true;
        }
    }
    if (changed)
        emit coversChanged();
}

QScreen *ScreenCovers::mainScreen() const
{
    // A main window on a screen that is going away is about to move to the primary screen.
    QScreen *screen = m_window->screen();
    return QGuiApplication::screens().contains(screen) ? screen : QGuiApplication::primaryScreen();
}

void ScreenCovers::addCover(QScreen *screen)
{
    auto cover = std::make_unique<Cover>(
        screen, m_window->palette().brush(QPalette::Active, QPalette::ToolTipBase),
        m_window->windowTitle());
    // Not showFullScreen(), which also asks for the keyboard.
    cover->setWindowState(Qt::WindowFullScreen);
    cover->show();
    qCInfo(lcLock) << "screen" << screen->name() << "covered at" << screen->geometry();
    m_covers.emplace(screen, std::move(cover));
}

void ScreenCovers::retire(std::unique_ptr<QWidget> cover)
{
    // The cover may be in the middle of delivering the very key or press that ended the lock:
    // it goes out of sight at once, and out of memory once that is done.
    cover->hide();
    m_retired.push_back(std::move(cover));
    QTimer::singleShot(0, this, [this] { m_retired.clear(); });
}
