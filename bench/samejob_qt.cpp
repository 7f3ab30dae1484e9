// The yardstick for CPU per key: a Qt Widgets program that does the program's visible job the
// obvious way. The name in a large label; a read-only QPlainTextEdit to which each key appends
// the next character of the welcome sentence at the cursor; sound.wav from the current folder
// played with Qt Multimedia's QSoundEffect, left alone while it still sounds. It ends on SIGTERM
// as the program does.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

namespace {

class SameJobWindow final : public QMainWindow
{
public:
    SameJobWindow()
    {
        auto *board = new QWidget(this);
        auto *layout = new QVBoxLayout(board);
        auto *name = new QLabel(QStringLiteral("ぽむポチポチ"), board);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("color: #FF00FF; font-size: 27px;"));
        m_text = new QPlainTextEdit(board);
        m_text->setReadOnly(true);
        m_text->setFocusPolicy(Qt::NoFocus);
        m_text->setStyleSheet(QStringLiteral("font-size: 19px;"));
        layout->addWidget(name);
        layout->addWidget(m_text, 1);
        setCentralWidget(board);
        m_sound.setSource(QUrl::fromLocalFile(QStringLiteral("sound.wav")));
        resize(503, 450);
    }

protected:
    void keyPressEvent(QKeyEvent *) override
    {
        m_text->insertPlainText(m_sentence.at(m_next));
        m_next = (m_next + 1) % m_sentence.size();
        if (!m_sound.isPlaying())
            m_sound.play();
    }

private:
    const QString m_sentence = QStringLiteral("おとうさん、おかあさん、はじめまして。もっといろいろ"
                                              "お話したいから、設定メニューを選んでね。");
    qsizetype m_next = 0;
    QPlainTextEdit *m_text = nullptr;
    QSoundEffect m_sound;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    SameJobWindow window;
    window.show();
    return QApplication::exec();
}
