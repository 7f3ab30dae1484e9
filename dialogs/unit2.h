#pragma once

#include "dialogs/fixeddialog.h"

#include <QByteArray>
#include <memory>

namespace Ui {
class Form2;
}

// The settings dialog: the baby's name and the two sentences.
class TForm2 final : public FixedDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent);
    ~TForm2() override;

    // The boxes' texts as Shift-JIS with CR LF line breaks. After exec() returned Accepted they
    // are known to be storable.
    QByteArray nameBytes() const;
    QByteArray sentence1Bytes() const;
    QByteArray sentence2Bytes() const;

public slots:
    // OK: closes only when all three boxes can be stored; otherwise says which characters
    // cannot be and stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    std::unique_ptr<Ui::Form2> ui;
};
