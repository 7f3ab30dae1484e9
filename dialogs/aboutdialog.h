/*
 * Keeps the form behind a pointer to a forward-declared Ui class, so includers do not need the
 * generated header.
 */
#pragma once

#include "widgets/fixeddialog.h"

#include <memory>

namespace Ui {
class AboutDialog;
}

// The About window.
class AboutDialog final : public FixedDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent);
    ~AboutDialog() override;

private:
    std::unique_ptr<Ui::AboutDialog> ui;
};
