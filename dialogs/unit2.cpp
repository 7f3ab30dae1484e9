/*
 * Fills three boxes from files whenever the program shows the dialog, and checks on OK that their
 * texts can be stored as Shift-JIS. FormShow does the loading through TextBox adapters and gathers
 * the errors into one later message. accept() runs the same conversion as the byte getters, so the
 * getters give complete bytes as long as the boxes are unchanged since it succeeded. No converted
 * copy is kept in between.
 */
#include "dialogs/unit2.h"

#include "app/errorbox.h"
#include "dialogs/imemode.h"
#include "settings/boxtext.h"
#include "settings/settingsstore.h"
#include "ui_form2.h"

#include <QShowEvent>
#include <QStringList>
#include <QTimer>

namespace {

class LineEditBox final : public TextBox
{
public:
    explicit LineEditBox(QLineEdit *edit) : m_edit(edit) {}
    void setTextBytes(const QByteArray &bytes) override { m_edit->setText(bytesToBoxText(bytes)); }

private:
    QLineEdit *m_edit;
};

// The memo counterpart of LineEditBox, also borrowing its widget. setPlainText shows text that
// looks like markup literally.
class MemoBox final : public TextBox
{
public:
    explicit MemoBox(QPlainTextEdit *memo) : m_memo(memo) {}
    void setTextBytes(const QByteArray &bytes) override
    {
        m_memo->setPlainText(bytesToBoxText(bytes));
    }

private:
    QPlainTextEdit *m_memo;
};

// The characters one at a time, so that combining marks and emoji stay apart and visible.
QString spacedOut(const QString &characters)
{
    QStringList parts;
    // Surrogate pairs are joined here, so an emoji made of two UTF-16 units is listed as one
    // character and not as two broken halves.
    const QList<uint> codes = characters.toUcs4();
    for (const uint code : codes) {
        const char32_t c = code;
        parts.append(QString::fromUcs4(&c, 1));
    }
    return parts.join(QStringLiteral("　"));
}

} // namespace

TForm2::TForm2(QWidget *parent) : FixedDialog(parent), ui(std::make_unique<Ui::Form2>())
{
    ui->setupUi(this);
    finishLayout();
}

// The Ui class is complete only here, and deleting it through unique_ptr needs that.
TForm2::~TForm2() = default;

QByteArray TForm2::nameBytes() const
{
    return boxTextToBytes(ui->Edit1->text()).bytes;
}

QByteArray TForm2::sentence1Bytes() const
{
    return boxTextToBytes(ui->Memo1->toPlainText()).bytes;
}

QByteArray TForm2::sentence2Bytes() const
{
    return boxTextToBytes(ui->Memo2->toPlainText()).bytes;
}

void TForm2::accept()
{
    // Starts as false so that the dialog closes only after a finished check that found nothing.
    bool storable = false;
    guarded(this, [&] {
        const struct
        {
            QString label;
            QString text;
        } boxes[] = {
            {QStringLiteral("赤ちゃんのお名前"), ui->Edit1->text()},
            {QStringLiteral("文章1"), ui->Memo1->toPlainText()},
            {QStringLiteral("文章2"), ui->Memo2->toPlainText()},
        };
        QStringList problems;
        // The loop does not stop at the first bad box: if the name and the second sentence both
        // fail, the message has a line for each.
        for (const auto &box : boxes) {
            const sjis::Encoded encoded = boxTextToBytes(box.text);
            if (!encoded.ok())
                problems.append(
                    QStringLiteral("%1 ：　%2").arg(box.label, spacedOut(encoded.unstorable)));
        }
        if (problems.isEmpty()) {
            storable = true;
            return;
        }
        showError(this, QStringLiteral(
                            "次の文字は保存できないため、設定を保存できません。\n"
                            "別の全角文字に書き換えてから、もう一度 OK を押してください。\n\n") +
                            problems.join(QLatin1Char('\n')));
    });
    if (storable)
        QDialog::accept();
}

void TForm2::showEvent(QShowEvent *event)
{
    // Restoring a minimised window also sends a show event, but a spontaneous one; it is skipped
    // so that unsaved typing is not replaced by the files' contents.
    if (!event->spontaneous())
        guarded(this, [this] { FormShow(); });
    FixedDialog::showEvent(event);
}

void TForm2::FormShow()
{
    LineEditBox name(ui->Edit1);
    MemoBox sentence1(ui->Memo1);
    MemoBox sentence2(ui->Memo2);
    QStringList errors;
    // Returns whether the file existed and keeps any error text apart, so one failed load does not
    // stop the next.
    const auto load = [&errors](const QString &file, TextBox &box) {
        BoxLoadResult result = LoadFileIntoBox(file, box);
        if (!result.error.isEmpty())
            errors.append(result.error);
        return result.existed;
    };
    load(NameFile, name);
    load(Sentence1File, sentence1);
    // Japanese input is turned on only when the second sentence's file existed; otherwise the
    // input method stays as it was.
    if (load(Sentence2File, sentence2))
        switchToHiragana(this);
    // The dialog is not on screen yet: report once it is, so the error box sits on top of it.
    if (!errors.isEmpty()) {
        // The text is captured by value since errors ends with this function, and the context
        // object cancels the call if the dialog is destroyed before the event loop runs it.
        QTimer::singleShot(0, this, [this, message = errors.join(QLatin1Char('\n'))] {
            showError(this, message);
        });
    }
}
