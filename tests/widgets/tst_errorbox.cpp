#include "support/dialogrunner.h"
#include "widgets/errorbox.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

class TestErrorBox final : public QObject
{
    Q_OBJECT

private slots:
    // Whatever an event handler throws, the box says in Japanese that the cause is unknown; the
    // library's English stays out of it.
    void aThrowingHandlerShowsAnUnknownCause_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::newRow("a standard exception") << true;
        QTest::newRow("anything else") << false;
    }
    void aThrowingHandlerShowsAnUnknownCause()
    {
        QFETCH(bool, standard);
        QString shown;
        closeNextErrorBox(&shown);
        guarded(nullptr, [&] {
            if (standard)
                throw std::runtime_error("vector::_M_range_check out of range");
            throw 42;
        });
        QVERIFY2(shown.contains(QStringLiteral("原因不明のエラー")), qPrintable(shown));
        QVERIFY2(!shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                 qPrintable(shown));
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
