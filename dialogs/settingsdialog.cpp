#include "dialogs/settingsdialog.h"

#include "core/boxtext.h"
#include "ui_settingsdialog.h"
#include "widgets/errorbox.h"
#include "widgets/inputmethodswitch.h"

#include <QShowEvent>
#include <QStringList>
#include <QTimer>

namespace {

class LineEditBox final : public TextBox
{
public:
    explicit LineEditBox(QLineEdit *edit) : m_edit(edit) {}
    void setTextBytes(const QByteArray &bytes) override { m_edit->setText(bytesToBoxText(bytes)); }
    QByteArray textBytes() const override { return boxTextToBytes(m_edit->text()).bytes; }

private:
    QLineEdit *m_edit;
};

class MemoBox final : public TextBox
{
public:
    explicit MemoBox(QPlainTextEdit *memo) : m_memo(memo) {}
    void setTextBytes(const QByteArray &bytes) override
    {
        m_memo->setPlainText(bytesToBoxText(bytes));
    }
    QByteArray textBytes() const override { return boxTextToBytes(m_memo->toPlainText()).bytes; }

private:
    QPlainTextEdit *m_memo;
};

// The characters one at a time, so that combining marks and emoji stay apart and visible.
QString spacedOut(const QString &characters)
{
    QStringList parts;
    // UCS-4 keeps a character outside the BMP whole: U+1F600 is two UTF-16 units but one entry
    // here, where a split by QChar would tear it apart.
    const QList<uint> codes = characters.toUcs4();
    for (const uint code : codes) {
        const char32_t c = code;
        parts.append(QString::fromUcs4(&c, 1));
    }
    return parts.join(QStringLiteral("　"));
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent)
    : FixedDialog(parent), ui(std::make_unique<Ui::SettingsDialog>())
{
    ui->setupUi(this);
    finishLayout();
}

// Defined where the generated header is included, because unique_ptr needs the complete Ui class
// to delete it.
SettingsDialog::~SettingsDialog() = default;

QByteArray SettingsDialog::nameBytes() const
{
    return boxTextToBytes(ui->nameBox->text()).bytes;
}

QByteArray SettingsDialog::sentence1Bytes() const
{
    return boxTextToBytes(ui->sentence1Box->toPlainText()).bytes;
}

QByteArray SettingsDialog::sentence2Bytes() const
{
    return boxTextToBytes(ui->sentence2Box->toPlainText()).bytes;
}

void SettingsDialog::accept()
{
    bool saved = false;
    guarded(this, [&] {
        const struct
        {
            QString label;
            QString text;
        } boxes[] = {
            {QStringLiteral("赤ちゃんのお名前"), ui->nameBox->text()},
            {QStringLiteral("文章1"), ui->sentence1Box->toPlainText()},
            {QStringLiteral("文章2"), ui->sentence2Box->toPlainText()},
        };
        QStringList unstorable;
        QStringList tooLong;
        for (const auto &box : boxes) {
            const sjis::Encoded encoded = boxTextToBytes(box.text);
            if (!encoded.ok())
                unstorable.append(
                    QStringLiteral("%1 ：　%2").arg(box.label, spacedOut(encoded.unstorable)));
            // More than the files may hold would be saved, and then refused at the next reading.
            else if (encoded.bytes.size() > MaxSettingsFileBytes)
                tooLong.append(box.label);
        }
        QStringList problems;
        if (!unstorable.isEmpty()) {
            problems.append(
                QStringLiteral("次の文字は保存できないため、設定を保存できません。\n"
                               "別の全角文字に書き換えてから、もう一度 OK を押してください。\n\n") +
                unstorable.join(QLatin1Char('\n')));
        }
        if (!tooLong.isEmpty()) {
            problems.append(
                QStringLiteral("%1 が長すぎるため、設定を保存できません（1 MB まで、全角で %2 "
                               "文字まで）。\n短くしてから、もう一度 OK を押してください。")
                    .arg(tooLong.join(QStringLiteral("、")))
                    .arg(MaxSettingsFileBytes / 2));
        }
        if (!problems.isEmpty()) {
            showError(this, problems.join(QStringLiteral("\n\n")));
            return;
        }
        m_saveFailures = m_files.save(nameBytes(), sentence1Bytes(), sentence2Bytes());
        saved = true;
    });
    if (saved)
        QDialog::accept();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading the files then would overwrite what has been typed.
    if (!event->spontaneous())
        guarded(this, [this] { fillBoxesFromFiles(); });
    FixedDialog::showEvent(event);
}

void SettingsDialog::fillBoxesFromFiles()
{
    ui->inputMethodHint->hide();
    LineEditBox name(ui->nameBox);
    MemoBox sentence1(ui->sentence1Box);
    MemoBox sentence2(ui->sentence2Box);
    const SettingsFiles::Filled filled = m_files.fill(name, sentence1, sentence2);
    // Without text3.txt the input method is left as it is: the hint line tells the parent
    // which key turns Japanese input on.
    if (filled.sentence2Existed)
        switchToHiragana(this, ui->inputMethodHint);
    else
        ui->inputMethodHint->show();
    // The dialog is not on screen yet: report once it is, so the error box sits on top of it.
    if (!filled.errors.isEmpty()) {
        QTimer::singleShot(0, this, [this, message = filled.errors.join(QLatin1Char('\n'))] {
            showError(this, message);
        });
    }
}
