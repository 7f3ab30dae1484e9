#include "app/startup.h"
#include "core/settingsstore.h"
#include "core/shiftjis.h"
#include "core/typingstate.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/typingarea.h"
#include "support/dialogrunner.h"
#include "support/keys.h"
#include "support/platform.h"
#include "support/tempcwd.h"
#include "support/wavebuilder.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <optional>

class TestStartup final : public QObject
{
    Q_OBJECT

private slots:
    // Memory running out while the clip is read is an exception outside any event handler: it
    // ends the program through the error box, as a clip that cannot be opened does. First, while
    // the process has no large free block that the read could take instead.
    void runningOutOfMemoryEndsTheProgram()
    {
        TempCwd cwd;
        // Sparse: a correct header for almost the largest file read, of silence that takes no
        // room on disk, and less memory to spare than that.
        const quint32 dataBytes = quint32(SoundEngine::MaxFileBytes) - 1024;
        QFile file(QStringLiteral("sound.wav"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(WaveBuilder::wave(1, 1, 44100, 16, {}, 36 + dataBytes, dataBytes));
        QVERIFY(file.resize(44 + qint64(dataBytes)));
        file.close();

        const AddressSpaceCap cap(SoundEngine::MaxFileBytes * 3 / 4);
        if (!cap.active())
            QSKIP("no address-space cap on this platform or under AddressSanitizer");
        QString error;
        closeNextErrorBox(&error);
        QCOMPARE(runPomupochi(), 0);
        QVERIFY2(error.contains(QStringLiteral("メモリ")), qPrintable(error));
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // The box says, in Japanese only, what is wrong with the clip, in which folder, and what to
    // do about it.
    void unusableClipEndsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("clip"); // empty = no file
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << false
                                 << QStringLiteral("ファイルが見つかりません");
        QTest::newRow("junk") << QByteArray("this is not a wave file at all") << false << QString();
        QTest::newRow("truncated header")
            << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false << QString();
        // A rate no output plays: refused, not converted up to.
        QTest::newRow("2 GHz") << WaveBuilder::wave(1, 1, 2000000000, 16, QByteArray(64, '\0'))
                               << false << QString();
        QTest::newRow("unreadable") << WaveBuilder::wave(1, 1, 8000, 16, QByteArray(64, '\0'))
                                    << true << QStringLiteral("読む許可がありません");
    }
    void unusableClipEndsTheProgram()
    {
        QFETCH(QByteArray, clip);
        QFETCH(bool, unreadable);
        QFETCH(QString, reason);
        TempCwd cwd;
        if (!clip.isEmpty()) {
            QFile file(QStringLiteral("sound.wav"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(clip);
        }
        std::optional<PermissionsBind> permissions;
        if (unreadable) {
            QVERIFY(QFile::setPermissions(QStringLiteral("sound.wav"), QFile::WriteOwner));
            permissions.emplace();
            if (!permissions->binding())
                QSKIP("file permissions cannot stop this process here");
        }
        QString error;
        closeNextErrorBox(&error);
        QCOMPARE(runPomupochi(), 0);
        permissions.reset();
        QVERIFY2(error.contains(QStringLiteral("sound.wav")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("開けません")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("フォルダー: ") +
                                QDir::toNativeSeparators(QDir::currentPath()) + u'\n'),
                 qPrintable(error));
        if (!reason.isEmpty())
            QVERIFY2(error.contains(QStringLiteral("理由: ") + reason + u'\n'), qPrintable(error));
        // Japanese only: apart from the file's name and folder, no word of the system's English.
        QString words = error;
        words.remove(QDir::toNativeSeparators(QDir::currentPath()))
            .remove(QStringLiteral("sound.wav"))
            .remove(QStringLiteral("WAV"));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                 qPrintable(error));
        // The windows were never created, so no settings file was touched.
        QCOMPARE(QDir().entryList({QStringLiteral("*.txt")}, QDir::Files), QStringList());
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // The desktop entry's locked start: the board types the parent's saved sentence 1, or the
    // welcome sentence where none is saved, and no settings file is made for it.
    void startedLockedTypesSentence1_data()
    {
        QTest::addColumn<QByteArray>("saved"); // text2.txt's bytes; null: no file
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keptFile");
        const QString welcome = sjis::decode(welcomeSentence()).left(2);
        QTest::newRow("a saved sentence 1")
            << sjis::encode(QStringLiteral("いぬ")).bytes << QStringLiteral("いぬ") << true;
        QTest::newRow("none saved") << QByteArray() << welcome << false;
        QTest::newRow("an empty one") << QByteArray("") << welcome << true;
    }
    void startedLockedTypesSentence1()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QString, typed);
        QFETCH(bool, keptFile);
        TempCwd cwd;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(cwd.path()));
        QVERIFY(QFile::copy(QStringLiteral(POMU_SOUND_WAV), QStringLiteral("sound.wav")));
        if (!saved.isNull()) {
            QFile file(sentence1File);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(saved);
        }
        qputenv("POMUPOCHI_LOCKED", "1");
        QString shown;
        bool locked = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeWindow() != nullptr);
            auto *main = qobject_cast<MainWindow *>(QApplication::activeWindow());
            QVERIFY(main != nullptr);
            QTRY_VERIFY(main->isLocked());
            locked = true;
            pressKey(main->windowHandle(), Qt::Key_A, QStringLiteral("a"));
            pressKey(main->windowHandle(), Qt::Key_B, QStringLiteral("b"));
            shown = main->findChild<TypingArea *>(QStringLiteral("typingArea"))->text();
            main->close();
        });
        QCOMPARE(runPomupochi(), 0);
        qunsetenv("POMUPOCHI_LOCKED");
        QVERIFY(locked);
        QCOMPARE(shown, typed);
        QCOMPARE(QFileInfo::exists(sentence1File), keptFile);
    }

    void normalStartShowsOnlyTheMainWindow()
    {
        TempCwd cwd;
        QVERIFY(QFile::copy(QStringLiteral(POMU_SOUND_WAV), QStringLiteral("sound.wav")));
        QStringList visible;
        QString title;
        // Queued now, but fires only once an event loop runs inside runPomupochi(). It waits for
        // an active window, notes what is visible and closes that window; the locals are compared
        // after the run.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeWindow() != nullptr);
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible())
                    visible << w->objectName() + QLatin1Char('/') + w->windowTitle();
            }
            title = QApplication::activeWindow()
                        ->findChild<QLabel *>(QStringLiteral("babyNameTitle"))
                        ->text();
            QApplication::activeWindow()->close();
        });
        QCOMPARE(runPomupochi(), 0);
        QCOMPARE(visible, QStringList{QStringLiteral("MainWindow/ぽむポチポチ")});
        QCOMPARE(title, QStringLiteral("ぽむポチポチ"));
        // Starting and closing without typing leaves the name file present but empty.
        QVERIFY(QFileInfo(nameFile).isFile());
        QCOMPARE(QFileInfo(nameFile).size(), 0);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
