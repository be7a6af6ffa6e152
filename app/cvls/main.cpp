// The window program: builds the options, the connection and the prompts,
// then hands them to the main window.
#include "execution/Connection.h"
#include "ui/Icons.h"
#include "ui/Prompts.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/frmMain.h"
#include "settings/clsAppOptions.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalis"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(CVLS_VERSION_MAJOR)
                                            .arg(CVLS_VERSION_MINOR)
                                            .arg(CVLS_VERSION_PATCH));
    cvls::EnsureIconTheme();
    cvls::InstallDefaultScriptFont();

    // The whole argument text, joined with single blanks, is one path.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const QString commandLine = args.join(QLatin1Char(' '));

    cvls::clsAppOptions options;
    cvls::Connection connection;
    cvls::QtPrompts prompts;
    int result = 0;
    {
        cvls::frmMain window(options, connection, prompts, commandLine);
        window.show();
        result = QApplication::exec();
    }
    connection.Close();
    return result;
}
