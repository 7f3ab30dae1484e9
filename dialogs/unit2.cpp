#include "dialogs/unit2.h"

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
}

QByteArray TForm2::nameBytes() const { return {}; }
QByteArray TForm2::sentence1Bytes() const { return {}; }
QByteArray TForm2::sentence2Bytes() const { return {}; }
