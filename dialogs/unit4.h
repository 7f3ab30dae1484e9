#pragma once

#include <QDialog>

// The How-to page.
class TForm4 final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent);
};
