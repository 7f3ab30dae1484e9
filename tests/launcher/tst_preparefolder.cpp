/*
 * Runs prepareFolder on real temporary folders and looks at what it leaves under sound.wav. The
 * first test calls it once per starting state in the test's own process, then checks the current
 * directory, the clip's bytes and the folder's listing. The second forks several processes that
 * make the same call on one folder at once, collects their exit statuses and then checks the clip
 * and the listing. prepareFolder returns a value only on failure, and that value carries an errno
 * number.
 */
#include "launcher/preparefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

class TestPrepareFolder final : public QObject
{
    Q_OBJECT

private slots:
    // What a start finds under sound.wav, and what is there after it: the parent's clip and a
    // link to it are kept; nothing, or a link that leads nowhere (the parent's clip moved), gets
    // the default clip.
    void theFolderGetsAClipOnlyWhereItHasNone_data()
    {
        QTest::addColumn<QString>("before"); // "", "clip", "link" or "dead link"
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("nothing") << QString() << QByteArray("default");
        QTest::newRow("the parent's clip") << QStringLiteral("clip") << QByteArray("own");
        QTest::newRow("a link to the parent's clip") << QStringLiteral("link") << QByteArray("own");
        QTest::newRow("a link to nothing") << QStringLiteral("dead link") << QByteArray("default");
    }
    void theFolderGetsAClipOnlyWhereItHasNone()
    {
        QFETCH(QString, before);
        QFETCH(QByteArray, after);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QDir dir(work.path());
        QVERIFY(dir.mkpath(QStringLiteral("share/pomupochi")));
        const QString folder = dir.filePath(QStringLiteral("share/pomupochi"));
        const QString clip = folder + QStringLiteral("/sound.wav");
        const auto write = [](const QString &name, const QByteArray &bytes) {
            QFile file(name);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(dir.filePath(QStringLiteral("default.wav")), "default"));
        QVERIFY(write(dir.filePath(QStringLiteral("own.wav")), "own"));
        // An empty before matches no branch and leaves the folder without a clip. moved.wav is
        // never written, so the last branch makes a link that leads nowhere.
        if (before == QLatin1String("clip"))
            QVERIFY(write(clip, "own"));
        else if (before == QLatin1String("link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("own.wav")), clip));
        else if (before == QLatin1String("dead link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("moved.wav")), clip));

        // prepareFolder changes the current directory of this process. The old one is put back
        // before the first check on the result, because a failing check returns at once and the
        // temporary folder is then removed.
        const QString home = QDir::currentPath();
        const auto failure =
            prepareFolder(QFile::encodeName(folder),
                          QFile::encodeName(dir.filePath(QStringLiteral("default.wav"))));
        const QString entered = QDir::currentPath();
        QDir::setCurrent(home);
        QVERIFY2(!failure, failure ? std::strerror(failure->error) : "");
        // The canonical path is compared because the temporary path may itself go through links.
        QCOMPARE(entered, QFileInfo(folder).canonicalFilePath());
        QFile placed(clip);
        QVERIFY(placed.open(QIODevice::ReadOnly));
        QCOMPARE(placed.readAll(), after);
        // System is in the filter so that a link leading nowhere is listed too; a left-over name,
        // hidden or not, fails the comparison.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sound.wav")});
    }

    // A double click on the menu entry starts two launchers at once on a first run (or on a
    // folder whose sound.wav leads nowhere): each of them must start the program, and the folder
    // must end up with one whole default clip and nothing else. Launchers are separate
    // processes, so they race here as forked processes released together; a large clip keeps the
    // copies overlapping.
    void launchersRacingOnAFirstRunAllSucceed_data()
    {
        QTest::addColumn<bool>("deadLink");
        QTest::newRow("no folder") << false;
        QTest::newRow("a link to nothing") << true;
    }
    void launchersRacingOnAFirstRunAllSucceed()
    {
        QFETCH(bool, deadLink);
        constexpr int rounds = 20;
        constexpr int launchers = 4;
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // The pattern i * 7 repeats every 256 bytes, and i / 4096 shifts each 4096-byte block by
        // one: byte 0 is 0, byte 4096 is 28672 + 1, which is 1 as a char. All 256 blocks of the
        // clip differ, so a missing or misplaced block shows up.
        QByteArray clip(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < clip.size(); ++i)
            clip[i] = char(i * 7 + i / 4096);
        const QString clipName = work.filePath(QStringLiteral("default.wav"));
        {
            QFile file(clipName);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(clip) == clip.size());
        }

        for (int round = 0; round < rounds; ++round) {
            // A new name keeps each round a first run. Without the dead link not even round0
            // exists, so the launchers also race to create the parent folders.
            const QString folder =
                work.filePath(QStringLiteral("round%1/share/pomupochi").arg(round));
            if (deadLink) {
                QVERIFY(QDir().mkpath(folder));
                QVERIFY(QFile::link(work.filePath(QStringLiteral("moved.wav")),
                                    folder + QStringLiteral("/sound.wav")));
            }
            // No byte is ever sent: a child's read blocks while some process holds the write end,
            // and returns 0 once the last copy is closed.
            int go[2];
            QVERIFY(::pipe(go) == 0);
            pid_t children[launchers];
            int started = 0;
            for (; started < launchers; ++started) {
                children[started] = ::fork();
                if (children[started] < 0)
                    break;
                // The child closes its own copy of the write end first; otherwise its read would
                // wait on itself forever.
                if (children[started] == 0) {
                    ::close(go[1]);
                    char byte;
                    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
                    }
                    // An exit status holds 8 bits, so the errno value is bounded to 1..255, and a
                    // failure with error 0 still ends as 1, not as success. _exit skips the exit
                    // handlers and stdio buffers copied from the parent.
                    const auto failure =
                        prepareFolder(QFile::encodeName(folder), QFile::encodeName(clipName));
                    ::_exit(failure ? qBound(1, failure->error, 255) : 0);
                }
            }
            // Closing the pipe wakes every launcher at once.
            ::close(go[0]);
            ::close(go[1]);
            QStringList failed;
            // Each started child is reaped before a check can return, also when a fork failed and
            // started is below 4.
            for (int i = 0; i < started; ++i) {
                int status = 0;
                if (::waitpid(children[i], &status, 0) != children[i])
                    failed << QStringLiteral("lost");
                else if (!WIFEXITED(status))
                    failed << QStringLiteral("killed");
                else if (WEXITSTATUS(status) != 0)
                    failed << QString::fromLocal8Bit(std::strerror(WEXITSTATUS(status)));
            }
            QCOMPARE(started, launchers);
            QVERIFY2(failed.isEmpty(),
                     qPrintable(QStringLiteral("round %1: %2 of %3 launchers failed: %4")
                                    .arg(round)
                                    .arg(failed.size())
                                    .arg(launchers)
                                    .arg(failed.join(QStringLiteral(", ")))));
            QFile copied(folder + QStringLiteral("/sound.wav"));
            QVERIFY(copied.open(QIODevice::ReadOnly));
            QVERIFY2(copied.readAll() == clip, qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("sound.wav")});
        }
    }
};

QTEST_GUILESS_MAIN(TestPrepareFolder)
#include "tst_preparefolder.moc"
