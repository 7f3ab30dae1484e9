/*
 * Declares a dialog whose destructor is defined out of line, because its Ui class is incomplete
 * here.
 */
#pragma once

#include "dialogs/fixeddialog.h"

#include <memory>

namespace Ui {
class Form4;
}

// The How-to page.
class TForm4 final : public FixedDialog
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent);
    ~TForm4() override;

private:
    std::unique_ptr<Ui::Form4> ui;
};
