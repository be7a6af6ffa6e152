// The smallest Qt Widgets program the window's start-up is compared with: a
// QMainWindow holding a QPlainTextEdit with the script named on the command
// line. With CVLS_FIRST_PAINT_EXIT set it prints the monotonic clock (ns)
// once its first paint is done and ends, as cvls does.
#include "FirstPaintExit.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    if (argc > 1) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (f.open(QIODevice::ReadOnly))
            editor->setPlainText(QString::fromUtf8(f.readAll()));
    }
    FirstPaintExit probe;
    if (qEnvironmentVariableIsSet("CVLS_FIRST_PAINT_EXIT"))
        app.installEventFilter(&probe);
    window.resize(900, 650);
    window.show();
    return QApplication::exec();
}
