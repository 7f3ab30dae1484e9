#pragma once

#include <QDialog>

// The About window.
class TForm3 final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent);
};
