// The window program: builds the options, the connection and the prompts,
// then hands them to the main window.
#include "execution/Connection.h"
#include "ui/Icons.h"
#include "ui/Prompts.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/frmMain.h"
#include "odbc/SqliteMemoryStatistics.h"
#include "common/ProgramVersion.h"
#include "settings/clsAppOptions.h"
#include "ui/ProgramIcon.h"

#include "FirstPaintExit.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace {

const char *const kUsage =
    "usage: cvls [SCRIPT]\n"
    "\n"
    "Opens the SQL script file SCRIPT in the Corvalis window. Everything after\n"
    "the program name, joined with single blanks, is taken as one path, so\n"
    "  cvls /data/my scripts/load.sql\n"
    "opens \"/data/my scripts/load.sql\". When no script is named, or the path\n"
    "names no file, the window starts with an empty script (or with the most\n"
    "recent file when \"Auto open last SQL file\" is set in Tools > Options).\n"
    "\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "A script whose name is one of these options opens as ./--help.\n"
    "To run scripts without the window: cvls-run --help.\n";

// Prints and ends, before any window or display is needed.
int printAndEnd(const char *text)
{
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: the SQLite library takes this setting only
    // while nothing uses it, and the run history may start it at any time.
    cvls::odbc::TurnOffSqliteMemoryStatistics();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return printAndEnd((cvls::ProgramVersionLine() + QLatin1Char('\n')).toUtf8().constData());
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return printAndEnd(kUsage);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalis"));
    QApplication::setApplicationVersion(cvls::ProgramVersion());
    // Set on the application, so every dialog's title bar shows it too.
    QApplication::setWindowIcon(cvls::ProgramIcon());
    // Lets Wayland desktops match the window to the installed cvls.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("cvls"));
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
    FirstPaintExit probe;
    if (qEnvironmentVariableIsSet("CVLS_FIRST_PAINT_EXIT"))
        app.installEventFilter(&probe);
    {
        cvls::frmMain window(options, connection, prompts, commandLine);
        window.show();
        result = QApplication::exec();
    }
    connection.Close();
    return result;
}
