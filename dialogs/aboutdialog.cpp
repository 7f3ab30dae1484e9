/*
 * Creates the form's widgets with setupUi first, since the layout, colour and focus calls after it
 * work on them.
 */
#include "dialogs/aboutdialog.h"

#include "ui_aboutdialog.h"

AboutDialog::AboutDialog(QWidget *parent)
    : FixedDialog(parent), ui(std::make_unique<Ui::AboutDialog>())
{
    ui->setupUi(this);
    finishLayout();
    useWindowBackground(ui->textBox, palette().color(QPalette::Active, QPalette::WindowText));
    ui->okButton->setFocus();
}

AboutDialog::~AboutDialog() = default;
