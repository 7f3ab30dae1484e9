#pragma once

#include "core/settingsstore.h"

#include <QByteArray>

// An edit box without a window for loadFileIntoBox: its text starts as "kept", so a test sees
// whether a file replaced it.
class FakeTextBox final : public TextBox
{
public:
    QByteArray text = "kept";
    void setTextBytes(const QByteArray &bytes) override { text = bytes; }
    QByteArray textBytes() const override { return text; }
};
