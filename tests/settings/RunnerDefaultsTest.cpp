/*
 * Runs the cvls-run program on a small script and checks where it splits the statements, with the
 * delimiter taken from the stored settings or from the command line. Each case prepares the store
 * file, runs the program through statements() and then compares the store with its earlier
 * content.
 */
#include "SettingsHome.h"

#include <QProcess>
#include <QRegularExpression>

// cvls-run takes its delimiter options from the user's settings unless its
// command line says otherwise, and never writes the settings.
class CvlsRunSettings : public SettingsHome
{
protected:
    // The statement texts cvls-run prints as JSON for `script`.
    QStringList statements(const QByteArray &script, const QStringList &options)
    {
        const QString path = mHome.filePath(QStringLiteral("s.sql"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        QProcess p; // inherits this test's XDG_CONFIG_HOME
        p.start(QStringLiteral(CVLS_RUN_PATH),
            QStringList {QStringLiteral("--parse-only"), QStringLiteral("--format=json")} + options
                + QStringList {path});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList texts;
        // The pattern stops at the first double quote, so scripts used here must not contain any.
        // Escapes are not decoded: a line break stays as a backslash and an n.
        const auto matches = QRegularExpression(QStringLiteral("\"text\": \"([^\"]*)\""))
                                 .globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
        for (const auto &m : matches)
            texts << m.captured(1);
        return texts;
    }
};

TEST_F(CvlsRunSettings, DelimiterOptionsComeFromTheSettings)
{
    // The script splits differently for each delimiter: GO gives "a;\nb " and "c;\n", while ";"
    // gives "a" and "b GO\nc". With the postfix option set, each piece keeps its ";".
    const QByteArray script = "a;\nb GO\nc;\n";
    struct Case
    {
        const char *what;
        QByteArray stored; // value lines of the options key; empty: no settings file
        QStringList options;
        QStringList expected;
    } cases[] = {
        {"no settings: GO", "", {}, {"a;\nb ", "c;\n"}},
        {"the stored delimiter", "\"Delimitor\"=\";\"", {}, {"a", "b GO\nc"}},
        {"stored postfix", "\"Delimitor\"=\";\"\n\"DelimitorPostfix\"=dword:ffffffff", {},
            {"a;", "b GO\nc;"}},
        {"the command line wins", "\"Delimitor\"=\";\"\n\"DelimitorPostfix\"=dword:ffffffff",
            {"--delimiter", "go", "--no-postfix"}, {"a;\nb ", "c;\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(storePath());
        if (!c.stored.isEmpty())
            writeCorvalisKey(c.stored);
        const QByteArray before = storeText();
        QStringList expected;
        // Taken by value because replace() changes it; the line breaks are turned into the two
        // characters that the JSON output shows.
        for (QString e : c.expected)
            expected << e.replace(u'\n', QStringLiteral("\\n"));
        EXPECT_EQ(statements(script, c.options), expected);
        EXPECT_EQ(storeText(), before);
        // A missing file and an empty one give the same storeText(), so whether the file exists is
        // checked separately.
        EXPECT_EQ(QFileInfo::exists(storePath()), !c.stored.isEmpty());
    }
}
