#pragma once

#include <QObject>

#include <functional>

// While the lock holds, every key-down the program receives is reported, Tab, Alt, menu
// mnemonics and shortcuts included, and no key goes on: no shortcut, mnemonic, menu or focus
// change can happen. Watches the ShortcutOverride event that precedes every key-down on a
// window, in the whole program. Clicks and touches count as key-downs and go no further.
class LockedKeyFilter final : public QObject
{
    Q_OBJECT

public:
    // `onKeyDown` gets the key (a Qt::Key) and the text it types.
    explicit LockedKeyFilter(std::function<void(int key, const QString &text)> onKeyDown,
                             QObject *parent = nullptr);

    // Installed on the application, in front of every other filter.
    void install();
    void remove();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(int, const QString &)> m_onKeyDown;
};
