#pragma once

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

class QScreen;
class QWidget;

// While the lock holds, every screen but the main window's is covered by a frameless window of
// the program's background colour that stays on top: nothing of the desktop shows there and
// nothing there can be clicked. A click or a key on a cover types as it does on the main window
// (the locked key filter takes every press on any of the program's windows). Screens plugged
// in or out while locked, and a main window that moves to another screen, are followed.
class ScreenCovers final : public QObject
{
    Q_OBJECT

public:
    explicit ScreenCovers(QWidget *window, QObject *parent = nullptr);
    ~ScreenCovers() override;

    void cover();
    void uncover();
    bool isCovering() const { return !m_covers.empty(); }
    QList<QWidget *> covers() const;

signals:
    // Sent whenever a cover came or went.
    void coversChanged();

private:
    void follow();
    QScreen *mainScreen() const;
    void addCover(QScreen *screen);
    void retire(std::unique_ptr<QWidget> cover);

    QWidget *m_window;
    bool m_active = false;
    std::map<QScreen *, std::unique_ptr<QWidget>> m_covers;
    std::vector<std::unique_ptr<QWidget>> m_retired;
    QList<QMetaObject::Connection> m_following;
};
