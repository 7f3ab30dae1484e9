/*
 * Declares a dialog that owns its form through a forward-declared Ui class, sparing includers the
 * generated header.
 */
#pragma once

#include "dialogs/fixeddialog.h"

#include <memory>

namespace Ui {
class Form3;
}

// The About window.
class TForm3 final : public FixedDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent);
    ~TForm3() override;

private:
    std::unique_ptr<Ui::Form3> ui;
};
