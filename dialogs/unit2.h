#pragma once

#include <QByteArray>
#include <QDialog>

// The settings dialog: the baby's name and the two sentences.
class TForm2 final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent);

    // The boxes' texts as Shift-JIS with CR LF line breaks. After exec() returned Accepted they
    // are known to be storable.
    QByteArray nameBytes() const;
    QByteArray sentence1Bytes() const;
    QByteArray sentence2Bytes() const;
};
