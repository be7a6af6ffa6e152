/*
 * Checks loading, encoding and saving of script files on real files in temporary folders. The
 * parameterized suite writes stored bytes, loads them, saves the loaded text back with the
 * encoding and mark that loading reported, and compares the bytes on disk. The error fixture
 * starts from a small existing file and provokes failures, expecting an AppError that names the
 * path and, after a failed save, the old contents untouched. Cases that depend on file permissions
 * are skipped for root, and the short write runs in a child process because its size limit applies
 * to a whole process.
 */
#include "common/AppError.h"
#include "documents/ScriptFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cvls;

namespace {

QByteArray bytesOf(const char *s, size_t n)
{
    return QByteArray(s, qsizetype(n));
}
// Takes the length from the array, less the closing NUL, so NUL bytes inside the literal survive:
// "a\0b\r\n\0" gives 6 bytes. It works on string literals only; a pointer would yield the size of
// the pointer.
#define BYTES(s) bytesOf(s, sizeof(s) - 1)

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A marker instead of an empty result, so that a file that cannot be read is not mistaken for
    // one that was correctly saved empty.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// The file is closed on return, so the bytes are on disk before the caller loads them. A failed
// ASSERT leaves only this function; the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct CodecCase
{
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    QByteArray stored;
    QString text;
    ScriptEncoding encoding;
    bool bom;
    QByteArray saved; // what saving the loaded text back writes
};

// googletest finds this overload by the argument's type and prints the name in its messages
// instead of a dump of the object's bytes.
void PrintTo(const CodecCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScriptFileCodec : public ::testing::TestWithParam<CodecCase>
{
protected:
    // A new fixture, and so a new folder, is made for each case; the listing at the end of the
    // test can therefore expect a single file.
    QTemporaryDir mDir;
};

TEST_P(ScriptFileCodec, LoadsAndSavesBack)
{
    const auto &c = GetParam();
    ASSERT_TRUE(mDir.isValid());
    const QString path = mDir.filePath(QStringLiteral("script.sql"));
    writeFile(path, c.stored);

    const ScriptFileText loaded = LoadScriptFile(path);
    EXPECT_EQ(loaded.text, c.text);
    EXPECT_EQ(loaded.encoding, c.encoding);
    EXPECT_EQ(loaded.bom, c.bom);

    const ScriptSaveResult result = SaveScriptFile(path, loaded.text, loaded.encoding, loaded.bom);
    EXPECT_EQ(result.encoding, c.encoding);
    EXPECT_FALSE(result.switchedToUtf8);
    // The loaded text keeps its line breaks as stored; it is saving that turns them into CR LF.
    // The saved bytes therefore differ from the stored ones in cases such as "a\nb\n", written
    // back as "a\r\nb\r\n".
    EXPECT_EQ(readFile(path), c.saved);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("script.sql")});
}

QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += char(i);
    return b;
}

QString allBytesAs1252()
{
    // The 32 characters for bytes 0x80 to 0x9F, in order; outside that range the byte value is the
    // code point. 0x80 becomes U+20AC from index 0, while 0xE9 stays U+00E9. The bytes 81, 8D, 8F,
    // 90 and 9D have no character of their own and map to the control code of the same value, so
    // they can be saved back.
    static const char16_t high[] = u"\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6"
                                   u"\u2030\u0160\u2039\u0152\u008d\u017d\u008f\u0090\u2018"
                                   u"\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161"
                                   u"\u203a\u0153\u009d\u017e\u0178";
    QString s;
    for (int i = 0; i < 256; ++i)
        s += (i >= 0x80 && i < 0xA0) ? QChar(high[i - 0x80]) : QChar(i);
    return s;
}

// All 256 bytes, line breaks included, saved back: the lone LF (0x0A) and
// lone CR (0x0D) become CR LF.
QByteArray allBytesSaved()
{
    QByteArray b = allBytes();
    // The line feed must be replaced first and the carriage return found by its neighbours
    // afterwards. Replacing a bare 0x0D would also hit the one just inserted and give 0D 0A 0A.
    // The result has 258 bytes.
    b.replace(QByteArray("\x0a"), QByteArray("\x0d\x0a"));
    b.replace(QByteArray("\x0b\x0c\x0d\x0e"), QByteArray("\x0b\x0c\x0d\x0a\x0e"));
    return b;
}

const QString kNul = QString(QChar(u'\0'));

// A single sequence that is not valid UTF-8 puts the whole file in Windows-1252, even a mark at
// its start: EF BB BF FF loads as four characters with bom false. With valid UTF-8 only the first
// mark is taken off, and a second one stays in the text. In MixedBreaks the run after "a" reads as
// CR LF, LF, CR, CR LF, hence four breaks when saved, and the LF CR at the end counts as two.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFileCodec,
    ::testing::Values(
        CodecCase{"Utf8CrLf", BYTES("SELECT 'caf\xc3\xa9'\r\nGO\r\n"),
                  QStringLiteral("SELECT 'caf\u00e9'\r\nGO\r\n"), ScriptEncoding::Utf8, false,
                  BYTES("SELECT 'caf\xc3\xa9'\r\nGO\r\n")},
        CodecCase{"Utf8FourByte", BYTES("-- \xf0\x9f\x98\x80\r\n"),
                  QStringLiteral("-- \U0001F600\r\n"), ScriptEncoding::Utf8, false,
                  BYTES("-- \xf0\x9f\x98\x80\r\n")},
        CodecCase{"ByteOrderMark", BYTES("\xef\xbb\xbf" "a\r\nb"), QStringLiteral("a\r\nb"),
                  ScriptEncoding::Utf8, true, BYTES("\xef\xbb\xbf" "a\r\nb")},
        CodecCase{"SecondMarkIsText", BYTES("\xef\xbb\xbf\xef\xbb\xbfx"),
                  QStringLiteral("\ufeffx"), ScriptEncoding::Utf8, true,
                  BYTES("\xef\xbb\xbf\xef\xbb\xbfx")},
        CodecCase{"Windows1252", BYTES("caf\xe9 \x80 \x9f\r\n"),
                  QStringLiteral("caf\u00e9 \u20ac \u0178\r\n"), ScriptEncoding::Windows1252,
                  false, BYTES("caf\xe9 \x80 \x9f\r\n")},
        CodecCase{"UndefinedBytes", BYTES("\x81\x8d\x8f\x90\x9d"),
                  QStringLiteral("\u0081\u008d\u008f\u0090\u009d"), ScriptEncoding::Windows1252,
                  false, BYTES("\x81\x8d\x8f\x90\x9d")},
        CodecCase{"CutOffSequence", BYTES("abc\xc3"), QStringLiteral("abc\u00c3"),
                  ScriptEncoding::Windows1252, false, BYTES("abc\xc3")},
        CodecCase{"OverlongNul", BYTES("a\xc0\x80"), QStringLiteral("a\u00c0\u20ac"),
                  ScriptEncoding::Windows1252, false, BYTES("a\xc0\x80")},
        CodecCase{"EncodedSurrogate", BYTES("\xed\xa0\x80"), QStringLiteral("\u00ed\u00a0\u20ac"),
                  ScriptEncoding::Windows1252, false, BYTES("\xed\xa0\x80")},
        CodecCase{"MarkBeforeInvalidBytes", BYTES("\xef\xbb\xbf\xff"),
                  QStringLiteral("\u00ef\u00bb\u00bf\u00ff"), ScriptEncoding::Windows1252, false,
                  BYTES("\xef\xbb\xbf\xff")},
        CodecCase{"EveryByte", allBytes(), allBytesAs1252(), ScriptEncoding::Windows1252, false,
                  allBytesSaved()},
        CodecCase{"NulBytes", BYTES("a\0b\r\n\0"),
                  QStringLiteral("a") + kNul + QStringLiteral("b\r\n") + kNul,
                  ScriptEncoding::Utf8, false, BYTES("a\0b\r\n\0")},
        CodecCase{"Empty", QByteArray(), QString(), ScriptEncoding::Utf8, false, QByteArray()},
        CodecCase{"OnlyMark", BYTES("\xef\xbb\xbf"), QString(), ScriptEncoding::Utf8, true,
                  BYTES("\xef\xbb\xbf")},
        CodecCase{"LineFeeds", BYTES("a\nb\n"), QStringLiteral("a\nb\n"), ScriptEncoding::Utf8,
                  false, BYTES("a\r\nb\r\n")},
        CodecCase{"CarriageReturns", BYTES("a\rb\r"), QStringLiteral("a\rb\r"),
                  ScriptEncoding::Utf8, false, BYTES("a\r\nb\r\n")},
        CodecCase{"MixedBreaks", BYTES("a\r\n\n\r\r\nb\n\r"), QStringLiteral("a\r\n\n\r\r\nb\n\r"),
                  ScriptEncoding::Utf8, false, BYTES("a\r\n\r\n\r\n\r\nb\r\n\r\n")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScriptFileSave, KeepsCharactersWindows1252CannotHold)
{
    ScriptSaveResult result;
    // U+30A2 has no byte in Windows-1252, so the whole text moves to UTF-8. The euro sign goes
    // with it and becomes E2 82 AC instead of the single byte 80.
    const QByteArray bytes = EncodeScriptText(QStringLiteral("\u20ac \u30a2"),
                                              ScriptEncoding::Windows1252, false, &result);
    EXPECT_TRUE(result.switchedToUtf8);
    EXPECT_EQ(result.encoding, ScriptEncoding::Utf8);
    EXPECT_EQ(bytes, BYTES("\xe2\x82\xac \xe3\x82\xa2"));

    // The same result object is passed again, so this call has to clear the switch flag that the
    // first one set.
    const QByteArray plain = EncodeScriptText(QStringLiteral("\u20ac"), ScriptEncoding::Windows1252,
                                              true, &result);
    EXPECT_FALSE(result.switchedToUtf8);
    EXPECT_EQ(plain, BYTES("\x80")); // no mark in an 8-bit file
}

class ScriptFileErrors : public ::testing::Test
{
protected:
    // A fatal failure here, including one inside writeFile, makes googletest skip the test body,
    // so the tests can rely on old.sql being there.
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mFile = mDir.filePath(QStringLiteral("old.sql"));
        writeFile(mFile, QByteArray("old text\r\n"));
    }

    // Runs f, expects AppError with the number and a description that names
    // the path and holds the reason.
    template <typename F>
    void expectFailure(F f, int number, const QString &path, const QString &reason)
    {
        try {
            f();
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const AppError &e) {
            EXPECT_EQ(e.number(), number);
            EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
            // An empty reason is contained in any description; callers pass QString() where only
            // the error number and the path are checked.
            EXPECT_TRUE(e.description().contains(reason, Qt::CaseInsensitive))
                << e.description().toStdString();
        }
    }

    QTemporaryDir mDir;
    QString mFile;
};

TEST_F(ScriptFileErrors, LoadNamesTheFileAndTheReason)
{
    const QString missing = mDir.filePath(QStringLiteral("missing.sql"));
    expectFailure([&] { LoadScriptFile(missing); }, errFileNotFound, missing,
                  QStringLiteral("does not exist"));
    expectFailure([&] { LoadScriptFile(mDir.path()); }, errFileAccess, mDir.path(),
                  QStringLiteral("folder"));
    // A path that runs through a regular file counts as not found when loading, but as an access
    // error when saving, as the save test below expects.
    const QString below = mFile + QStringLiteral("/x.sql");
    expectFailure([&] { LoadScriptFile(below); }, errFileNotFound, below,
                  QStringLiteral("does not exist"));
}

TEST_F(ScriptFileErrors, LoadWithoutPermission)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not stop root from reading";
    ASSERT_TRUE(QFile::setPermissions(mFile, QFileDevice::WriteOwner));
    expectFailure([&] { LoadScriptFile(mFile); }, errFileAccess, mFile,
                  QStringLiteral("permission"));
}

TEST_F(ScriptFileErrors, FailedSaveLeavesTheOldFileAlone)
{
    const QString underFile = mFile + QStringLiteral("/new.sql");
    expectFailure([&] { SaveScriptFile(underFile, QStringLiteral("x"), ScriptEncoding::Utf8, false); },
                  errFileAccess, underFile, QString());
    // Saving does not create missing parent folders; the check after it makes sure that no
    // "nowhere" folder appeared.
    const QString missingFolder = mDir.filePath(QStringLiteral("nowhere/new.sql"));
    expectFailure(
        [&] { SaveScriptFile(missingFolder, QStringLiteral("x"), ScriptEncoding::Utf8, false); },
        errFileAccess, missingFolder, QString());
    EXPECT_FALSE(QFileInfo::exists(mDir.filePath(QStringLiteral("nowhere"))));
    expectFailure([&] { SaveScriptFile(mDir.path(), QStringLiteral("x"), ScriptEncoding::Utf8, false); },
                  errFileAccess, mDir.path(), QStringLiteral("folder"));
    // Text no encoding can hold is refused before the file is touched.
    const QString lone = QStringLiteral("a") + QChar(char16_t(0xD800));
    // Half a surrogate pair fits neither encoding, so the switch from Windows-1252 to UTF-8 is no
    // way out here and both rounds must fail.
    for (ScriptEncoding encoding : {ScriptEncoding::Utf8, ScriptEncoding::Windows1252})
        expectFailure([&] { SaveScriptFile(mFile, lone, encoding, false); }, errFileAccess, mFile,
                      QStringLiteral("surrogate"));
    // Checked once after all five failed saves: the old bytes are intact and no temporary file was
    // left beside them.
    EXPECT_EQ(readFile(mFile), QByteArray("old text\r\n"));
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("old.sql")});
}

TEST_F(ScriptFileErrors, ReadOnlyFileIsNotReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only file is writable for root";
    // The folder stays writable, so putting a new file in place of the old one would be possible
    // for the system. The save has to respect the file's own permission and refuse.
    ASSERT_TRUE(QFile::setPermissions(mFile, QFileDevice::ReadOwner));
    expectFailure([&] { SaveScriptFile(mFile, QStringLiteral("new"), ScriptEncoding::Utf8, false); },
                  errFileAccess, mFile, QStringLiteral("read-only"));
    EXPECT_EQ(readFile(mFile), QByteArray("old text\r\n"));
}

TEST_F(ScriptFileErrors, ReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    ASSERT_TRUE(QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    expectFailure([&] { SaveScriptFile(mFile, QStringLiteral("new"), ScriptEncoding::Utf8, false); },
                  errFileAccess, mFile, QString());
    // Write permission comes back before the fixture ends; without it QTemporaryDir could not
    // delete the file inside.
    QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(mFile), QByteArray("old text\r\n"));
}

} // namespace

// A disk that fills up halfway: the write comes up short. The save must fail
// and keep the old file, never commit what was written so far.
TEST_F(ScriptFileErrors, ShortWriteKeepsTheOldFile)
{
    // One byte per character in UTF-8, so 8000 bytes against a limit of 4096: the write stops
    // about halfway.
    const QString text(8000, u'x');
    // The file size limit would hold for the rest of the test program, so only a child process
    // takes it on.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that writes past its limit. Ignored, it lets the
        // write fail with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            SaveScriptFile(mFile, text, ScriptEncoding::Utf8, false);
        } catch (const AppError &) {
            // _exit stops the child on the spot. Returning would make it continue as a second copy
            // of the test program, and its fixture would delete the folder the parent still has to
            // read. Status 0 means the save failed as it should, 1 that it claimed success.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so that outcome fails here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write was reported as a successful save";
    EXPECT_EQ(readFile(mFile), QByteArray("old text\r\n"));
}
