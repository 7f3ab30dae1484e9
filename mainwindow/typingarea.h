#pragma once

#include "core/shiftjis.h"

#include <QByteArray>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

// The typing area: a read-only display whose content is a Shift-JIS byte string that only
// grows (until cleared). It never scrolls, so it lays out and paints only the text that fits;
// once the area is full, appending costs no more than storing the bytes.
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
    bool isFull() const { return m_full; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showMore(QByteArrayView bytes);
    void relayout();
    void rebuild();

    QByteArray m_bytes;
    sjis::StreamDecoder m_decoder;
    QString m_shown; // decoded text of the bytes fed so far, as long as the area is not full
    bool m_full = false;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
};
