#include "dialogs/howtodialog.h"

#include "ui_howtodialog.h"

HowToDialog::HowToDialog(QWidget *parent)
    : FixedDialog(parent, FirstPlacement::OnScreen), ui(std::make_unique<Ui::HowToDialog>())
{
    ui->setupUi(this);
    finishLayout();
    useWindowBackground(ui->textBox, Qt::black);
    // The page is read in the memo: Enter there must not reach the OK button.
    setEnterFromBoxes(false);
    ui->textBox->setFocus();
}

HowToDialog::~HowToDialog() = default;
