/*
 * Tests the settings store from outside: values are read and written through GetRegValue,
 * SetRegValue, SetRegValues and CreateRegKey, and the file below the temp config folder is
 * prepared or inspected as text. The first tests cover the value kinds and key names, the later
 * ones damaged files, unwritable folders, programs writing at the same time, leftover locks and
 * things that are not regular files. Where a second program is needed, a writer helper is started
 * as a process. Warnings are gathered in the shared gWarnings by a message handler, which a test
 * installs around its calls and removes again.
 */
#include "SettingsHome.h"

#include "common/AppError.h"
#include "settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace cvls;

namespace cvls {
// Has to be in the namespace of RegValue, because GoogleTest finds it through the argument's type.
// Kinds without a case of their own are printed as a number.
void PrintTo(const RegValue &v, std::ostream *os)
{
    switch (v.type()) {
    case RegValue::Empty:
        *os << "<empty>";
        break;
    case RegValue::Text:
        *os << "text \"" << v.toText().toStdString() << "\"";
        break;
    case RegValue::Bytes:
        *os << "bytes " << v.toBytes().toHex().toStdString();
        break;
    default:
        *os << "number " << v.toInt();
    }
}
} // namespace cvls

namespace {

// One line of the file and what reading "V" from it gives; {} as a default or expected value is
// the empty RegValue.
struct ReadCase
{
    const char *what;
    QByteArray line; // stored under the Corvalis key
    RegValue defaultValue;
    RegValue expected;
};

} // namespace

class RegRead : public SettingsHome
{
};

TEST_F(RegRead, StoredKindsReadAsTheirValues)
{
    // 2999 characters and the terminator make the 3000 bytes of the case's name.
    const QByteArray longText(2999, 'x');
    // Two outcomes are easy to mix up. A text or binary value without bytes is present and reads
    // as empty, even though the default is "GO"; a kind that is not supported, or a dword of the
    // wrong size, reads as the default. Multi text loses its closing NULs and keeps the inner
    // ones: 61,00,62,00,00 gives a, NUL, b.
    const ReadCase cases[] = {
        {"text", R"("V"="GO")", {}, RegValue(QStringLiteral("GO"))},
        {"escaped text", R"("V"="a\"b\\c")", {}, RegValue(QStringLiteral("a\"b\\c"))},
        {"text of only its terminator", R"("V"="")", RegValue("GO"), RegValue(QString())},
        {"text of no bytes", "\"V\"=hex(1):", RegValue("GO"), RegValue()},
        {"binary of no bytes", "\"V\"=hex:", RegValue("GO"), RegValue()},
        {"3000-byte text", "\"V\"=\"" + longText + "\"", {},
            RegValue(QString::fromLatin1(longText))},
        {"dword all bits", "\"V\"=dword:ffffffff", {}, RegValue(int32_t(-1))},
        {"dword", "\"V\"=dword:0000002e", {}, RegValue(int32_t(46))},
        {"binary", "\"V\"=hex:00,ff,10", {}, RegValue(QByteArray("\x00\xff\x10", 3))},
        {"binary over lines", "\"V\"=hex:01,02,\\\n  03,04", {},
            RegValue(QByteArray("\x01\x02\x03\x04", 4))},
        {"expand text, not expanded", "\"V\"=hex(2):25,48,4f,4d,45,25,00", {},
            RegValue(QStringLiteral("%HOME%"))},
        {"multi text", "\"V\"=hex(7):61,00,62,00,00", {},
            RegValue(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        {"multi text shorter than its terminator", "\"V\"=hex(7):00", {}, RegValue(QString())},
        {"text written as hex with a line break", "\"V\"=hex(1):61,0d,0a,62,00", {},
            RegValue(QStringLiteral("a\r\nb"))},
        {"big-endian dword", "\"V\"=hex(5):00,00,00,01", RegValue("D"), RegValue("D")},
        {"link", "\"V\"=hex(6):41,00", RegValue("D"), RegValue("D")},
        {"kind 8", "\"V\"=hex(8):01", RegValue("D"), RegValue("D")},
        {"qword", "\"V\"=hex(b):01,00,00,00,00,00,00,00", RegValue("D"), RegValue("D")},
        {"dword of the wrong size", "\"V\"=hex(4):01,02", RegValue("D"), RegValue("D")},
        {"name in other case", R"("v"="lower")", {}, RegValue(QStringLiteral("lower"))},
        {"missing value with default", R"("Other"="x")", RegValue("GO"), RegValue("GO")},
        {"missing value", R"("Other"="x")", {}, RegValue()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole file is replaced for each case, so a read must notice the new content and not
        // answer from an earlier one.
        writeCorvalisKey(c.line);
        EXPECT_EQ(
            GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), c.defaultValue), c.expected);
    }
}

TEST_F(RegRead, MissingKeyOrFileGivesTheDefault)
{
    // No file exists for the first two reads; the third finds a file that lacks the key asked for.
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Delimitor"), RegValue("GO")),
        RegValue("GO"));
    EXPECT_TRUE(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Delimitor")).isEmpty());
    writeCorvalisKey(R"("Delimitor"="x")");
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Other"),
                  QStringLiteral("Delimitor"), RegValue("GO")),
        RegValue("GO"));
}

TEST_F(RegRead, HandWrittenFileWithCommentsAndCrLf)
{
    // Covers what an editor may leave behind: a byte order mark, CR LF line ends, a comment,
    // blanks around the '=' and a dword with fewer than eight digits. The line that starts with @
    // holds the key's unnamed value, which is read with an empty name.
    writeStore("\xEF\xBB\xBFREGEDIT4\r\n\r\n; a comment\r\n"
               "[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]\r\n"
               "@=\"default\"\r\n\"A\" = dword:7\r\n");
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QString()), RegValue("default"));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("A")), RegValue(int32_t(7)));
}

class RegWriteTest : public SettingsHome
{
};

TEST_F(RegWriteTest, WrittenFormsAreStoredWithTheirKindAndReadBack)
{
    // U+1D11E takes two UTF-16 units and four UTF-8 bytes, so it shows whether the conversion
    // keeps such pairs together.
    const QString tricky = QStringLiteral("Grüße ✓ \U0001D11E \"quoted\" back\\slash\ttab");
    const QString withBreaks = QStringLiteral("line1\r\nline2\nend");
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    struct Case
    {
        const char *what;
        RegValue written;
        // As a pattern it needs its own escaping on top of the file's: four backslashes match the
        // two that the file holds for one in the text.
        QByteArray storedLine; // a regular expression over the file text
        RegValue readBack;
    } cases[] = {
        {"true", RegValue(true), R"("V"=dword:ffffffff)", RegValue(int32_t(-1))},
        {"false", RegValue(false), R"("V"=dword:00000000)", RegValue(int32_t(0))},
        {"16-bit keeps its sign", RegValue(int16_t(-5)), R"("V"=dword:fffffffb)",
            RegValue(int32_t(-5))},
        {"32-bit", RegValue(int32_t(1234)), R"("V"=dword:000004d2)", RegValue(int32_t(1234))},
        {"text", RegValue("GO"), R"("V"="GO")", RegValue("GO")},
        {"empty text", RegValue(QString()), R"("V"="")", RegValue(QString())},
        {"quotes, backslashes, non-ASCII", RegValue(tricky),
            R"("V"="Grüße ✓ 𝄞 \\"quoted\\" back\\\\slash	tab")", RegValue(tricky)},
        {"line breaks", RegValue(withBreaks), R"("V"=hex\(1\):6c,69,6e,65,31,0d,0a,)",
            RegValue(withBreaks)},
        {"NUL inside", RegValue(withNul), R"("V"=hex\(1\):61,00,62,00\n)", RegValue(withNul)},
        {"bytes", RegValue(QByteArray("\x00\xff", 2)), R"("V"=hex:00,ff\n)",
            RegValue(QByteArray("\x00\xff", 2))},
        {"no bytes", RegValue(QByteArray()), R"("V"=hex:\n)", RegValue()},
    };
    // The same value is overwritten each time, so its kind changes along with its content. The
    // kind read back can differ from the one written: true is stored as ffffffff and comes back as
    // the number -1, and an array without bytes comes back as empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), c.written));
        EXPECT_TRUE(QString::fromUtf8(storeText())
                        .contains(QRegularExpression(QString::fromUtf8(c.storedLine))))
            << storeText().toStdString();
        EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V")), c.readBack);
    }
    // After all these writes there is still one header, with the section right below it.
    EXPECT_TRUE(storeText().startsWith(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]\n"));
}

TEST_F(RegWriteTest, LongValuesWrapAndReadBackWhole)
{
    QString longText;
    for (int i = 0; i < 1500; ++i)
        longText += QChar(u'a' + i % 26);
    longText += QStringLiteral("\n"); // forces the hex form
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Long"), longText));
    // The text is 1502 bytes long with its line break and terminator. At three characters per byte
    // it would fill a line of about 4500 characters if it were not wrapped.
    for (const QByteArray &line : storeText().split('\n'))
        EXPECT_LE(line.size(), 90);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Long")).toText(), longText);
}

TEST_F(RegWriteTest, UnsupportedFormsFailAndChangeNothing)
{
    // The known value makes a partial or mistaken write visible afterwards.
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), RegValue(int32_t(7))));
    const QByteArray before = storeText();
    // Neither a floating-point number nor an empty value has a stored form; the refusal must not
    // be taken as a request to delete the value.
    for (const RegValue &bad : {RegValue(0.5), RegValue()}) {
        try {
            SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), bad);
            ADD_FAILURE() << "no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.number(), 1001);
            EXPECT_EQ(e.description(), QStringLiteral("Unsupported value type"));
            EXPECT_TRUE(e.source().isEmpty());
        }
    }
    EXPECT_EQ(storeText(), before);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V")), RegValue(int32_t(7)));
}

TEST_F(RegWriteTest, BatchStopsAtAnUnsupportedFormKeepingEarlierWrites)
{
    // The unsupported form is in the middle, which shows both sides of the rule: A is stored
    // although the batch fails, and C is not tried after B. A batch is therefore not all or
    // nothing.
    const QList<RegWrite> writes {{kKey, QStringLiteral("A"), RegValue(int32_t(1))},
        {kKey, QStringLiteral("B"), RegValue(2.5)},
        {kKey, QStringLiteral("C"), RegValue(int32_t(3))}};
    EXPECT_THROW(SetRegValues(HKEY_CURRENT_USER, writes), AppError);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("A")), RegValue(int32_t(1)));
    EXPECT_TRUE(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("B")).isEmpty());
    EXPECT_TRUE(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("C")).isEmpty());
}

TEST_F(RegWriteTest, KeysAreCreatedWithTheirParents)
{
    // The result tells whether the key was there before: false for the call that creates it, true
    // for the next one.
    EXPECT_FALSE(CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("Software\\A\\B\\C")));
    EXPECT_TRUE(CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("Software\\A\\B\\C")));
    EXPECT_TRUE(CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("software\\a")));
    // Leading, doubled and trailing backslashes are ignored, so this names the same parent as
    // Software\A\B.
    EXPECT_TRUE(CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("\\Software\\A\\\\B\\")));
    // An existing parent does not make a new child count as existing.
    EXPECT_FALSE(CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("Software\\A\\D")));

    EXPECT_TRUE(SetRegValue(HKEY_CURRENT_USER, QStringLiteral("Software\\X\\Y\\Z\\W"),
        QStringLiteral("deep"), RegValue("yes")));
    // Writing a value four levels down has created the keys above it too.
    EXPECT_TRUE(CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("Software\\X\\Y")));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, QStringLiteral("Software\\X\\Y\\Z\\W"),
                  QStringLiteral("DEEP")),
        RegValue("yes"));
    // Keys keep their own values apart; other keys of the file survive a write.
    EXPECT_TRUE(SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("deep"), RegValue("no")));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, QStringLiteral("Software\\X\\Y\\Z\\W"),
                  QStringLiteral("deep")),
        RegValue("yes"));
    EXPECT_TRUE(storeText().contains("[HKEY_CURRENT_USER\\Software\\A\\B\\C]\n"));
}

TEST_F(RegWriteTest, UnwritableFolderIsUnableToCreateTheKey)
{
    // A regular file where the settings folder should be: nothing can be
    // created below it, even as root.
    QFile blocker(mHome.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // TearDown puts the old variable back, so the change ends with this test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName() + QStringLiteral("/cfg")));

    // Writing a value and creating a key have to fail with the same error, so both go through one
    // check.
    auto expectCannotCreate = [](auto &&call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const AppError &e) {
            EXPECT_EQ(e.number(), 1001);
            EXPECT_EQ(e.description(), QStringLiteral("Unable to create the registry key"));
        }
    };
    expectCannotCreate(
        [] { SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), RegValue("x")); });
    expectCannotCreate([] { CreateRegKey(HKEY_CURRENT_USER, kKey); });
    // Reading does not throw in the same situation: it gives the default, as for a missing file.
    EXPECT_EQ(
        GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), RegValue("d")), RegValue("d"));
}

namespace {
// A Qt message handler is a plain function and cannot capture anything, so the texts are gathered
// in a global. It keeps its content from test to test, and each test that looks at it clears it
// first.
QStringList gWarnings;
// Messages of other types are dropped while this handler is installed.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg)
        gWarnings << msg;
}
} // namespace

TEST_F(RegWriteTest, CorruptFileReadsDefaultsWarnsOnceAndIsKeptAside)
{
    // Both value lines are broken: a text without its closing quote and a dword that is not
    // hexadecimal.
    const QByteArray bad = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]\n"
                           "\"Delimitor\"=\"unterminated\n\"MRU1\"=dword:zz\n";
    writeStore(bad);
    gWarnings.clear();
    // Results are only stored while the handler is installed and are checked after it has been
    // removed; an ASSERT that leaves the test early can then not leave the handler in place.
    const auto previous = qInstallMessageHandler(collectWarnings);
    const RegValue first
        = GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Delimitor"), RegValue("GO"));
    const RegValue second = GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("MRU1"));
    // Counted before the write, which may add a warning of its own. Two reads of the same broken
    // file give one warning.
    const int warningsAfterReads = int(gWarnings.size());
    const bool written = SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), RegValue("new"));
    qInstallMessageHandler(previous);

    EXPECT_EQ(first, RegValue("GO"));
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(warningsAfterReads, 1);
    ASSERT_FALSE(gWarnings.isEmpty());
    EXPECT_TRUE(gWarnings.first().contains(QStringLiteral("settings.reg")));
    EXPECT_TRUE(written);

    // The old file is kept next to the new one, and the pattern leaves open how its name ends.
    const QStringList aside = QDir(QFileInfo(storePath()).absolutePath())
                                  .entryList({QStringLiteral("settings.reg.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(storePath()).absolutePath() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V")), RegValue("new"));
    // The new file starts empty: nothing is rescued from the broken one, not even the value whose
    // line could be partly read.
    EXPECT_TRUE(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Delimitor")).isEmpty());
}

TEST_F(RegWriteTest, FilesThatDoNotParse)
{
    const QByteArray cases[] = {
        "Windows Registry Editor Version 5.00\n",
        "REGEDIT4\n\"V\"=\"outside a key\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"V\"=hex:1,2\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"V\"=hex:01,02,\\\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"V\"=dword:123456789\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"V\"=\"a\\nb\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"V\"=-\n",
        "REGEDIT4\n[-HKEY_CURRENT_USER\\K]\n",
    };
    // The handler only keeps the expected warnings out of the test output; they are not checked
    // here.
    const auto previous = qInstallMessageHandler(collectWarnings);
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.toStdString());
        writeStore(text);
        EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, QStringLiteral("K"), QStringLiteral("V"),
                      RegValue("default")),
            RegValue("default"));
    }
    qInstallMessageHandler(previous);
}

// Two programs write at once: each is a copy of the writer helper storing its
// own values one by one.
TEST_F(RegWriteTest, TwoProgramsWritingAtOnceLoseNothing)
{
    constexpr int kCount = 150;
    QProcess a, b;
    // Both processes are started before either is waited for, so that their writes can overlap.
    for (auto [proc, prefix] : {std::pair {&a, "A"}, std::pair {&b, "B"}}) {
        proc->setProcessChannelMode(QProcess::MergedChannels);
        proc->start(QStringLiteral(CVLS_REG_WRITER_PATH),
            {QStringLiteral("write"), configDir(), QString::fromLatin1(prefix),
                QString::number(kCount)});
    }
    for (QProcess *proc : {&a, &b}) {
        ASSERT_TRUE(proc->waitForFinished(120000));
        EXPECT_EQ(proc->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAll().toStdString();
    }
    // All lookups go to one snapshot. Every value equals its index, so A7 must hold 7, and a lost
    // or mixed-up write lowers the count below 300.
    const auto parsed = RegSnapshot();
    int found = 0;
    for (const char *prefix : {"A", "B"})
        for (int i = 0; i < kCount; ++i)
            if (parsed.value(
                    HKEY_CURRENT_USER, kKey, QString::fromLatin1(prefix) + QString::number(i))
                == RegValue(int32_t(i)))
                ++found;
    EXPECT_EQ(found, 2 * kCount);
    EXPECT_FALSE(QFileInfo::exists(storePath() + QStringLiteral(".lock")));
}

// A program that died while writing leaves its lock file behind; the next
// write takes the lock over instead of waiting for it or giving up.
TEST_F(RegWriteTest, LockLeftByADeadProgramDoesNotBlock)
{
    // A value from before the takeover shows that the existing content is kept and not only that a
    // new write succeeds.
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Before"), RegValue("x")));
    QProcess dead;
    dead.start(QStringLiteral(CVLS_REG_WRITER_PATH), {QStringLiteral("die-holding-lock"), configDir()});
    ASSERT_TRUE(dead.waitForFinished(60000));
    ASSERT_EQ(dead.exitCode(), 0);
    // Without the leftover lock file the rest of the test would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(storePath() + QStringLiteral(".lock")));

    // A lock still taken would make the write give up (false) after its wait.
    EXPECT_TRUE(SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("After"), RegValue("y")));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Before")), RegValue("x"));
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("After")), RegValue("y"));
    EXPECT_FALSE(QFileInfo::exists(storePath() + QStringLiteral(".lock")));
}

TEST_F(RegRead, RootKeyNameInAnyLetterCase)
{
    for (const char *root : {"hkey_current_user", "Hkey_Current_User", "HKEY_current_USER"}) {
        SCOPED_TRACE(root);
        writeStore(QByteArray("REGEDIT4\n\n[") + root
            + "\\software\\pellandine\\corvalis]\n\"Delimitor\"=\"GO2\"\n");
        // Cleared in each round, since the check below demands that this spelling causes no
        // warning at all.
        gWarnings.clear();
        const auto previous = qInstallMessageHandler(collectWarnings);
        const RegValue read = GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Delimitor"));
        const bool written
            = SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Other"), RegValue("x"));
        qInstallMessageHandler(previous);

        EXPECT_EQ(read, RegValue("GO2"));
        EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(u'\n').toStdString();
        EXPECT_TRUE(written);
        // The write went into the same section, and nothing was set aside.
        EXPECT_EQ(storeText().count('['), 1) << storeText().toStdString();
        EXPECT_EQ(
            GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Delimitor")), RegValue("GO2"));
        EXPECT_TRUE(QDir(QFileInfo(storePath()).absolutePath())
                        .entryList({QStringLiteral("settings.reg.corrupt-*")})
                        .isEmpty());
    }
}

// A write that cannot be completed (here: no file may grow past 400 bytes,
// as on a full disk) is reported and leaves the old file whole. A corrupt
// old file, set aside before the fresh write, is put back.
TEST_F(RegWriteTest, WriteThatCannotCompleteIsReportedAndLosesNothing)
{
    // The first text does not parse, so a write has to set the file aside; the second one parses
    // and would simply be replaced.
    const QByteArray olds[] = {
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"V\"=dword:zz\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"V\"=dword:00000001\n",
    };
    for (const QByteArray &old : olds) {
        SCOPED_TRACE(old.toStdString());
        writeStore(old);
        QProcess writer;
        // The size limit is set in a separate process, so it does not affect files that the test
        // itself writes.
        writer.start(QStringLiteral(CVLS_REG_WRITER_PATH),
            {QStringLiteral("write-beyond-file-size"), configDir(), QStringLiteral("400")});
        ASSERT_TRUE(writer.waitForFinished(60000));
        // Kept in a variable because reading empties the process's buffer and the text is needed
        // more than once.
        const QString errors = QString::fromLocal8Bit(writer.readAllStandardError());
        EXPECT_EQ(writer.exitCode(), 4) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("could not be saved"))) << errors.toStdString();
        // The same bytes under the same name, together with no set-aside copy, mean that the
        // failed write left no trace.
        EXPECT_EQ(storeText(), old);
        EXPECT_TRUE(QDir(QFileInfo(storePath()).absolutePath())
                        .entryList({QStringLiteral("settings.reg.corrupt-*")})
                        .isEmpty());
    }
}

namespace {

// Things that can stand where the settings file should be. A FIFO can block its reader, and the
// two devices deliver data without end.
enum class OddKind { Fifo, Folder, LinkToDevZero, LinkToDevUrandom, Oversized };

struct OddFileCase
{
    OddKind kind;
    // Also becomes the end of the test's name, so it may contain only letters, digits and
    // underscores.
    const char *name;
    const char *reason; // what the warning says
};

void PrintTo(const OddFileCase &c, std::ostream *os)
{
    *os << c.name;
}

// Kind, link target and content: what must not change.
QByteArray fingerprint(const QString &path)
{
    struct stat st = {};
    // lstat looks at a link itself; stat would follow it and describe the device behind it.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "missing";
    // Only the type bits are kept, in octal: a FIFO gives 10000 and a folder 40000. Permissions
    // and times are not part of the comparison.
    QByteArray out = QByteArray::number(uint(st.st_mode & S_IFMT), 8);
    if (S_ISLNK(st.st_mode))
        out += " -> " + QFile::encodeName(QFileInfo(path).symLinkTarget());
    // Content is read for regular files only: opening a FIFO here could block, and a link is
    // already described by its target.
    if (S_ISREG(st.st_mode)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out += ' ' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
    }
    return out;
}

} // namespace

// Runs each TEST_P once per OddFileCase, with the temp settings folder set up anew each time.
class OddSettingsFile : public SettingsHome, public ::testing::WithParamInterface<OddFileCase>
{
protected:
    // Puts the current parameter's kind of thing at the given path. It returns void because the
    // ASSERT macros need that.
    void make(const QString &path) const
    {
        // Neither mkfifo nor link creates missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        switch (GetParam().kind) {
        case OddKind::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case OddKind::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case OddKind::LinkToDevZero:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case OddKind::LinkToDevUrandom:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), path));
            break;
        case OddKind::Oversized: {
            // Well-formed, so only its size keeps it from being read.
            QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]"
                              "\n\"V\"=\"stored\"\n";
            // Each comment line is 100 bytes long: the semicolon, 98 letters and the line break.
            const QByteArray comment = ';' + QByteArray(98, 'c') + '\n';
            // The loop goes on at exactly 16 MB, so the file ends up larger than the limit by at
            // most one comment line.
            while (text.size() <= 16 * 1024 * 1024)
                text += comment;
            writeStore(text);
            break;
        }
        }
    }
};

TEST_P(OddSettingsFile, IsReportedReadAsDefaultsAndLeftAlone)
{
    const QString path = storePath();
    make(path);
    // Taken before the first access, so that both the read and the write are covered by the
    // comparison.
    const QByteArray before = fingerprint(path);

    gWarnings.clear();
    const auto previous = qInstallMessageHandler(collectWarnings);
    // The read runs in its own thread, so one that blocks becomes a failure after 30 seconds and
    // does not hang the whole run.
    auto reading = std::async(std::launch::async, [] {
        return GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), RegValue("default"));
    });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "reading the settings does not return";
        // A FIFO reader waits for a writer: be that writer, so the read ends.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        // The thread may still issue warnings, so the handler stays installed until it has ended.
        // The future would also wait for it on leaving the function.
        reading.wait();
        qInstallMessageHandler(previous);
        return;
    }
    const RegValue read = reading.get();
    // The write is refused with false, not with an exception, and it must not set the thing aside
    // as it does with a corrupt file.
    const bool written = SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), RegValue("new"));
    qInstallMessageHandler(previous);

    EXPECT_EQ(read, RegValue("default"));
    EXPECT_FALSE(written);
    // The value "new" must not have gone through a link or replaced what was there.
    EXPECT_EQ(fingerprint(path), before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("settings.reg.corrupt-*")})
                    .isEmpty());
    // first() needs at least one entry, hence the ASSERT.
    ASSERT_FALSE(gWarnings.isEmpty());
    EXPECT_TRUE(gWarnings.first().contains(QStringLiteral("settings.reg")));
    // The warning has to name the actual reason, such as "FIFO" or "larger than 16 MB", and not
    // merely say that reading failed.
    EXPECT_TRUE(gWarnings.first().contains(QString::fromUtf8(GetParam().reason)))
        << gWarnings.first().toStdString();
}

// The last argument names the tests after their case, so a failure is listed as Fifo or Oversized
// and not under an index.
INSTANTIATE_TEST_SUITE_P(Kinds, OddSettingsFile,
    ::testing::Values(OddFileCase {OddKind::Fifo, "Fifo", "FIFO"},
        OddFileCase {OddKind::Folder, "Folder", "folder"},
        OddFileCase {OddKind::LinkToDevZero, "LinkToDevZero", "device"},
        OddFileCase {OddKind::LinkToDevUrandom, "LinkToDevUrandom", "device"},
        OddFileCase {OddKind::Oversized, "Oversized", "larger than 16 MB"}),
    [](const auto &info) { return std::string(info.param.name); });
