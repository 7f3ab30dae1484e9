#pragma once

#include "core/shiftjis.h"

#include <QByteArray>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// The typing area: a read-only display whose content is a Shift-JIS byte string that only
// grows (until cleared). It never scrolls, so it lays out and paints only the text that fits;
// once the area is full, appending costs no more than storing the bytes.
//
// Appending only ever changes the last line: the lines above it are laid out once and kept, and
// a press lays out and repaints that one line (two when it wraps).
class TypingArea final : public QWidget
{
    Q_OBJECT

public:
    explicit TypingArea(QWidget *parent = nullptr);
    ~TypingArea() override;

    void append(QByteArrayView chunk);
    void clear();

    const QByteArray &bytes() const { return m_bytes; }
    // The whole content as text, line breaks as '\n' (for accessibility tools).
    QString text() const;
    // True once the visible area is filled: further text no longer shows.
    bool isFull();
    // Where the last `count` characters of the text start: the left end of their baseline.
    // None when they do not show (the area is full, or they are not all on the last line).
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

    void showMore(QByteArrayView bytes);
    void layOutLastLine();
    void endParagraph();
    std::unique_ptr<QTextLayout> layOut(const QString &text, qreal top);
    qreal bottomOfText() const;
    void layOutLater();
    void ensureLaidOut();
    void rebuild();

    QByteArray m_bytes;
    sjis::StreamDecoder m_decoder;
    bool m_afterCarriageReturn = false; // a '\n' right after '\r' ends no second paragraph
    bool m_full = false;
    bool m_layoutStale = true;
    // Lines that are final, in place.
    std::vector<Lines> m_doneLines;
    // The paragraph's text from the start of its last line on, laid out from m_lastLineTop.
    QString m_lastLineText;
    qreal m_lastLineTop = 0;
    std::unique_ptr<QTextLayout> m_lastLine;
};
