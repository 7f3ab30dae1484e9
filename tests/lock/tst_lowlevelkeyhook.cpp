#include "lock/lowlevelkeyhook_windows.h"

#include <QTest>

#include <windows.h>

// Which keys the locked program keeps from Windows, with Alt and Ctrl up and down.
class TestLowLevelKeyHook final : public QObject
{
    Q_OBJECT

private slots:
    void keeps_data()
    {
        QTest::addColumn<unsigned long>("virtualKey");
        QTest::addColumn<bool>("altDown");
        QTest::addColumn<bool>("ctrlDown");
        QTest::addColumn<bool>("kept");
        enum Keeps { Always, WithAlt, WithAltOrCtrl, Never };
        const struct
        {
            const char *name;
            unsigned long key;
            Keeps keeps;
        } keys[] = {
            {"left Windows key", VK_LWIN, Always},
            {"right Windows key", VK_RWIN, Always},
            {"Menu key", VK_APPS, Always},
            {"Sleep", VK_SLEEP, Always},
            {"Tab", VK_TAB, WithAlt},
            {"Space", VK_SPACE, WithAlt},
            {"F4", VK_F4, WithAlt},
            {"Esc", VK_ESCAPE, WithAltOrCtrl},
            {"A", 'A', Never},
            {"Enter", VK_RETURN, Never},
            {"F1", VK_F1, Never},
            {"Delete", VK_DELETE, Never},
            {"Alt itself", VK_MENU, Never},
            {"Ctrl itself", VK_CONTROL, Never},
            {"Shift", VK_SHIFT, Never},
            {"volume up", VK_VOLUME_UP, Never},
        };
        for (const auto &key : keys) {
            for (const bool alt : {false, true}) {
                for (const bool ctrl : {false, true}) {
                    const bool kept = key.keeps == Always || (key.keeps == WithAlt && alt) ||
                                      (key.keeps == WithAltOrCtrl && (alt || ctrl));
                    QTest::addRow("%s%s%s", alt ? "Alt+" : "", ctrl ? "Ctrl+" : "", key.name)
                        << key.key << alt << ctrl << kept;
                }
            }
        }
    }
    void keeps()
    {
        QFETCH(unsigned long, virtualKey);
        QFETCH(bool, altDown);
        QFETCH(bool, ctrlDown);
        QFETCH(bool, kept);
        QCOMPARE(LowLevelKeyHook::keeps(virtualKey, altDown, ctrlDown), kept);
    }
};

QTEST_APPLESS_MAIN(TestLowLevelKeyHook)
#include "tst_lowlevelkeyhook.moc"
