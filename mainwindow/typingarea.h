#pragma once

#include "core/linebreaks.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// The typing area: a read-only display of what the keys typed, which only grows (until
// cleared). It never scrolls, so it lays out and paints only the text that fits; once the area
// is full, appending costs no more than storing the text. Where it turns pages instead (the
// locked board), a line that would not fit whole starts a new page at the top.
//
// Appending only ever changes the last line: the lines above it are laid out once and kept, and
// a press lays out and repaints that one line (two when it wraps).
class TypingArea final : public QWidget
{
    Q_OBJECT

public:
    explicit TypingArea(QWidget *parent = nullptr);
    ~TypingArea() override;

    // A key's Shift-JIS bytes and the text they show, decoded with the bytes before them.
    void append(QByteArrayView bytes, QStringView text);
    void clear();
    void setTurnsPages(bool turns);

    const QByteArray &bytes() const { return m_bytes; }
    // The whole content as text, line breaks as '\n' (for accessibility tools).
    QString text() const;
    // How many characters were appended, line breaks as they came.
    qsizetype textLength() const { return m_text.size(); }
    // True once the visible area is filled: further text no longer shows. Never where it turns
    // pages.
    bool isFull();
    // Where the first of the text's last `count` characters starts: the left end of its
    // baseline, on whichever line it is. None when it does not show (the area is full, or it is
    // a line break).
    std::optional<QPointF> endOfText(qsizetype count);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Lines final
    {
        std::unique_ptr<QTextLayout> layout;
        int count = 0; // the layout's first lines that are drawn
    };

    void showMore(QStringView piece);
    void layOutLastLine();
    void endParagraph();
    void turnPage();
    // Where the area turns pages and a line below the page's first would not fit whole, the
    // layout stops there and `pageOverflow` says where that line's text starts.
    std::unique_ptr<QTextLayout> layOut(const QString &text, qreal top,
                                        std::optional<int> *pageOverflow = nullptr);
    qreal bottomOfText() const;
    void layOutLater();
    void ensureLaidOut();
    void rebuild();

    QByteArray m_bytes;
    QString m_text;
    LineBreakReader
        m_lineBreaks; // kept between appends: a CR may end one and its LF start the next
    bool m_full = false;
    bool m_turnsPages = false;
    bool m_layoutStale = true;
    // Lines that are final, in place.
    std::vector<Lines> m_doneLines;
    // The paragraph's text from the start of its last line on, laid out from m_lastLineTop.
    QString m_lastLineText;
    qreal m_lastLineTop = 0;
    std::unique_ptr<QTextLayout> m_lastLine;
};
