/*
 * Tests how the application's options are kept: their defaults, the exact form in which each is
 * stored, and what is read back from odd or damaged values. Most tests let one clsAppOptions
 * object write the store, on Save or when it is destroyed, then look at the raw text or open a
 * second object in ReadOnly mode. Others put raw lines in the store first and check what an object
 * makes of them. The block scopes matter, since the end of a block is what triggers a write.
 */
#include "SettingsHome.h"

#include "common/AppError.h"
#include "settings/RunnerDefaults.h"
#include "settings/clsAppOptions.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace cvls;

// The helpers read the store's text anew at each call, so they show what has been written so far
// and not what an options object holds in memory.
class AppOptions : public SettingsHome
{
protected:
    // The value lines of the Corvalis key, in file order.
    QStringList storedLines() const
    {
        QStringList lines;
        // Set again at each "[" line by comparing the whole line, so the values of a subkey such
        // as "...\Corvalis\Schema]" are left out.
        bool inKey = false;
        for (const QByteArray &raw : storeText().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(u'['))
                inKey = line == u"[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]";
            else if (inKey && !line.isEmpty())
                lines << line;
        }
        return lines;
    }
    // The quotes and the "=" are part of the match, so "Delimitor" does not find the line of
    // "DelimitorPostfix". Gives a null string when the value is not stored.
    QString storedLine(const QString &name) const
    {
        for (const QString &line : storedLines())
            if (line.startsWith(u'"' + name + QStringLiteral("\"=")))
                return line;
        return {};
    }
};

TEST_F(AppOptions, FirstRunDefaultsThenAll28ValuesInOrder)
{
    {
        // No mode is given, so this object writes its values when the block ends, even though
        // nothing was set and Save is not called.
        clsAppOptions o;
        EXPECT_EQ(o.Delimitor(), u"GO");
        EXPECT_FALSE(o.DelimitorPostfix());
        EXPECT_FALSE(o.AutoOpenFile());
        EXPECT_FALSE(o.MoveToSQLOnTabClick());
        EXPECT_TRUE(o.SyntaxHighlighting());
        EXPECT_EQ(o.QueryTimeout(), 0);
        EXPECT_FALSE(o.ScriptCommands());
        EXPECT_TRUE(o.KeepHistory());
        EXPECT_EQ(o.HistoryDays(), 90);
        EXPECT_EQ(o.Window_Left(), u"0");
        EXPECT_EQ(o.Window_Height(), u"0");
        EXPECT_EQ(o.DividorPosition(), 0.0f);
        EXPECT_EQ(o.LastConnType(), u"0");
        EXPECT_TRUE(o.LastConnText().isEmpty());
        EXPECT_TRUE(o.LastConnUserID().isEmpty());
        EXPECT_TRUE(o.MRU1().isEmpty());
        EXPECT_EQ(o.Font()->attributes(), ScriptFont::defaultAttributes());
        EXPECT_EQ(o.CurrentSearchDirectory(), QCoreApplication::applicationDirPath());
        // Reading the defaults must not create the store; the file comes only with the destructor
        // that runs at the end of this block.
        EXPECT_FALSE(QFileInfo::exists(storePath()));
    }
    QStringList names;
    // Field 1 between the quotes is the value's name: "\"MRU3\"=\"\"" gives MRU3.
    for (const QString &line : storedLines())
        names << line.section(u'"', 1, 1);
    // The order is part of the check. OneTransactionPerRun and ListFailuresInReport are absent, as
    // these two are not written on a first run.
    EXPECT_EQ(names,
        QStringList({"WinPosX", "WinPosY", "WinPosWidth", "WinPosHeight", "DividorPos", "Tab2SQL",
            "ErrorAction", "LastErrorPromptAction", "Delimitor", "DelimitorPostfix", "LastConnType",
            "LastConnText", "LastConnUID", "AutoOpen_File", "AutoOpen_Conn", "MRU1", "MRU2", "MRU3",
            "MRU4", "FontBold", "FontCharset", "FontItalic", "FontName", "FontSize",
            "FontStrikethrough", "FontUnderline", "SyntaxHighlighting", "QueryTimeout",
            "ScriptCommands", "KeepHistory", "HistoryDays"}));
    // True is stored with all bits set, and an empty text is stored as an empty value instead of
    // being left out.
    EXPECT_EQ(storedLine("SyntaxHighlighting"), u"\"SyntaxHighlighting\"=dword:ffffffff");
    EXPECT_EQ(storedLine("MRU3"), u"\"MRU3\"=\"\"");
    EXPECT_EQ(storedLine("LastConnType"), u"\"LastConnType\"=dword:00000000");
}

// Each case sets one option, compares the stored text and reads the value back through a new
// object. Divider and font size are stored as hundredths in a signed 16-bit range, with halves
// going to the even neighbour: 0.456 becomes 46 (2e), 0.125 becomes 12 (0c) and 8.375 becomes 838
// (346). Values outside the range stop at its ends, so 400 gives 32767 and reads back as 327.67.
TEST_F(AppOptions, StoredNumbersAndTheirReadBack)
{
    struct Case
    {
        const char *what;
        std::function<void(clsAppOptions &)> set;
        const char *name;
        // What follows the "=" in the stored line. Negative numbers appear as 32-bit two's
        // complement, so -120 is ffffff88.
        const char *stored;
        // Runs on a second object, so it sees what was loaded and not what was set. The two can
        // differ: connection type "3" is stored as 3 but reads "0", and 0 history days are stored
        // as 90.
        std::function<void(clsAppOptions &)> check;
    } cases[] = {
        {"divider in hundredths", [](auto &o) { o.setDividorPosition(0.456f); }, "DividorPos",
            "dword:0000002e", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 0.46f); }},
        {"divider halves to even", [](auto &o) { o.setDividorPosition(0.125f); }, "DividorPos",
            "dword:0000000c", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 0.12f); }},
        // Halves of the decimal the user sees, although 0.025f and 0.045f lie
        // a little above it and 0.015f a little below.
        {"divider half below even", [](auto &o) { o.setDividorPosition(0.025f); }, "DividorPos",
            "dword:00000002", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 0.02f); }},
        {"divider half above even", [](auto &o) { o.setDividorPosition(0.015f); }, "DividorPos",
            "dword:00000002", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 0.02f); }},
        {"divider 0.045", [](auto &o) { o.setDividorPosition(0.045f); }, "DividorPos",
            "dword:00000004", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 0.04f); }},
        {"divider 0.0049 rounds to 0", [](auto &o) { o.setDividorPosition(0.0049f); },
            "DividorPos", "dword:00000000",
            [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 0.0f); }},
        {"negative divider half", [](auto &o) { o.setDividorPosition(-0.125f); }, "DividorPos",
            "dword:fffffff4", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), -0.12f); }},
        {"divider too large saturates", [](auto &o) { o.setDividorPosition(400.0f); }, "DividorPos",
            "dword:00007fff", [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), 327.67f); }},
        {"divider too small saturates", [](auto &o) { o.setDividorPosition(-400.0f); },
            "DividorPos", "dword:ffff8000",
            [](auto &o) { EXPECT_FLOAT_EQ(o.DividorPosition(), -327.68f); }},
        {"font size 8.25", [](auto &o) { o.Font()->setSize(8.25); }, "FontSize", "dword:00000339",
            [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 8.25); }},
        {"font size 9", [](auto &o) { o.Font()->setSize(9); }, "FontSize", "dword:00000384",
            [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 9.0); }},
        {"font size halves to even", [](auto &o) { o.Font()->setSize(8.375); }, "FontSize",
            "dword:00000346", [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 8.38); }},
        {"font size 8.005 halves to even", [](auto &o) { o.Font()->setSize(8.005); }, "FontSize",
            "dword:00000320", [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 8.0); }},
        {"font size 8.015 halves to even", [](auto &o) { o.Font()->setSize(8.015); }, "FontSize",
            "dword:00000322", [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 8.02); }},
        {"font size 12.345", [](auto &o) { o.Font()->setSize(12.345); }, "FontSize",
            "dword:000004d2", [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 12.34); }},
        {"font size 327.675", [](auto &o) { o.Font()->setSize(327.675); }, "FontSize",
            "dword:00007fff", [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 327.67); }},
        {"font size too large saturates", [](auto &o) { o.Font()->setSize(400); }, "FontSize",
            "dword:00007fff", [](auto &o) { EXPECT_DOUBLE_EQ(o.Font()->Size(), 327.67); }},
        {"true is all bits", [](auto &o) { o.setAutoOpenFile(true); }, "AutoOpen_File",
            "dword:ffffffff", [](auto &o) { EXPECT_TRUE(o.AutoOpenFile()); }},
        {"bold", [](auto &o) { o.Font()->setBold(true); }, "FontBold", "dword:ffffffff",
            [](auto &o) { EXPECT_TRUE(o.Font()->Bold()); }},
        {"charset", [](auto &o) { o.Font()->setCharset(238); }, "FontCharset", "dword:000000ee",
            [](auto &o) { EXPECT_EQ(o.Font()->Charset(), 238); }},
        {"connection type", [](auto &o) { o.setLastConnType("2"); }, "LastConnType",
            "dword:00000002", [](auto &o) { EXPECT_EQ(o.LastConnType(), u"2"); }},
        {"unknown connection type reads 0", [](auto &o) { o.setLastConnType("3"); }, "LastConnType",
            "dword:00000003", [](auto &o) { EXPECT_EQ(o.LastConnType(), u"0"); }},
        {"window placement rounds halves to even", [](auto &o) { o.setWindow_Left("1234.5"); },
            "WinPosX", "dword:000004d2", [](auto &o) { EXPECT_EQ(o.Window_Left(), u"1234"); }},
        {"negative placement", [](auto &o) { o.setWindow_Top(" -120 "); }, "WinPosY",
            "dword:ffffff88", [](auto &o) { EXPECT_EQ(o.Window_Top(), u"-120"); }},
        {"error action", [](auto &o) { o.setLastErrorPromptAction(3); }, "LastErrorPromptAction",
            "dword:00000003", [](auto &o) { EXPECT_EQ(o.LastErrorPromptAction(), 3); }},
        {"delimiter exactly as typed", [](auto &o) { o.setDelimitor(" go"); }, "Delimitor",
            "\" go\"", [](auto &o) { EXPECT_EQ(o.Delimitor(), u" go"); }},
        {"highlighting off", [](auto &o) { o.setSyntaxHighlighting(false); },
            "SyntaxHighlighting", "dword:00000000",
            [](auto &o) { EXPECT_FALSE(o.SyntaxHighlighting()); }},
        {"statement timeout", [](auto &o) { o.setQueryTimeout(90); }, "QueryTimeout",
            "dword:0000005a", [](auto &o) { EXPECT_EQ(o.QueryTimeout(), 90); }},
        {"script commands on", [](auto &o) { o.setScriptCommands(true); }, "ScriptCommands",
            "dword:ffffffff", [](auto &o) { EXPECT_TRUE(o.ScriptCommands()); }},
        {"negative timeout is none", [](auto &o) { o.setQueryTimeout(-5); }, "QueryTimeout",
            "dword:00000000", [](auto &o) { EXPECT_EQ(o.QueryTimeout(), 0); }},
        {"history off", [](auto &o) { o.setKeepHistory(false); }, "KeepHistory", "dword:00000000",
            [](auto &o) { EXPECT_FALSE(o.KeepHistory()); }},
        {"history days", [](auto &o) { o.setHistoryDays(7); }, "HistoryDays", "dword:00000007",
            [](auto &o) { EXPECT_EQ(o.HistoryDays(), 7); }},
        {"no days of history is the default", [](auto &o) { o.setHistoryDays(0); }, "HistoryDays",
            "dword:0000005a", [](auto &o) { EXPECT_EQ(o.HistoryDays(), 90); }},
        {"empty delimiter stays empty", [](auto &o) { o.setDelimitor(""); }, "Delimitor", "\"\"",
            [](auto &o) { EXPECT_EQ(o.Delimitor(), u""); }},
        {"one transaction per run", [](auto &o) { o.setOneTransactionPerRun(true); },
            "OneTransactionPerRun", "dword:ffffffff", [](auto &o) { EXPECT_TRUE(o.OneTransactionPerRun()); }},
        // Once stored, turning it off is stored too (never on: not written).
        {"one transaction per run turned off",
            [](auto &o) {
                o.setOneTransactionPerRun(true);
                o.setOneTransactionPerRun(false);
            },
            "OneTransactionPerRun", "dword:00000000", [](auto &o) { EXPECT_FALSE(o.OneTransactionPerRun()); }},
        {"failures listed in the report", [](auto &o) { o.setListFailuresInReport(true); },
            "ListFailuresInReport", "dword:ffffffff", [](auto &o) { EXPECT_TRUE(o.ListFailuresInReport()); }},
        {"failures listed, then not",
            [](auto &o) {
                // Both calls fall before the save, so the one line stored must hold the last
                // value.
                o.setListFailuresInReport(true);
                o.setListFailuresInReport(false);
            },
            "ListFailuresInReport", "dword:00000000", [](auto &o) { EXPECT_FALSE(o.ListFailuresInReport()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a store; otherwise values from the case before would be loaded
        // and written again.
        QFile::remove(storePath());
        {
            clsAppOptions o;
            c.set(o);
            // Writes now. The destructor at the end of the block does not write a second time.
            o.Save();
        }
        EXPECT_EQ(storedLine(c.name),
            u'"' + QString::fromLatin1(c.name) + QStringLiteral("\"=")
                + QString::fromLatin1(c.stored));
        // Opened for reading only, so that its own destructor leaves the store as the case wrote
        // it.
        clsAppOptions again(clsAppOptions::Mode::ReadOnly);
        c.check(again);
    }
}

// Feeds raw lines to the reader, including wrong kinds, missing data and values out of range. A
// value that can't be used falls back to a default: a timeout of 15181 hex is 86401 seconds, one
// more than a day, and reads as 0. Booleans accept 1 as well as all bits set. The connection type
// may be stored as text, but a window position may not.
TEST_F(AppOptions, StoredValuesOfOtherKindsOrWithoutData)
{
    struct Case
    {
        const char *what;
        // Complete value lines as they stand in the store; an empty string means that the key has
        // no values.
        QByteArray lines;
        std::function<void(clsAppOptions &)> check;
    } cases[] = {
        {"missing delimiter is GO", "", [](auto &o) { EXPECT_EQ(o.Delimitor(), u"GO"); }},
        {"delimiter without data is empty",
            "\"Delimitor\"=hex(1):", [](auto &o) { EXPECT_EQ(o.Delimitor(), u""); }},
        {"delimiter of another kind is GO", "\"Delimitor\"=dword:00000001",
            [](auto &o) { EXPECT_EQ(o.Delimitor(), u"GO"); }},
        {"a stored 1 is true", "\"Tab2SQL\"=dword:00000001",
            [](auto &o) { EXPECT_TRUE(o.MoveToSQLOnTabClick()); }},
        {"a number stored as text is not a number", "\"WinPosX\"=\"500\"",
            [](auto &o) { EXPECT_EQ(o.Window_Left(), u"0"); }},
        {"connection type 2 as text", "\"LastConnType\"=\"2\"",
            [](auto &o) { EXPECT_EQ(o.LastConnType(), u"2"); }},
        {"a timeout over a day reads none", "\"QueryTimeout\"=dword:00015181",
            [](auto &o) { EXPECT_EQ(o.QueryTimeout(), 0); }},
        {"a negative number of history days reads 90", "\"HistoryDays\"=dword:ffffffff",
            [](auto &o) { EXPECT_EQ(o.HistoryDays(), 90); }},
        {"connection type 1", "\"LastConnType\"=dword:00000001",
            [](auto &o) { EXPECT_EQ(o.LastConnType(), u"1"); }},
        {"blank font name skips every font value",
            "\"FontName\"=\"   \"\n\"FontBold\"=dword:ffffffff\n\"FontSize\"=dword:00000384",
            [](auto &o) { EXPECT_EQ(o.Font()->attributes(), ScriptFont::defaultAttributes()); }},
        {"font values are applied",
            "\"FontName\"=\"DejaVu Sans Mono\"\n\"FontBold\"=dword:00000001\n"
            "\"FontItalic\"=dword:ffffffff\n\"FontSize\"=dword:000003cf\n"
            "\"FontCharset\"=dword:000000a1\n\"FontUnderline\"=dword:ffffffff\n"
            "\"FontStrikethrough\"=dword:00000000",
            [](auto &o) {
                // The sizes and charset come from hex: 3cf is 975 hundredths, thus 9.75, and a1 is
                // 161. The single false is strikethrough, stored as 0.
                FontAttributes a {
                    QStringLiteral("DejaVu Sans Mono"), 9.75, true, true, true, false, 161};
                EXPECT_EQ(o.Font()->attributes(), a);
            }},
        {"font name untrimmed, missing values keep the default", "\"FontName\"=\" Mono \"",
            [](auto &o) {
                // Starts from the defaults and changes the name alone, blanks included, so a value
                // missing from the store must equal its default. A name of nothing but blanks, in
                // contrast, makes the reader ignore the other font values too.
                FontAttributes a = ScriptFont::defaultAttributes();
                a.Name = QStringLiteral(" Mono ");
                EXPECT_EQ(o.Font()->attributes(), a);
            }},
        {"font size 0 is refused", "\"FontName\"=\"Mono\"\n\"FontSize\"=dword:00000000",
            [](auto &o) { EXPECT_EQ(o.Font()->Size(), ScriptFont::defaultAttributes().Size); }},
        {"recent files", "\"MRU1\"=\"\"\n\"MRU2\"=\"/b.sql\"",
            [](auto &o) {
                // The empty first slot stays in place and the second file is not moved up. GetMRU
                // counts from 0, so index 1 is MRU2.
                EXPECT_EQ(o.MRU1(), u"");
                EXPECT_EQ(o.MRU2(), u"/b.sql");
                EXPECT_EQ(o.GetMRU(1), u"/b.sql");
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The lines must be in place before the options object is made, as it is this object that
        // loads them.
        writeCorvalisKey(c.lines);
        clsAppOptions o(clsAppOptions::Mode::ReadOnly);
        c.check(o);
    }
}

// Blank means empty or made of blanks only, and setting such a text keeps the earlier one. A text
// with other characters is kept as typed, so " sa " keeps its outer blanks in memory and in the
// store.
TEST_F(AppOptions, BlankConnectionTextsNeverEraseAndAreWrittenAgain)
{
    {
        clsAppOptions o;
        o.setLastConnText(QStringLiteral("DSN=Sales"));
        o.setLastConnUserID(QStringLiteral(" sa "));
        for (const char *blank : {"", "   "}) {
            o.setLastConnText(QString::fromLatin1(blank));
            o.setLastConnUserID(QString::fromLatin1(blank));
        }
        EXPECT_EQ(o.LastConnText(), u"DSN=Sales");
        EXPECT_EQ(o.LastConnUserID(), u" sa ");
    }
    // The first object was closed by the end of its block without a call to Save, so finding the
    // user ID here shows that the destructor wrote it.
    clsAppOptions o(clsAppOptions::Mode::ReadOnly);
    EXPECT_EQ(o.LastConnUserID(), u" sa ");
    EXPECT_EQ(storedLine("LastConnUID"), u"\"LastConnUID\"=\" sa \"");
}

TEST_F(AppOptions, TextsThatAreNotNumbersAreATypeMismatch)
{
    clsAppOptions o(clsAppOptions::Mode::ReadOnly);
    // Valid values set first, so that the end of the test can show that a refused text leaves the
    // old value in place.
    o.setWindow_Width(QStringLiteral("800"));
    o.setLastConnType(QStringLiteral("1"));
    using Setter = void (clsAppOptions::*)(const QString &);
    // The setters share one signature, so a single loop can try every bad text on each of them.
    const Setter setters[] = {&clsAppOptions::setWindow_Left, &clsAppOptions::setWindow_Top,
        &clsAppOptions::setWindow_Width, &clsAppOptions::setWindow_Height,
        &clsAppOptions::setLastConnType};
    struct Bad
    {
        const char *text;
        // The error number expected: 13 for a text that is not a number, "nan" included, and 6 for
        // "1e12", which is a number but too large.
        int number;
    } bads[] = {{"", 13}, {"abc", 13}, {"12px", 13}, {"nan", 13}, {"1e12", 6}};
    for (Setter set : setters) {
        for (const Bad &bad : bads) {
            SCOPED_TRACE(bad.text);
            try {
                (o.*set)(QString::fromLatin1(bad.text));
                // Reached only when the setter did not throw. An exception of another type is not
                // caught here and fails the test.
                ADD_FAILURE() << "accepted";
            } catch (const AppError &e) {
                EXPECT_EQ(e.number(), bad.number);
            }
        }
    }
    EXPECT_EQ(o.Window_Width(), u"800");
    EXPECT_EQ(o.LastConnType(), u"1");
}

// A file already in the list moves to the front and those above it move down: adding b to {d, c,
// b, a} gives {b, d, c, a}. A new file pushes the last one out, so adding e gives {e, d, c, b}. If
// the first slot is empty it is filled without moving the rest. Paths are compared with letter
// case.
TEST_F(AppOptions, RecentFilesFollowTheMostRecentFirstRule)
{
    QStringList files;
    for (const char *name : {"a.sql", "b.sql", "c.sql", "d.sql", "e.sql", "A.SQL"}) {
        const QString path = mHome.path() + QLatin1Char('/') + QString::fromLatin1(name);
        // The files have to exist on disk, because AddMRU ignores a path that is missing or is a
        // folder.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        files << path;
    }
    const QString a = files[0], b = files[1], c = files[2], d = files[3], e = files[4],
                  upperA = files[5];
    struct Case
    {
        const char *what;
        // Slots MRU1 to MRU4, most recent first, with "" for an empty one.
        QStringList before;
        QString added;
        QStringList after;
    } cases[] = {
        {"first file", {"", "", "", ""}, a, {a, "", "", ""}},
        {"same file twice", {a, "", "", ""}, a, {a, "", "", ""}},
        {"fifth file drops the oldest", {d, c, b, a}, e, {e, d, c, b}},
        {"third of four moves up", {d, c, b, a}, b, {b, d, c, a}},
        {"letter case counts", {a, "", "", ""}, upperA, {upperA, a, "", ""}},
        {"missing file changes nothing", {a, b, "", ""}, mHome.path() + "/gone.sql",
            {a, b, "", ""}},
        {"a folder is no file", {a, "", "", ""}, mHome.path(), {a, "", "", ""}},
        {"empty first slot fills first", {"", b, "", ""}, c, {c, b, "", ""}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.what);
        QByteArray lines;
        // The stored names count from 1 and the array from 0. Paths are inserted as they are,
        // without escaping quotes or backslashes.
        for (int i = 0; i < 4; ++i)
            lines += "\"MRU" + QByteArray::number(i + 1) + "\"=\"" + cs.before[i].toUtf8() + "\"\n";
        writeCorvalisKey(lines);
        clsAppOptions o(clsAppOptions::Mode::ReadOnly);
        o.AddMRU(cs.added);
        EXPECT_EQ(QStringList({o.MRU1(), o.MRU2(), o.MRU3(), o.MRU4()}), cs.after);
    }
    clsAppOptions o(clsAppOptions::Mode::ReadOnly);
    // Valid indexes are 0 to 3. Outside them the result is null, while an empty slot such as index
    // 3 gives an empty text that is not null, so callers can tell the two apart.
    EXPECT_TRUE(o.GetMRU(4).isNull());
    EXPECT_TRUE(o.GetMRU(-1).isNull());
    EXPECT_FALSE(o.GetMRU(3).isNull());
}

// Loading and storing again must give the same bytes. The size 8.25 is a good probe, as it goes
// through hundredths (825) in both directions and must not drift.
TEST_F(AppOptions, TwoRunsThatChangeNothingLeaveTheFileAlone)
{
    {
        clsAppOptions o;
        o.setDelimitor(QStringLiteral(";"));
        o.Font()->setSize(8.25);
        // Only held for the life of the object; the last check looks for this path in the stored
        // text.
        o.setCurrentSearchDirectory(QStringLiteral("/tmp"));
    }
    const QByteArray first = storeText();
    {
        // Made and destroyed at once: it loads the store and writes it back with nothing changed.
        // The next block does the same again.
        clsAppOptions o;
    }
    {
        clsAppOptions o;
    }
    EXPECT_EQ(storeText(), first);
    EXPECT_FALSE(first.contains("/tmp")); // the search folder is never stored
}

TEST_F(AppOptions, ReadOnlyNeverWritesAndSaveRunsOnce)
{
    {
        clsAppOptions o(clsAppOptions::Mode::ReadOnly);
        o.setDelimitor(QStringLiteral("X"));
        // In ReadOnly mode Save does nothing and does not throw, and neither Save nor the
        // destructor creates the file.
        o.Save();
    }
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    {
        clsAppOptions o;
        o.setDelimitor(QStringLiteral("saved"));
        o.Save();
        // Set after Save, so it is lost: once Save has run, the destructor does not write again.
        o.setDelimitor(QStringLiteral("not saved"));
    }
    EXPECT_EQ(storedLine("Delimitor"), u"\"Delimitor\"=\"saved\"");
}

TEST_F(AppOptions, SaveIntoAnUnwritableFolderFailsWith1001AndTheEndStillComes)
{
    // A plain file used as the configuration folder. No folder can be created below it, so
    // creating the store has to fail whatever rights the user has.
    QFile blocker(mHome.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Has to come before the options objects are made, so that they work with the blocked path.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName()));
    {
        clsAppOptions o;
        try {
            // Save reports the failure by throwing, unlike the destructor, which must not throw.
            // Leaving this block also runs the destructor after a failed Save.
            o.Save();
            ADD_FAILURE() << "saved";
        } catch (const AppError &e) {
            EXPECT_EQ(e.number(), 1001);
            EXPECT_EQ(e.description(), u"Unable to create the registry key");
        }
    }
    clsAppOptions unsaved; // its destructor reports on stderr and does not throw
}

// The setters return whether the value is acceptable, not whether it changed. The signal comes
// only on a real change, so of the seven calls three count: the first "Serif", the italic and the
// size.
TEST_F(AppOptions, FontIsSharedAndReportsChanges)
{
    clsAppOptions o(clsAppOptions::Mode::ReadOnly);
    const auto font = o.Font();
    // Each call gives the same font object, so a change made through one pointer is seen through
    // the others.
    EXPECT_EQ(font, o.Font());
    int changes = 0;
    QObject::connect(font.get(), &ScriptFont::changed, [&] { ++changes; });
    EXPECT_TRUE(font->setName(QStringLiteral("Serif")));
    EXPECT_TRUE(font->setName(QStringLiteral("Serif"))); // same value: no signal
    EXPECT_TRUE(font->setItalic(true));
    EXPECT_FALSE(font->setName(QStringLiteral("  ")));
    EXPECT_FALSE(font->setSize(0));
    // Refused as out of range; 238 and 161 are accepted in the tests above.
    EXPECT_FALSE(font->setCharset(256));
    // Sizes in memory are rounded to four decimals, so 9.123456 becomes 9.1235. Rounding to
    // hundredths happens only for the store.
    EXPECT_TRUE(font->setSize(9.123456));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(font->Name(), u"Serif");
    EXPECT_DOUBLE_EQ(font->Size(), 9.1235);
}

TEST(ScriptFontDefaults, TheWindowSetsTheDefaultAttributes)
{
    // The defaults are shared by the whole process and other tests compare against them, so they
    // are put back at the end. The checks in between are EXPECT, which lets the test go on to that
    // line after a failed one.
    const FontAttributes saved = ScriptFont::defaultAttributes();
    ScriptFont::setDefaultAttributes(
        {QStringLiteral("Noto Mono"), 11.5, false, false, false, false, 0});
    // Must be made after the new defaults are set, as a new font takes its attributes from them.
    ScriptFont font;
    EXPECT_EQ(font.Name(), u"Noto Mono");
    EXPECT_DOUBLE_EQ(font.Size(), 11.5);
    ScriptFont::setDefaultAttributes(saved);
}

// ReadRunnerDefaults gives the same fallback as the options, "GO" without postfix, when there is
// no store. It must neither create the store nor alter an existing one, hence the comparison of
// the whole text before and after.
TEST_F(AppOptions, RunnerDefaultsComeFromTheSettingsWithoutWritingThem)
{
    EXPECT_EQ(ReadRunnerDefaults().Delimitor, u"GO");
    EXPECT_FALSE(ReadRunnerDefaults().DelimitorPostfix);
    EXPECT_FALSE(QFileInfo::exists(storePath()));

    writeCorvalisKey("\"Delimitor\"=\";;\"\n\"DelimitorPostfix\"=dword:ffffffff");
    const QByteArray before = storeText();
    const RunnerDefaults d = ReadRunnerDefaults();
    EXPECT_EQ(d.Delimitor, u";;");
    EXPECT_TRUE(d.DelimitorPostfix);
    EXPECT_EQ(storeText(), before);
}

TEST_F(AppOptions, SchemaPanelAndCompletionSettingsLiveInAKeyOfTheirOwn)
{
    QFile::remove(storePath());
    {
        // With no store, completion is on, the panel is hidden and its width is 0.
        clsAppOptions fresh(clsAppOptions::Mode::ReadOnly);
        EXPECT_TRUE(fresh.CompleteWhileTyping());
        EXPECT_FALSE(fresh.SchemaPanelVisible());
        EXPECT_EQ(fresh.SchemaPanelWidth(), 0);
    }
    {
        clsAppOptions o;
        o.setCompleteWhileTyping(false);
        o.setSchemaPanelVisible(true);
        o.setSchemaPanelWidth(321);
        o.Save();
    }
    // One search over the header and its three lines also checks their order and that nothing
    // stands between them. The width 321 is 141 in hex.
    EXPECT_TRUE(storeText().contains("[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis\\Schema]\n"
                                     "\"CompleteWhileTyping\"=dword:00000000\n"
                                     "\"PanelVisible\"=dword:ffffffff\n"
                                     "\"PanelWidth\"=dword:00000141"))
        << storeText().toStdString();
    // storedLine searches the Corvalis key alone, so an empty result shows that the width was not
    // written there as well.
    EXPECT_TRUE(storedLine(QStringLiteral("PanelWidth")).isEmpty());
    clsAppOptions again(clsAppOptions::Mode::ReadOnly);
    EXPECT_FALSE(again.CompleteWhileTyping());
    EXPECT_TRUE(again.SchemaPanelVisible());
    EXPECT_EQ(again.SchemaPanelWidth(), 321);
}
