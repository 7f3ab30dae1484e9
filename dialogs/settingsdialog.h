#pragma once

#include "widgets/fixeddialog.h"

#include <QByteArray>
#include <memory>

namespace Ui {
class SettingsDialog;
}

// The settings dialog: the baby's name and the two sentences.
class SettingsDialog final : public FixedDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent);
    ~SettingsDialog() override;

    // The boxes' texts as Shift-JIS with CR LF line breaks. After exec() returned Accepted they
    // are known to be storable.
    QByteArray nameBytes() const;
    QByteArray sentence1Bytes() const;
    QByteArray sentence2Bytes() const;

public slots:
    // OK: closes only when all three boxes can be stored; otherwise says which characters
    // cannot be and stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillBoxesFromFiles();

    std::unique_ptr<Ui::SettingsDialog> ui;
};
