#include "sound/speech.h"
#include "sound/speechrenderer.h"
#include "sound/speechsetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString programFolder = QStringLiteral(POMU_PROGRAM_FOLDER);

// The synthesiser and dictionary this machine has (the test command installs them; built for
// Windows, they are beside the build tree's program), with the voice the build tree has.
SpeechSetup machineSetup()
{
    return findSpeechSetup(programFolder);
}

// Copies what of the speech parts the build tree's program folder holds into `to`.
bool copySpeechParts(const QString &to)
{
    const QDir from(programFolder);
    QStringList parts{speechVoiceName, QStringLiteral("open_jtalk/open_jtalk.exe")};
    for (const QString &file :
         QDir(from.filePath(QStringLiteral("open_jtalk/dic"))).entryList(QDir::Files))
        parts.append(QStringLiteral("open_jtalk/dic/") + file);
    for (const QString &part : std::as_const(parts)) {
        if (!QFileInfo::exists(from.filePath(part)))
            continue;
        if (!QDir().mkpath(QFileInfo(QDir(to).filePath(part)).path()) ||
            !QFile::copy(from.filePath(part), QDir(to).filePath(part)))
            return false;
    }
    return true;
}

double seconds(const std::vector<std::uint8_t> &samples, int rate, int frameBytes)
{
    return double(samples.size()) / frameBytes / rate;
}

} // namespace

class TestSpeech final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString reason = speechUnavailableReason(machineSetup());
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    // Spoken length of the voice alone, trimmed of the synthesiser's silence around it.
    void rendersSpeech_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");

        QTest::newRow("a word") << QStringLiteral("おかあさん") << 0.4 << 1.0;
        QTest::newRow("a phrase with kanji")
            << QStringLiteral("もっといろいろお話したいから") << 1.6 << 2.8;
        QTest::newRow("letters and digits") << QStringLiteral("ABC123") << 1.0 << 3.0;
        QTest::newRow("nothing it can read") << QStringLiteral("☃\uFFFD") << 0.0 << 0.0;
        QTest::newRow("a line break does not end it early")
            << QStringLiteral("おかあさん\nおかあさん") << 1.0 << 2.2;
    }
    void rendersSpeech()
    {
        QFETCH(QString, text);
        QFETCH(double, least);
        QFETCH(double, most);
        QTemporaryDir folder;
        const Speech speech =
            renderSpeech(machineSetup(), text, folder.filePath(QStringLiteral("out.wav")));
        const double length = seconds(speech.samples, Speech::Format.frequency, 2);
        QVERIFY2(length >= least && length <= most, qPrintable(QString::number(length)));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("out.wav"))));
        if (speech.samples.empty())
            return;
        // Starts and ends with the voice, not with the synthesiser's 0.4 s of silence.
        const auto *values = reinterpret_cast<const std::int16_t *>(speech.samples.data());
        const std::size_t count = speech.samples.size() / 2;
        const auto loudWithin = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                if (std::abs(int(values[i])) > 1000)
                    return true;
            }
            return false;
        };
        QVERIFY(loudWithin(0, 48000 / 20));
        QVERIFY(loudWithin(count - 48000 / 10, count));
    }

    // The dictionary's reading: お話 is said as おはなし, the same sound.
    void kanjiReadAsTheDictionarySays()
    {
        QTemporaryDir folder;
        const QString wave = folder.filePath(QStringLiteral("out.wav"));
        const Speech kanji = renderSpeech(machineSetup(), QStringLiteral("お話"), wave);
        const Speech kana = renderSpeech(machineSetup(), QStringLiteral("おはなし"), wave);
        const Speech other = renderSpeech(machineSetup(), QStringLiteral("おはなび"), wave);
        QVERIFY(!kanji.samples.empty());
        QCOMPARE(kanji.samples, kana.samples);
        QVERIFY(kanji.samples != other.samples);
    }

    // The synthesiser takes its arguments in the system's code page, which may not spell a
    // folder's name: the program's folder, or the temporary one its output goes to.
    void foldersNamedInAnotherScript_data()
    {
        QTest::addColumn<bool>("programThere");
        QTest::addColumn<bool>("outputThere");

        QTest::newRow("the program's folder") << true << false;
        QTest::newRow("the output's folder") << false << true;
    }
    void foldersNamedInAnotherScript()
    {
        QFETCH(bool, programThere);
        QFETCH(bool, outputThere);
        QTemporaryDir root;
        const QString named = root.filePath(QStringLiteral("ぽむ ポチ"));
        QVERIFY(QDir().mkpath(named));
        SpeechSetup setup = machineSetup();
        if (programThere) {
            QVERIFY(copySpeechParts(named));
            setup = findSpeechSetup(named);
            QCOMPARE(speechUnavailableReason(setup), QString());
        }
        const QString wave =
            QDir(outputThere ? named : root.path()).filePath(QStringLiteral("out.wav"));
        QVERIFY(!renderSpeech(setup, QStringLiteral("おかあさん"), wave).samples.empty());
    }

    void missingPartsAreNamed_data()
    {
        QTest::addColumn<QString>("part"); // what is taken away
        QTest::addColumn<QString>("reason");

        QTest::newRow("synthesiser")
            << QStringLiteral("program") << QStringLiteral("読み上げのプログラム（Open JTalk）");
        QTest::newRow("dictionary")
            << QStringLiteral("dictionary") << QStringLiteral("読み上げの辞書");
        QTest::newRow("voice") << QStringLiteral("voice") << QStringLiteral("読み上げの声");
    }
    void missingPartsAreNamed()
    {
        QFETCH(QString, part);
        QFETCH(QString, reason);
        QTemporaryDir empty;
        SpeechSetup setup = machineSetup();
        QVERIFY(speechUnavailableReason(setup).isEmpty());
        if (part == QLatin1String("program"))
            setup.program = empty.filePath(QStringLiteral("open_jtalk"));
        else if (part == QLatin1String("dictionary"))
            setup.dictionary = empty.path();
        else
            setup.voice = empty.filePath(speechVoiceName);
        const QString said = speechUnavailableReason(setup);
        QVERIFY2(said.startsWith(reason) && said.endsWith(QStringLiteral("が見つかりません")),
                 qPrintable(said));
        QVERIFY(renderSpeech(setup, QStringLiteral("おかあさん"),
                             empty.filePath(QStringLiteral("out.wav")))
                    .samples.empty());
    }

    // A temporary folder that is missing, or a file: the renderer says so, and renders nothing.
    void noFolderToRenderIn()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("a file"));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        // Qt takes the temporary folder from TMPDIR, on Windows from TMP.
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const QByteArray tmp = qgetenv("TMP");
        for (const QString &where : {folder.filePath(QStringLiteral("missing")), file}) {
            qputenv("TMPDIR", QFile::encodeName(where));
            qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(where)));
            const SpeechRenderer renderer(machineSetup(),
                                          SoundFormat{SampleFormat::Signed16, 22050, 1});
            const QString error = renderer.folderError();
            QVERIFY2(error.startsWith(QStringLiteral("読み上げに使う一時フォルダー")),
                     qPrintable(error));
        }
        qputenv("TMPDIR", tmpdir);
        qputenv("TMP", tmp);
        const SpeechRenderer usable(machineSetup(), SoundFormat{SampleFormat::Signed16, 22050, 1});
        QVERIFY(usable.folderError().isEmpty());
    }

    // A batch comes back text by text in the output's format; a newer batch replaces what of
    // the old one still waits. The synthesiser's files are there only while a batch renders, so
    // a program that is killed, or never speaks, leaves nothing behind.
    void renderer()
    {
        QTemporaryDir temporary;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const QByteArray tmp = qgetenv("TMP");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(temporary.path())));
        const auto leftBehind = [&temporary] {
            return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        };
        const SoundFormat output{SampleFormat::Signed16, 22050, 1};
        SpeechRenderer renderer(machineSetup(), output);
        QCOMPARE(leftBehind(), QStringList());
        QHash<QString, double> done;
        QObject context;
        const auto collect = [&done](const QString &text, const SpeechRenderer::Samples &s) {
            done.insert(text, seconds(*s, 22050, 2));
        };
        renderer.render({QStringLiteral("いちご"), QStringLiteral("みかん"),
                         QStringLiteral("りんご"), QStringLiteral("ぶどう"), QStringLiteral("もも"),
                         QStringLiteral("なし")},
                        &context, collect);
        renderer.render({QStringLiteral("おかあさん"), QStringLiteral("、")}, &context, collect);
        QTRY_VERIFY(done.contains(QStringLiteral("おかあさん")) &&
                    done.contains(QStringLiteral("、")));
        QTRY_VERIFY(!renderer.busy());
        QVERIFY(done.value(QStringLiteral("おかあさん")) > 0.4);
        QCOMPARE(done.value(QStringLiteral("、")), 0.0);
        QVERIFY2(done.size() < 8, "the first batch was not replaced");
        QTRY_COMPARE(leftBehind(), QStringList());
        qputenv("TMPDIR", tmpdir);
        qputenv("TMP", tmp);
    }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
