/*
 * Declares a dialog that owns its generated form through a pointer, which keeps the generated
 * header out of includers.
 */
#pragma once

#include "widgets/fixeddialog.h"

#include <memory>

namespace Ui {
class HowToDialog;
}

// The How-to page.
class HowToDialog final : public FixedDialog
{
    Q_OBJECT

public:
    explicit HowToDialog(QWidget *parent);
    ~HowToDialog() override;

private:
    std::unique_ptr<Ui::HowToDialog> ui;
};
