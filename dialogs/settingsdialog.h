#pragma once

#include "core/settingsstore.h"
#include "widgets/fixeddialog.h"

#include <QByteArray>
#include <QStringList>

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
    // are known to be storable and have been saved.
    QByteArray nameBytes() const;
    QByteArray sentence1Bytes() const;
    QByteArray sentence2Bytes() const;
    // What could not be saved on the last OK, for the caller to show.
    const QStringList &saveFailures() const { return m_saveFailures; }

public slots:
    // OK: saves the boxes to the settings files and closes, but only when all three boxes can
    // be stored; otherwise says which characters cannot be, or which box is too long, and stays
    // open.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillBoxesFromFiles();

    std::unique_ptr<Ui::SettingsDialog> ui;
    SettingsFiles m_files;
    QStringList m_saveFailures;
};
