/*
 * Builds the form and finishes its layout, then colours the memo and focuses the button, which
 * exist only after setupUi.
 */
#include "dialogs/unit3.h"

#include "ui_form3.h"

TForm3::TForm3(QWidget *parent) : FixedDialog(parent), ui(std::make_unique<Ui::Form3>())
{
    ui->setupUi(this);
    finishLayout();
    // Naming the Active group keeps the colour independent of whether the window is active yet.
    useWindowBackground(ui->Memo1, palette().color(QPalette::Active, QPalette::WindowText));
    ui->Button1->setFocus();
}

TForm3::~TForm3() = default;
