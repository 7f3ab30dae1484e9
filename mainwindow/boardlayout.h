#pragma once

#include <QLayout>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

// The main window's board: the baby's name, the typing area, the goodbye and the unlock line,
// each placed by its role.
//
// In the form's arrangement every part is where the form puts it, in its font at the form's
// pixel size (the part's `basePixelSize` property); only the title grows to the right to hold
// its whole caption. In the locked arrangement the board is laid out for a baby half a metre
// away: the texts grow with the screen by one scale factor, the name is centred at the top, the
// typing area fills the screen below it and turns its pages, and the unlock line sits at the
// bottom.
class BoardLayout final : public QLayout
{
    Q_OBJECT

public:
    enum class Role { Title, TypingArea, Goodbye, UnlockLine };
    enum class Arrangement { Form, Locked };

    // `formSize` is the board's size in the form.
    BoardLayout(QWidget *board, QSize formSize);
    ~BoardLayout() override;

    // The part stays where the form put it and takes its form's font size.
    void addPart(QWidget *part, Role role);
    void setArrangement(Arrangement arrangement);
    Arrangement arrangement() const { return m_arrangement; }
    // What the texts are multiplied by now.
    qreal scale() const { return m_scale; }
    // The locked board's scale on a board of `size`.
    qreal lockedScale(QSize size) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Part final
    {
        std::unique_ptr<QLayoutItem> item;
        std::optional<Role> role; // none for items added other than through addPart()
        QRect formPlace;
        int basePixelSize = 0;
    };

    const Part *part(Role role) const;
    void applyScale(qreal scale);
    void placeAsTheForm(const QRect &board);
    void placeLocked(const QRect &board);

    QSize m_formSize;
    Arrangement m_arrangement = Arrangement::Form;
    qreal m_scale = 1;
    std::vector<Part> m_parts;
};
