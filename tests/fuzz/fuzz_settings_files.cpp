// The settings readers over any file content: a reader never changes the file and returns the
// content or its documented fallback; what the writer stores reads back unchanged; text from
// any bytes converts back to Shift-JIS consistently.
#include "core/boxtext.h"
#include "core/settingsstore.h"
#include "support/textboxfake.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray contents(const QString &name)
{
    QFile file(name);
    check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void store(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    static const bool entered = folder.isValid() && QDir::setCurrent(folder.path());
    check(entered);

    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool fits = content.size() <= MaxSettingsFileBytes;
    store(nameFile, content);
    store(sentence1File, content);

    const ReadResult name = readBabyName();
    check(name.bytes == (fits ? content : defaultBabyName()));
    check(name.error.isEmpty() == fits);

    const ReadResult sentence = loadSentenceFile(sentence1File);
    check(sentence.bytes == (fits && !content.isEmpty() ? content : setupHintSentence()));

    FakeTextBox box;
    const BoxLoadResult loaded = loadFileIntoBox(sentence1File, box);
    check(loaded.existed == fits && box.text == (fits ? content : QByteArray("kept")));

    check(contents(nameFile) == content && contents(sentence1File) == content);

    // The writer stores what the readers take, and refuses more.
    check(writeSettingsFile(sentence2File, content).isEmpty() == fits);
    if (fits) {
        check(contents(sentence2File) == content);
        check(loadSentenceFile(sentence2File).bytes ==
              (content.isEmpty() ? setupHintSentence() : content));
    }

    // Whatever the dialog shows for these bytes either is refused with the characters named,
    // or stores bytes that show the same text again.
    const QString shown = bytesToBoxText(content);
    const sjis::Encoded encoded = boxTextToBytes(shown);
    if (encoded.ok()) {
        check(bytesToBoxText(encoded.bytes) == shown);
        check(boxTextToBytes(bytesToBoxText(encoded.bytes)).bytes == encoded.bytes);
    } else {
        for (QChar c : encoded.unstorable)
            check(c.isSurrogate() || shown.contains(c));
    }
    return 0;
}
