#include "widgets/programstyle.h"

#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyle>
#include <QTest>
#include <QToolButton>

class TestProgramStyle final : public QObject
{
    Q_OBJECT

private slots:
    // The program's style looks like the one it stands in front of, and the images it reads
    // late still draw: a menu bar too narrow for its menus shows its overflow arrow.
    void looksLikeTheDesktopsStyle()
    {
        const QString before = QApplication::style()->name();
        installProgramStyle();
        const auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style != nullptr);
        QCOMPARE(style->baseStyle()->name(), before);

        QMenuBar bar;
        for (int i = 0; i < 8; ++i)
            bar.addMenu(QStringLiteral("ながいなまえのメニュー"));
        bar.resize(80, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *overflow = bar.findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(overflow != nullptr);
        QTRY_VERIFY(overflow->isVisible());
        const QPixmap arrow = overflow->icon().pixmap(16);
        QVERIFY(!arrow.isNull());
        QCOMPARE(arrow.toImage(), QApplication::style()
                                      ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                                      .pixmap(16)
                                      .toImage());
    }
};

QTEST_MAIN(TestProgramStyle)
#include "tst_programstyle.moc"
