#pragma once

#include <QRegularExpression>
#include <QTest>

// Call in init(): a layout whose connections no longer match the window's slots only warns at
// run time; this turns that warning into a failure of the running test.
inline void failOnConnectWarnings()
{
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("QObject::connect|connectSlotsByName|No such slot|No matching signal")));
}
