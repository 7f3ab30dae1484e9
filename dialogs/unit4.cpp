#include "dialogs/unit4.h"

#include "ui_form4.h"

TForm4::TForm4(QWidget *parent)
    : FixedDialog(parent, FirstPlacement::OnScreen), ui(std::make_unique<Ui::Form4>())
{
    ui->setupUi(this);
    finishLayout();
    useWindowBackground(ui->Memo1, Qt::black);
    // The page is read in the memo: Enter there must not reach the OK button.
    setEnterFromBoxes(false);
    ui->Memo1->setFocus();
}

TForm4::~TForm4() = default;
