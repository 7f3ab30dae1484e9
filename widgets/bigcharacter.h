#pragma once

#include "core/bigcharacter.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>

class QWidget;
class BigCharacterView;

// Where a big character ends: the left end of the small character's baseline, and the small
// font's size in pixels. A size of 0: it has no place on the board (the area is full), and the
// big character shrinks where it stands.
struct BigCharacterLanding final
{
    QPointF baseline;
    qreal pixelSize = 0;
};

// The big character a locked board shows for each key: it appears at once over the board and
// in the middle of each other screen's cover, in a bright colour that differs from the last one,
// stays for a moment, then shrinks and glides into its place in the typed text. A newer key
// cuts the one still moving. Nothing of it is made before the first character, and nothing is
// left painted, counted or waiting once it has landed.
class BigCharacterShow final : public QObject
{
    Q_OBJECT

public:
    // Big characters are drawn over `board`, which owns this.
    explicit BigCharacterShow(QWidget *board);
    ~BigCharacterShow() override;

    // `centre` and the landing are in the board's coordinates; `covers` are the windows of the
    // other screens, each of which shows the character in its middle. `nextText`, when the next
    // key will show it, is drawn ahead once this key's frames have gone out, so that key only
    // has to show it.
    void show(const QString &text, const QFont &font, QPointF centre,
              const BigCharacterLanding &landing, const QList<QWidget *> &covers,
              const QString &nextText = {});
    // The board's character, if one shows, stands at `centre` and lands at `landing` from now
    // on: for a board laid out anew under it.
    void movePlace(QPointF centre, const BigCharacterLanding &landing);
    // Takes every big character away at once, and drops what was drawn ahead.
    void stop();

protected:
    void customEvent(QEvent *event) override;

private:
    struct Ahead;

    BigCharacterView *viewOn(QWidget *window);
    void drawAhead();

    QWidget *m_board;
    bigcharacter::ColourSequence m_colours;
    // The colour of the next character, chosen before it is drawn ahead.
    quint32 m_nextColour;
    QList<QPointer<BigCharacterView>> m_views;
    std::unique_ptr<Ahead> m_ahead;
    bool m_drawAheadPosted = false;
};
