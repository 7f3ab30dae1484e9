// The yardstick for start-up time and memory: a bare Qt Widgets program with a main window and
// a Japanese label, nothing else. It ends on SIGTERM as the program does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto *label = new QLabel(QStringLiteral("ぽむポチポチ"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(503, 450);
    window.show();
    return QApplication::exec();
}
