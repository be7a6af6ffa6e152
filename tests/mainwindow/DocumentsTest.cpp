// New, Open, Save, Save As, Exit, the save question, recent files and Find,
// driven as the user drives them, with scripted answers and temp folders.
#include "WindowFixture.h"

#include "dialogs/dlgFind.h"
#include "documents/ScriptFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace cvls;
using namespace cvls::test;

namespace {

// Compared as a whole with the prompt's text, the two spaces after the full stop included. It also
// tells this question apart from the failure messages, which come through the same kind of prompt.
const QString kQuestion
    = QStringLiteral("The current file has been modified.  Would you like to save it?");

// Reads without the text flag, so CR LF and bytes above 0x7F arrive as they lie on disk. A file
// that cannot be opened gives a marker instead of an empty array; otherwise a missing file would
// compare equal to an empty one.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Has to return void because of the ASSERT macros. A failed ASSERT leaves only this function: the
// test is marked as failed but runs on in the caller.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Empties the recent-file list.
void forgetRecentFiles(clsAppOptions &options)
{
    // Removes the first entry each time, since the later ones move up. Four rounds are enough
    // because the list holds at most four files.
    for (int i = 0; i < 4; ++i)
        options.RemoveMRU(options.GetMRU(0));
}

class DocumentsTest : public WindowTest
{
protected:
    // The base class goes first because the next line already dereferences options. The list is
    // emptied so that tests can compare MRU entries with exact values.
    void SetUp() override
    {
        WindowTest::SetUp();
        forgetRecentFiles(*options);
    }

    QString file(const QString &name) const { return mDir.filePath(name); }

    // A file with this text in the temp folder.
    QString script(const QString &name, const QByteArray &bytes)
    {
        const QString path = file(name);
        writeBytes(path, bytes);
        return path;
    }

    // Types text into the editor at the caret, as the keyboard does, one key
    // event per character (any character, not only those on the keyboard).
    void type(const QString &text)
    {
        // The editor inserts the text carried by the event, so the key code can stay unknown. The
        // window must be open before this is called, and the text lands wherever the caret is,
        // which is the start after a file was opened.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window->rtbSQLScript(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }

    QString editorText() const { return window->rtbSQLScript()->toPlainText(); }

    // The texts of the message prompts in the order they were shown. The save question is among
    // them, next to failures and notes; file and Find dialogs are not, as they are recorded under
    // other kinds.
    QStringList messages() const
    {
        QStringList out;
        for (const PromptCall &c : prompts.callsOf(QStringLiteral("message")))
            out.append(c.text);
        return out;
    }

    // Made anew with the fixture for each test and deleted with it, so files of one test cannot
    // reach another.
    QTemporaryDir mDir;
};

// ---- The save question -------------------------------------------------------

enum class Command { New, Open, Exit };
// Each value stands for both the answer to the question and what happens in the save dialog after
// it. PrintTo uses the numeric value as an index, so a new value needs its text at the same place
// there.
enum class Reply { Yes, YesThenDialogCancelled, YesThenWriteFails, No, Cancel };

// One row of the table that questionCases() builds. The two flags are separate because No goes on
// without writing anything, while Yes goes on only once the text has been written.
struct QuestionCase
{
    Command command;
    Reply reply;
    bool goesOn; // the command went on after the question
    bool written; // the typed text reached the chosen file
};

// GoogleTest finds this by argument lookup and uses it to show the case when a test fails; without
// it the struct would be printed as raw bytes.
void PrintTo(const QuestionCase &c, std::ostream *os)
{
    // Both arrays are indexed by the enum's number and must keep its order: Reply::No is 3 and so
    // picks the fourth text, "No".
    const char *commands[] = {"New", "Open", "Exit"};
    const char *replies[] = {"Yes", "Yes, dialog cancelled", "Yes, write fails", "No", "Cancel"};
    *os << commands[int(c.command)] << " / " << replies[int(c.reply)];
}

class SaveQuestion : public DocumentsTest, public ::testing::WithParamInterface<QuestionCase>
{
};

// Types a text into a new script, runs one command with scripted answers, then checks the question
// itself, the file on disk and the window. A command that was held back must leave the window just
// as it was before.
TEST_P(SaveQuestion, OnlyGoesOnWhenTheTextIsSafeOrGivenUp)
{
    const QuestionCase c = GetParam();
    const QString other = script(QStringLiteral("other.sql"), "SELECT 2\r\n");
    const QString target = file(QStringLiteral("typed.sql"));
    // The folder is never created, so writing there fails for root as well, which a test based on
    // permissions could not promise.
    const QString unwritable = file(QStringLiteral("missing-folder/typed.sql"));
    frmMain &w = openWindow();
    type(QStringLiteral("SELECT 1"));
    ASSERT_TRUE(w.isModified());

    // Open and the save dialog take their files from the same queue, front first. Open picks its
    // file before the question comes up, so other.sql has to be queued ahead of the save target;
    // the other way round the typed text would be saved into other.sql.
    if (c.command == Command::Open)
        prompts.files.push_back(other);
    switch (c.reply) {
    case Reply::Yes:
        prompts.answers.push_back(PromptAnswer::Yes);
        prompts.files.push_back(target);
        break;
    case Reply::YesThenDialogCancelled:
        prompts.answers.push_back(PromptAnswer::Yes);
        // An entry without a path is a dialog closed with Cancel. For Open it is the second entry,
        // so the first dialog still gets its file.
        prompts.files.push_back(std::nullopt);
        break;
    case Reply::YesThenWriteFails:
        prompts.answers.push_back(PromptAnswer::Yes);
        prompts.files.push_back(unwritable);
        break;
    case Reply::No:
        prompts.answers.push_back(PromptAnswer::No);
        break;
    case Reply::Cancel:
        prompts.answers.push_back(PromptAnswer::Cancel);
        break;
    }

    switch (c.command) {
    case Command::New:
        w.mnuFileNew_Click();
        break;
    case Command::Open:
        w.mnuFileOpen_Click();
        break;
    case Command::Exit:
        w.mnuFileExit_Click();
        break;
    }

    const QList<PromptCall> asked = prompts.callsOf(QStringLiteral("message"));
    // Stops the test here when no question came, as the next lines index the first entry.
    ASSERT_GE(asked.size(), 1);
    EXPECT_EQ(asked[0].text, kQuestion);
    EXPECT_EQ(asked[0].title, "File has been changed");
    EXPECT_EQ(asked[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(asked[0].icon, PromptIcon::Question);
    // A failed write adds a second message that names the path. In the other cases, a cancelled
    // save dialog included, the question must be the only message.
    if (c.reply == Reply::YesThenWriteFails) {
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[1].text.contains(unwritable)) << asked[1].text.toStdString();
    } else {
        EXPECT_EQ(asked.size(), 1);
    }

    // Also checks the opposite: after No, Cancel, a cancelled dialog or a failed write there must
    // be no file at the target.
    EXPECT_EQ(QFileInfo::exists(target), c.written);
    if (c.written) {
        EXPECT_EQ(readBytes(target), "SELECT 1");
    }
    // Everything the user could lose is checked here: the window, the text, the modified flag, the
    // placeholder name of an unsaved script and the star in the caption.
    if (!c.goesOn) {
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(editorText(), "SELECT 1");
        EXPECT_TRUE(w.isModified());
        EXPECT_EQ(w.fileName(), "##NEWFILE##");
        EXPECT_EQ(w.windowTitle(), "Corvalis*");
        return;
    }
    switch (c.command) {
    case Command::New:
        EXPECT_EQ(editorText(), "");
        EXPECT_EQ(w.fileName(), "##NEWFILE##");
        EXPECT_EQ(w.windowTitle(), "Corvalis");
        break;
    case Command::Open:
        // The file has CR LF, but the editor holds line breaks as a single LF.
        EXPECT_EQ(editorText(), "SELECT 2\n");
        EXPECT_EQ(w.fileName(), other);
        EXPECT_EQ(w.windowTitle(), "Corvalis - other.sql");
        break;
    case Command::Exit:
        // Closing hides the window but does not delete it here, so it can still be asked.
        EXPECT_FALSE(w.isVisible());
        break;
    }
    // Exit is left out, since this test sets no rule for the modified flag of a closed window.
    if (c.command != Command::Exit) {
        EXPECT_FALSE(w.isModified());
    }
}

// Three commands with five replies each give 15 cases. The expected result depends only on the
// reply, so the three commands are held to the same rule.
std::vector<QuestionCase> questionCases()
{
    std::vector<QuestionCase> out;
    for (Command command : {Command::New, Command::Open, Command::Exit}) {
        out.push_back({command, Reply::Yes, true, true});
        out.push_back({command, Reply::YesThenDialogCancelled, false, false});
        out.push_back({command, Reply::YesThenWriteFails, false, false});
        out.push_back({command, Reply::No, true, false});
        out.push_back({command, Reply::Cancel, false, false});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveQuestion, ::testing::ValuesIn(questionCases()));

// The first New asks because of the typed "x" and gets the one answer queued. After it the editor
// is empty and unmodified, so the second New and Exit must not ask. The count of 1 covers prompts
// of every kind.
TEST_F(DocumentsTest, UnchangedScriptIsNeverQuestioned)
{
    frmMain &w = openWindow();
    type(QStringLiteral("x"));
    prompts.answers.push_back(PromptAnswer::No);
    w.mnuFileNew_Click();
    w.mnuFileNew_Click();
    w.mnuFileExit_Click();
    EXPECT_EQ(prompts.calls.size(), 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(DocumentsTest, WindowCloseButtonAsksTheSameQuestion)
{
    frmMain &w = openWindow();
    type(QStringLiteral("keep me"));
    prompts.answers.push_back(PromptAnswer::Cancel);
    // close() returns false when the window refuses the close event, which is how Cancel shows
    // here. The same window is then closed a second time with No.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(editorText(), "keep me");
    EXPECT_TRUE(w.isModified());

    prompts.answers.push_back(PromptAnswer::No);
    EXPECT_TRUE(w.close());
    ASSERT_EQ(prompts.calls.size(), 2);
    EXPECT_EQ(prompts.calls[1].text, kQuestion);
}

// ---- Caption, Save and Save As -----------------------------------------------

TEST_F(DocumentsTest, CaptionFollowsNameAndModifiedFlag)
{
    const QString q1 = script(QStringLiteral("q1.sql"), "SELECT 1\r\n");
    frmMain &w = openWindow();
    EXPECT_EQ(w.windowTitle(), "Corvalis");
    type(QStringLiteral("x"));
    // Without a file name the star follows the program name directly; with a name, as checked
    // further down, a space stands before it.
    EXPECT_EQ(w.windowTitle(), "Corvalis*");
    prompts.answers.push_back(PromptAnswer::No);
    prompts.files.push_back(q1);
    w.mnuFileOpen_Click();
    EXPECT_EQ(w.windowTitle(), "Corvalis - q1.sql");
    // The search folder is kept with a slash at its end, so the comparison needs one too.
    EXPECT_EQ(options->CurrentSearchDirectory(), mDir.path() + QLatin1Char('/'));
    EXPECT_EQ(options->MRU1(), q1);
    type(QStringLiteral("y"));
    EXPECT_EQ(w.windowTitle(), "Corvalis - q1.sql *");
    w.mnuFileSave_Click();
    EXPECT_EQ(w.windowTitle(), "Corvalis - q1.sql");
    // The caret is at the start after opening, so "y" comes first. The LF held by the editor is
    // written back as the file's CR LF.
    EXPECT_EQ(readBytes(q1), "ySELECT 1\r\n");
}

// Goes through four saves of one script: cancelled, saved under a new name, saved again without a
// dialog, and Save As. The dialog counts build on each other, so a step added in between shifts
// the later numbers.
TEST_F(DocumentsTest, SaveOfANewScriptAsksOnceForTheName)
{
    frmMain &w = openWindow();
    options->setCurrentSearchDirectory(mDir.path() + QLatin1Char('/'));
    type(QStringLiteral("SELECT 1"));

    // Cancelled: nothing changes, no message.
    w.mnuFileSave_Click();
    // No file was queued, and the scripted dialog treats an empty queue as Cancel.
    ASSERT_EQ(prompts.calls.size(), 1);
    const FileDialogRequest first = prompts.calls[0].request;
    EXPECT_EQ(prompts.calls[0].kind, "saveFile");
    EXPECT_EQ(first.title, "Save SQL Script");
    EXPECT_EQ(first.initialDir, mDir.path() + QLatin1Char('/'));
    EXPECT_TRUE(first.filter.startsWith("SQL Script Files  (*.sql)")) << first.filter.toStdString();
    EXPECT_TRUE(first.filter.contains("All Files")) << first.filter.toStdString();
    EXPECT_EQ(first.defaultSuffix.toLower(), "sql");
    EXPECT_TRUE(w.isModified());
    EXPECT_EQ(w.fileName(), "##NEWFILE##");

    // A folder other than the search folder set above, so that the check further down shows the
    // search folder moving to where the script was saved.
    const QString sub = file(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString target = sub + QStringLiteral("/a.sql");
    prompts.files.push_back(target);
    w.mnuFileSave_Click();
    EXPECT_EQ(readBytes(target), "SELECT 1");
    EXPECT_EQ(w.fileName(), target);
    EXPECT_FALSE(w.isModified());
    EXPECT_EQ(options->CurrentSearchDirectory(), sub + QLatin1Char('/'));
    // Saving does not put the file into the recent list.
    EXPECT_EQ(options->MRU1(), "");

    // The caret still stands behind "SELECT 1", so Return adds a line at the end. In the saved
    // file that line break becomes CR LF.
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_Return);
    type(QStringLiteral("-- more"));
    w.mnuFileSave_Click();
    // Two dialogs so far: the cancelled one and the one that gave the name. The save just made
    // knew its file and must not have asked.
    EXPECT_EQ(prompts.callsOf(QStringLiteral("saveFile")).size(), 2);
    EXPECT_EQ(readBytes(target), "SELECT 1\r\n-- more");

    // Save As always asks, offering the name chosen last.
    const QString copy = sub + QStringLiteral("/b.sql");
    prompts.files.push_back(copy);
    w.mnuFileSaveAs_Click();
    const QList<PromptCall> dialogs = prompts.callsOf(QStringLiteral("saveFile"));
    ASSERT_EQ(dialogs.size(), 3);
    // Only the file name is offered, without its folder.
    EXPECT_EQ(dialogs[2].request.fileName, "a.sql");
    EXPECT_EQ(w.fileName(), copy);
    EXPECT_EQ(w.windowTitle(), "Corvalis - b.sql");
    EXPECT_EQ(readBytes(copy), "SELECT 1\r\n-- more");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(DocumentsTest, OpenDialogStartsInTheSearchFolder)
{
    frmMain &w = openWindow();
    options->setCurrentSearchDirectory(mDir.path() + QLatin1Char('/'));
    w.mnuFileOpen_Click(); // cancelled
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].kind, "openFile");
    EXPECT_EQ(prompts.calls[0].request.title, "Open SQL Script");
    EXPECT_EQ(prompts.calls[0].request.initialDir, mDir.path() + QLatin1Char('/'));
    EXPECT_TRUE(prompts.calls[0].request.filter.startsWith("SQL Script Files  (*.sql)"));
}

// Sets a file size limit for the process while it lives: writes beyond it
// fail as on a full disk.
class FileSizeLimit
{
public:
    // Lowers the limit for the whole process, so it also applies to any other file written
    // meanwhile. Keep the object in a small scope around the save under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write
        // fails with an error instead, which is what the test needs. It is set before the limit is
        // lowered so that there is no moment with the limit but without the protection.
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft
        // one again without special rights.
        limit.rlim_cur = bytes;
        // False when the system refused the limit. The test asserts on active(), as otherwise the
        // save would simply succeed and the failure would be hard to explain.
        mActive = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the old limit is back before the signal gets its old handler
        // again.
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    bool active() const { return mActive; }

private:
    rlimit mOld {};
    void (*mOldHandler)(int) = nullptr;
    bool mActive = false;
};

// Three saves fail one after another for different reasons. After each the script must still be
// modified and keep its name, so that the user can try again elsewhere.
TEST_F(DocumentsTest, FailedSaveKeepsTheOldFileAndTheModifiedScript)
{
    const QByteArray old = "SELECT 'old'\r\n";
    const QString path = script(QStringLiteral("keep.sql"), old);
    frmMain &w = openWindow(path);
    // 14 characters repeated 2000 times make 28000, far beyond the limit of 1024 bytes set below.
    const QString big = QString(QStringLiteral("SELECT 'new';\n")).repeated(2000);
    // Replaces the text through the editor, as an edit, so that the script counts as modified.
    window->rtbSQLScript()->selectAll();
    window->rtbSQLScript()->insertPlainText(big);
    ASSERT_TRUE(w.isModified());
    const QString caption = w.windowTitle();

    // The disk fills up while writing.
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        w.mnuFileSave_Click();
    }
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(path)) << messages()[0].toStdString();
    // The old content must be there byte for byte; a save that cut the file short before writing
    // would fail here.
    EXPECT_EQ(readBytes(path), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("keep.sql")});
    EXPECT_TRUE(w.isModified());
    EXPECT_EQ(w.windowTitle(), caption);

    // Save As somewhere nothing can be written: the script keeps its name.
    prompts.files.push_back(QStringLiteral("/proc/cvls-documents-test.sql"));
    // The kernel lets nobody create files in /proc, root included, so this fails wherever the test
    // runs.
    w.mnuFileSaveAs_Click();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].contains("/proc/cvls-documents-test.sql"));
    EXPECT_EQ(w.fileName(), path);
    EXPECT_TRUE(w.isModified());

    // The file was replaced by a folder behind the window's back.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    w.mnuFileSave_Click();
    ASSERT_EQ(messages().size(), 3);
    EXPECT_TRUE(messages()[2].contains("folder")) << messages()[2].toStdString();
    EXPECT_TRUE(w.isModified());
    // After three failed saves the editor still has the whole new text.
    EXPECT_EQ(editorText(), big);
}

TEST_F(DocumentsTest, SaveIntoAReadOnlyFolderFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    const QString path = script(QStringLiteral("ro.sql"), "old\r\n");
    frmMain &w = openWindow(path);
    type(QStringLiteral("x"));
    // Only the folder loses its write permission; the file itself stays writable. The save must
    // fail all the same and leave the file's content alone.
    ASSERT_TRUE(QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    w.mnuFileSave_Click();
    // Given back before the first ASSERT, because a failed ASSERT leaves the test at once and the
    // temp folder could then not be emptied and deleted.
    QFile::setPermissions(
        mDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(path));
    EXPECT_EQ(readBytes(path), "old\r\n");
    EXPECT_TRUE(w.isModified());
}

TEST_F(DocumentsTest, Windows1252FileRoundTripsByteForByte)
{
    // Every byte 0x80 to 0xFF, the five the code page leaves undefined among
    // them, a no-break space, a tab, and CR LF line breaks.
    QByteArray bytes = "SELECT '";
    // The counter is an int because a char could not count past 0xFF and the loop would never end.
    // It adds 128 bytes; the first, 0x80 after a quote, cannot occur in UTF-8, so the file has to
    // be read as Windows-1252.
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += char(b);
    bytes += "'\r\n\tFROM t WHERE a = '\xA0\x81\x8D\x8F\x90\x9D'\r\n";
    const QString path = script(QStringLiteral("cp1252.sql"), bytes);

    frmMain &w = openWindow();
    prompts.files.push_back(path);
    w.mnuFileOpen_Click();
    ASSERT_EQ(w.scriptEncoding(), ScriptEncoding::Windows1252);
    ASSERT_EQ(w.fileName(), path);
    // Save As onto the same path writes the script back without any edit, so a difference in the
    // bytes can only come from reading or writing.
    prompts.files.push_back(path);
    w.mnuFileSaveAs_Click();
    EXPECT_EQ(readBytes(path), bytes);

    // One typed character, at the very start.
    placeCaret(0);
    // An edit must change only its own place: the file is now "x" followed by the same bytes as
    // before, undefined ones included.
    type(QStringLiteral("x"));
    w.mnuFileSave_Click();
    EXPECT_EQ(readBytes(path), "x" + bytes);
    EXPECT_EQ(w.scriptEncoding(), ScriptEncoding::Windows1252);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

TEST_F(DocumentsTest, CharacterWindows1252CannotHoldIsSavedAsUtf8WithANote)
{
    // A lone 0xE9 followed by a quote is not valid UTF-8, so the file opens as Windows-1252, where
    // that byte is U+00E9.
    const QString path = script(QStringLiteral("mixed.sql"), "SELECT '\xE9'\r\n");
    frmMain &w = openWindow(path);
    ASSERT_EQ(w.scriptEncoding(), ScriptEncoding::Windows1252);
    placeCaret(0);
    // U+4E2D has no place in Windows-1252. In UTF-8 it is the three bytes E4 B8 AD expected below.
    type(QString(QChar(0x4E2D)));
    w.mnuFileSave_Click();
    // The whole file changes its encoding, not just the new character: the old single byte E9 is
    // now C3 A9. Mixing both would leave a file that can be read as neither.
    EXPECT_EQ(readBytes(path),
        "\xE4\xB8\xAD"
        "SELECT '\xC3\xA9'\r\n");
    EXPECT_EQ(w.scriptEncoding(), ScriptEncoding::Utf8);
    // The message is a note, not a failure. The save went through, so the script no longer counts
    // as modified.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("UTF-8"));
    EXPECT_FALSE(w.isModified());
}

// ---- Bad input on Open -------------------------------------------------------

struct BadOpenCase
{
    const char *name;
    // Makes the file in the folder and returns its path; empty to skip.
    std::function<QString(const QString &dir)> make;
    const char *reason; // in the message besides the path; nullptr: opens fine
};

void PrintTo(const BadOpenCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadOpen : public DocumentsTest, public ::testing::WithParamInterface<BadOpenCase>
{
};

// Tries to open each path while an unsaved text is in the editor. A failed open must name the file
// and the reason and change nothing; the case without a reason must open and replace the text.
TEST_P(BadOpen, NamesTheFileAndLeavesTheTextAlone)
{
    const BadOpenCase &c = GetParam();
    const QString path = c.make(mDir.path());
    // A case returns an empty path when this system or user cannot produce the situation, and is
    // then skipped rather than failed.
    if (path.isEmpty())
        GTEST_SKIP() << "cannot be made here";
    frmMain &w = openWindow();
    type(QStringLiteral("SELECT 'mine'"));
    prompts.files.push_back(path);
    // Queued for the case that the save question comes up. No lets the open go on, so it is the
    // file that stops it and not the question.
    prompts.answers.push_back(PromptAnswer::No);
    w.mnuFileOpen_Click();

    if (!c.reason) {
        EXPECT_EQ(w.fileName(), path);
        EXPECT_EQ(editorText(), "");
        EXPECT_FALSE(w.isModified());
        // The empty file opens with the save question as the only message.
        EXPECT_EQ(messages(), QStringList {kQuestion});
        return;
    }
    // Only the last message is checked, because the save question may have come before it.
    const QStringList shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(path)) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains(QString::fromUtf8(c.reason), Qt::CaseInsensitive))
        << shown.last().toStdString();
    // Giving up the text with No counts only once the new file has been read. When that fails, the
    // text, the modified flag and the name are all still there.
    EXPECT_EQ(editorText(), "SELECT 'mine'");
    EXPECT_TRUE(w.isModified());
    EXPECT_EQ(w.fileName(), "##NEWFILE##");
    EXPECT_EQ(w.windowTitle(), "Corvalis*");
    // A file that could not be opened must not enter the recent list.
    EXPECT_EQ(options->MRU1(), "");
}

// Gives an empty path on failure, which makes the calling test skip. The ASSERT macros used by
// writeBytes would not compile here, as this function returns a value.
QString makeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

const BadOpenCase kBadOpenCases[] = {
    {"folder",
        [](const QString &dir) {
            QDir(dir).mkdir(QStringLiteral("a.sql"));
            return dir + QStringLiteral("/a.sql");
        },
        "folder"},
    {"vanished after the dialog",
        [](const QString &dir) { return dir + QStringLiteral("/gone.sql"); }, "no longer exists"},
    {"binary",
        [](const QString &dir) {
            // The literal is split because \x7FE would be read as one hex number. The length 7 is
            // given because the content has a zero byte, at which a plain conversion would stop.
            return makeFile(dir, "b.bin",
                QByteArray("\x7F"
                           "ELF\0\x02\x01",
                    7));
        },
        "binary"},
    {"UTF-16 text",
        [](const QString &dir) {
            // Two bytes of byte order mark, then "SE" with a zero byte after each letter, six
            // bytes in all. It is text, yet it is expected to be refused as binary.
            return makeFile(dir, "u16.sql", QByteArray("\xFF\xFES\0E\0", 6));
        },
        "binary"},
    {"unreadable (no read permission)",
        [](const QString &dir) {
            if (geteuid() == 0)
                return QString(); // root reads anything
            const QString path = makeFile(dir, "locked.sql", "SELECT 1");
            // Sets write permission only, so the file exists and can be seen but not read.
            QFile::setPermissions(path, QFileDevice::WriteOwner);
            return path;
        },
        "permission"},
    {"unreadable (read fails)", [](const QString &) { return QStringLiteral("/proc/self/mem"); },
        "error"},
    {"larger than memory",
        [](const QString &dir) {
            // A sparse terabyte: no allocation of that size can succeed unless
            // the system promises memory it does not have.
            std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
            // Stays 0 when the setting cannot be read. Mode 1 makes the kernel grant any
            // allocation, so the expected failure would not come and the case is skipped.
            int mode = 0;
            overcommit >> mode;
            const QString path = makeFile(dir, "huge.sql", "SELECT 1");
            // The cast comes before the shift because 1 << 40 does not fit an int. A file system
            // that refuses a file of this size also leads to a skip.
            if (mode == 1 || path.isEmpty() || !QFile(path).resize(qint64(1) << 40))
                return QString();
            return path;
        },
        "memory"},
    {"0 bytes opens empty", [](const QString &dir) { return makeFile(dir, "empty.sql", {}); },
        nullptr},
};

INSTANTIATE_TEST_SUITE_P(Files, BadOpen, ::testing::ValuesIn(kBadOpenCases));

// ---- Recent files and the first script -----------------------------------------

QStringList recentMenu(frmMain &w)
{
    // Item 0 is the separator, shown here as "-"; items 1 to 4 are the files. An empty list gives
    // an empty result, and two files give three entries.
    QStringList out;
    if (w.recentFileItem(0)->isVisible())
        out.append(QStringLiteral("-"));
    for (int n = 1; n <= 4; ++n)
        if (w.recentFileItem(n)->isVisible())
            out.append(w.recentFileItem(n)->text());
    return out;
}

TEST_F(DocumentsTest, RecentFilesKeepOrderAndDropVanishedEntries)
{
    QStringList paths;
    // Each file has its own name as content, so the editor's text tells which one is open.
    for (const char *name : {"a.sql", "b.sql", "c.sql", "d.sql", "e.sql"})
        paths.append(script(QString::fromLatin1(name), name));
    frmMain &w = openWindow();
    EXPECT_EQ(recentMenu(w), QStringList());

    // Opens a to d in turn, and the newest goes on top, so the menu reads d, c, b, a.
    for (const QString &p : paths.mid(0, 4)) {
        prompts.files.push_back(p);
        w.mnuFileOpen_Click();
    }
    EXPECT_EQ(recentMenu(w),
        (QStringList {
            "-", "&1. " + paths[3], "&2. " + paths[2], "&3. " + paths[1], "&4. " + paths[0]}));
    // The third entry moves to the top; the same file twice is one entry.
    w.mnuFileMRU_Click(3);
    // After the click on entry 3 the order is b, d, c, a. Entry 1 is now b itself, and opening it
    // again must neither add nor move anything.
    w.mnuFileMRU_Click(1);
    EXPECT_EQ(w.fileName(), paths[1]);
    EXPECT_EQ(editorText(), "b.sql");
    EXPECT_EQ(recentMenu(w),
        (QStringList {
            "-", "&1. " + paths[1], "&2. " + paths[3], "&3. " + paths[2], "&4. " + paths[0]}));
    // A fifth file pushes the oldest out.
    prompts.files.push_back(paths[4]);
    w.mnuFileOpen_Click();
    // The order is now e, b, d, c, and a has dropped out. GetMRU counts from 0 while the menu
    // counts from 1, so index 3 is the fourth entry, c.
    EXPECT_EQ(options->GetMRU(3), paths[2]);

    // A vanished entry: its message, no question, the script stays.
    type(QStringLiteral("typed"));
    ASSERT_TRUE(QFile::remove(paths[3]));
    // Entry 3 is d, just deleted. The text typed before it would bring up the save question if the
    // window asked before looking for the file.
    w.mnuFileMRU_Click(3);
    EXPECT_EQ(messages(), QStringList {paths[3] + " no longer exists."});
    EXPECT_EQ(prompts.calls.last().title, "");
    EXPECT_EQ(w.fileName(), paths[4]);
    EXPECT_TRUE(w.isModified());
    EXPECT_EQ(recentMenu(w),
        (QStringList {"-", "&1. " + paths[4], "&2. " + paths[1], "&3. " + paths[2]}));
    // The entries behind the vanished one move up, so the gap is at the end of the list.
    EXPECT_EQ(options->GetMRU(3), "");
}

TEST_F(DocumentsTest, RecentFilesAreStoredInTheSettings)
{
    const QString a = script(QStringLiteral("a.sql"), "a");
    const QString b = script(QStringLiteral("b.sql"), "b");
    // Replaces the fixture's options with ones that may write the settings. This has to come
    // before openWindow(), and the list is emptied again because the new object may bring stored
    // entries with it.
    options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadWrite);
    forgetRecentFiles(*options);
    frmMain &w = openWindow();
    prompts.files = {a, b};
    w.mnuFileOpen_Click();
    w.mnuFileOpen_Click();
    // File a is now the second entry. Clicking it must remove it from the stored list too, not
    // only from the menu.
    ASSERT_TRUE(QFile::remove(a));
    w.mnuFileMRU_Click(2);
    EXPECT_TRUE(w.close());

    {
        // A second object reads the settings afresh, so it shows what was really stored and not
        // what the first one still has in memory.
        clsAppOptions stored(clsAppOptions::Mode::ReadOnly);
        EXPECT_EQ(stored.MRU1(), b);
        EXPECT_EQ(stored.MRU2(), "");
    }
    // Other tests start from an empty list again.
    window.reset();
    // The window is already gone, so it cannot change the list any more. Save() then writes the
    // empty list over the stored one.
    forgetRecentFiles(*options);
    options->Save();
}

// Opens one window after another with the same options, so the recent list built by the first
// decides what the later ones show. A pointer is used because it has to follow each new window.
TEST_F(DocumentsTest, FirstScriptFromTheCommandLineOrTheRecentList)
{
    const QString a = script(QStringLiteral("a.sql"), "SELECT 'a'");
    const QString b = script(QStringLiteral("b b.sql"), "SELECT 'b'");
    prompts.files.push_back(a);
    {
        // Opens a.sql only to put it on the recent list. Opening b by its path then places b above
        // it.
        frmMain &w = openWindow();
        w.mnuFileOpen_Click();
    }

    // A path with a blank, given whole, opens even without AutoOpenFile.
    options->setAutoOpenFile(false);
    frmMain *w = &openWindow(b);
    EXPECT_EQ(w->fileName(), b);
    EXPECT_EQ(w->windowTitle(), "Corvalis - b b.sql");
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(options->MRU1(), b);

    // No path: the most recent file only with AutoOpenFile.
    w = &openWindow();
    EXPECT_EQ(w->fileName(), "##NEWFILE##");
    // The separator, b and a: the list is there, but nothing is opened from it while AutoOpenFile
    // is off.
    EXPECT_EQ(recentMenu(*w).size(), 3);
    options->setAutoOpenFile(true);
    w = &openWindow();
    EXPECT_EQ(w->fileName(), b);
    EXPECT_EQ(editorText(), "SELECT 'b'");

    // A path that names no file (quotes are part of it) falls back to the
    // most recent file without a word; with that gone too, the editor is empty.
    prompts.calls.clear();
    // With the quotes in it the name matches no file, although a.sql itself exists.
    const QString quoted = QLatin1Char('"') + a + QLatin1Char('"');
    w = &openWindow(quoted);
    EXPECT_EQ(w->fileName(), b);
    ASSERT_TRUE(QFile::remove(b));
    // Now b is missing as well. The next entry, a.sql, still exists but is not tried: only the
    // most recent file counts.
    w = &openWindow(quoted);
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_EQ(w->fileName(), "##NEWFILE##");
    EXPECT_EQ(editorText(), "");
    EXPECT_EQ(w->windowTitle(), "Corvalis");
    // Still the separator and two files. Unlike a click in the menu, the start leaves a vanished
    // file on the list.
    EXPECT_EQ(recentMenu(*w).size(), 3);
}

// ---- Find ------------------------------------------------------------------------

TEST_F(DocumentsTest, FindAndFindNextWalkOnePass)
{
    frmMain &w = openWindow();
    setScript(QStringLiteral("foo bar foo baz foo"));
    // "foo" stands at 0, 8 and 16, and the middle one is selected. The search begins there, so the
    // pass goes to 16, round the top to 0, and ends when it would come back to 8.
    select(8, 3);
    prompts.findAnswers.push_back(QStringLiteral("foo"));
    w.mnuEditFind_Click();
    ASSERT_EQ(prompts.callsOf(QStringLiteral("findText")).size(), 1);
    EXPECT_EQ(prompts.calls[0].text, "foo"); // the selection proposed
    EXPECT_EQ(prompts.calls[0].title, "Find");
    EXPECT_EQ(w.searchText(), "foo");
    // The place where the pass began is kept, as Find Next needs it to know when it has been all
    // the way round.
    EXPECT_EQ(w.searchStart(), 8);

    const auto selection = [&] {
        const QTextCursor c = w.rtbSQLScript()->textCursor();
        return std::pair<int, int>(c.selectionStart(), c.selectionEnd());
    };
    EXPECT_EQ(selection(), (std::pair<int, int>(16, 19)));
    w.mnuEditFindNext_Click();
    EXPECT_EQ(selection(), (std::pair<int, int>(0, 3)));
    w.mnuEditFindNext_Click();
    // When the pass is over the last match stays selected and the message appears. A further Find
    // Next gives the message again instead of starting a new pass.
    EXPECT_EQ(selection(), (std::pair<int, int>(0, 3)));
    EXPECT_EQ(messages(), QStringList {"'foo' not found."});
    w.mnuEditFindNext_Click();
    EXPECT_EQ(messages().size(), 2);

    // A cancelled Find keeps the search; Find Next goes on with it.
    placeCaret(0);
    // The caret was moved first, so a cancelled dialog that restarted the search would show as a
    // start of 0.
    w.mnuEditFind_Click();
    EXPECT_EQ(w.searchText(), "foo");
    EXPECT_EQ(w.searchStart(), 8);
}

TEST_F(DocumentsTest, FindIgnoresCaseAndScrollsTheMatchIntoView)
{
    frmMain &w = openWindow();
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("SELECT %1\n").arg(i);
    // The only match is behind 2000 lines and differs in case from the search text, so one search
    // checks both rules.
    text += QStringLiteral("Select 'Needle'\n");
    setScript(text);
    placeCaret(0);
    // The editor lays out its text with some delay. Waiting for a scroll range makes sure that the
    // 0 checked next means "at the top" and not "nothing to scroll yet".
    QTRY_VERIFY(w.rtbSQLScript()->verticalScrollBar()->maximum() > 0);
    ASSERT_EQ(w.rtbSQLScript()->verticalScrollBar()->value(), 0);

    prompts.findAnswers.push_back(QStringLiteral("needle"));
    w.mnuEditFind_Click();
    EXPECT_EQ(prompts.calls[0].text, ""); // nothing selected
    const QTextCursor c = w.rtbSQLScript()->textCursor();
    EXPECT_EQ(c.selectedText(), "Needle");
    EXPECT_GT(w.rtbSQLScript()->verticalScrollBar()->value(), 0);
    // Scrolling somewhere is not enough; the caret's rectangle must lie wholly inside the visible
    // part.
    EXPECT_TRUE(w.rtbSQLScript()->viewport()->rect().contains(w.rtbSQLScript()->cursorRect()));
    EXPECT_TRUE(messages().isEmpty());
}

// Without a search text Find Next acts as Find. Cancelling leaves the text empty, so the next call
// opens the dialog again, and this time the search runs at once.
TEST_F(DocumentsTest, FindNextBeforeAnyFindOpensTheDialog)
{
    frmMain &w = openWindow();
    setScript(QStringLiteral("select 1"));
    w.mnuEditFindNext_Click(); // cancelled
    EXPECT_EQ(prompts.callsOf(QStringLiteral("findText")).size(), 1);
    EXPECT_EQ(w.searchText(), "");

    prompts.findAnswers.push_back(QStringLiteral("drop"));
    w.mnuEditFindNext_Click();
    EXPECT_EQ(messages(), QStringList {"'drop' not found."});
    EXPECT_FALSE(w.rtbSQLScript()->textCursor().hasSelection());
}

TEST(dlgFindTest, CollectsTheTextOnlyThroughFindNext)
{
    dlgFind d;
    EXPECT_EQ(d.windowTitle(), "Find");
    EXPECT_EQ(d.Label1->text(), "Find what");
    EXPECT_EQ(d.cmdCancel->text(), "&Cancel");
    EXPECT_EQ(d.cmdFind->text(), "&Find Next");
    EXPECT_TRUE(d.cmdFind->isDefault());
    // A fresh dialog counts as cancelled, so closing it in whatever way gives Cancel unless Find
    // Next was used.
    EXPECT_TRUE(d.IsCancelled());

    d.setSearchString(QStringLiteral("abc"));
    d.show();
    EXPECT_EQ(d.txtSearchString->text(), "abc");
    d.txtSearchString->setText(QStringLiteral("typed"));
    d.cmdCancel->click();
    EXPECT_TRUE(d.IsCancelled());
    // Text typed before Cancel is not taken over, and the next show() puts the stored "abc" back
    // into the field.
    EXPECT_EQ(d.SearchString(), "abc");
    EXPECT_FALSE(d.isVisible());

    d.show();
    EXPECT_EQ(d.txtSearchString->text(), "abc");
    QTest::keyClick(d.txtSearchString, Qt::Key_Escape);
    EXPECT_TRUE(d.IsCancelled());

    d.show();
    d.txtSearchString->clear();
    // Return presses the default button, Find Next. An empty text is accepted, so callers have to
    // ask IsCancelled() and cannot take an empty string for Cancel.
    QTest::keyClick(d.txtSearchString, Qt::Key_Return);
    EXPECT_FALSE(d.IsCancelled());
    EXPECT_EQ(d.SearchString(), "");
}

// ---- Menus, toolbar and keys -------------------------------------------------

TEST_F(DocumentsTest, CommandsAreReachableFromMenusToolbarAndKeys)
{
    const QString path = script(QStringLiteral("m.sql"), "SELECT 1");
    frmMain &w = openWindow();
    // Finds the action by its object name. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    const auto item = [&](const char *name) {
        QAction *a = w.findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    prompts.files.push_back(path);
    item("mnuFileOpen")->trigger();
    EXPECT_EQ(w.fileName(), path);
    type(QStringLiteral("x"));
    item("mnuFileSave")->trigger();
    EXPECT_EQ(readBytes(path), "xSELECT 1");
    w.Toolbar1_ButtonClick(QStringLiteral("NEW"));
    EXPECT_EQ(w.fileName(), "##NEWFILE##");
    prompts.files.push_back(path);
    w.Toolbar1_ButtonClick(QStringLiteral("OPEN"));
    EXPECT_EQ(w.fileName(), path);
    type(QStringLiteral("y"));
    w.Toolbar1_ButtonClick(QStringLiteral("SAVE"));
    // Each save builds on the file left by the one before: "x" came through the menu and "y"
    // through the toolbar.
    EXPECT_EQ(readBytes(path), "yxSELECT 1");
    prompts.findAnswers.push_back(QStringLiteral("select"));
    w.Toolbar1_ButtonClick(QStringLiteral("FIND"));
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectedText(), "SELECT");
    item("mnuFileNew")->trigger();
    EXPECT_EQ(editorText(), "");

    // Keys reach the commands while the window is active.
    w.activateWindow();
    // Shortcuts only reach the window that has the focus, and some platforms never give it one.
    // The checks above have already run by then; only the keys are skipped.
    if (!QTest::qWaitForWindowActive(&w))
        GTEST_SKIP() << "the window cannot become active here";
    prompts.findAnswers.push_back(QStringLiteral("z"));
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_F, Qt::ControlModifier);
    // The second Find dialog of this test; the first came from the toolbar.
    EXPECT_EQ(prompts.callsOf(QStringLiteral("findText")).size(), 2);
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_F3);
    // The editor was emptied by New, so the search fails once from the dialog and once more from
    // F3, which repeats it without a dialog.
    EXPECT_EQ(messages(), (QStringList {"'z' not found.", "'z' not found."}));
    prompts.files.push_back(path);
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.fileName(), path);
}

} // namespace

// ---- Replace, Find Previous, Undo and Redo -----------------------------------------

TEST_F(DocumentsTest, ReplaceFindsThenReplacesAndReplaceAllIsOneUndoStep)
{
    frmMain &w = openWindow();
    setScript(QStringLiteral("select id, ID, idx from t where id = 1"));
    placeCaret(0);
    const auto text = [&] { return w.rtbSQLScript()->toPlainText(); };
    QString shownTitle;
    bool findOnlyHidden = true;
    // Runs while the dialog is open and plays the user. It holds the test's variables by
    // reference, so they must live until the menu call below has returned.
    prompts.findActions.push_back([&](dlgFind &d) {
        shownTitle = d.windowTitle();
        d.txtSearchString->setText("id");
        d.txtReplaceString->setText("key");
        d.chkMatchCase->setChecked(true);
        d.chkWholeWord->setChecked(true);
        d.cmdReplace->click(); // finds the first "id"
        EXPECT_EQ(w.rtbSQLScript()->textCursor().selectedText(), "id");
        EXPECT_EQ(w.rtbSQLScript()->textCursor().selectionStart(), 7);
        d.cmdReplace->click(); // replaces it, finds the next (not ID, not idx)
        EXPECT_TRUE(d.isVisible()); // the dialog stays for the next step
    });
    w.mnuEditReplace_Click();
    EXPECT_EQ(shownTitle, "Replace");
    EXPECT_EQ(text(), "select key, ID, idx from t where id = 1");
    // The second "id" stood at 32. Replacing the first with "key" made the text one character
    // longer, so it is now found at 33.
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectionStart(), 33);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(w.isModified());

    // Replace All without match case: every whole word, one undo step.
    prompts.findActions.push_back([&](dlgFind &d) {
        findOnlyHidden = d.chkMatchCase->isChecked(); // the settings are kept
        d.chkMatchCase->setChecked(false);
        d.txtSearchString->setText("ID");
        // Whole word is still set from the first dialog, so idx is left alone. With match case off
        // both "ID" and the last "id" fit, which gives the 2 in the message.
        d.txtReplaceString->setText("k");
        d.cmdReplaceAll->click();
    });
    w.mnuEditReplace_Click();
    EXPECT_TRUE(findOnlyHidden);
    EXPECT_EQ(text(), "select key, k, idx from t where k = 1");
    EXPECT_EQ(messages(), QStringList{"2 occurrences of 'ID' replaced."});
    // One undo brings both words back but keeps "key", which was an earlier step.
    w.mnuEditUndo_Click();
    EXPECT_EQ(text(), "select key, ID, idx from t where id = 1");
    w.mnuEditRedo_Click();
    EXPECT_EQ(text(), "select key, k, idx from t where k = 1");

    // Nothing to replace says so in the Find message.
    prompts.findActions.push_back([&](dlgFind &d) {
        d.txtSearchString->setText("nothing");
        d.cmdReplaceAll->click();
    });
    w.mnuEditReplace_Click();
    EXPECT_EQ(messages().last(), "'nothing' not found.");
}

TEST_F(DocumentsTest, FindPreviousAndTheDefaultFindDialog)
{
    frmMain &w = openWindow();
    setScript(QStringLiteral("foo Foo foo"));
    select(8, 3);
    QStringList visible;
    prompts.findActions.push_back([&](dlgFind &d) {
        // isVisible() is true only while the dialog itself is shown, so the names have to be
        // collected in here and checked after it has closed.
        for (QWidget *c : d.findChildren<QWidget *>())
            if (c->isVisible() && !c->objectName().isEmpty())
                visible.append(c->objectName());
        d.chkMatchCase->setChecked(true);
        d.cmdFind->click();
    });
    w.mnuEditFind_Click();
    // Find keeps its own controls; the replace ones show only for Replace.
    EXPECT_FALSE(visible.contains("txtReplaceString"));
    EXPECT_FALSE(visible.contains("cmdReplace"));
    EXPECT_TRUE(visible.contains("chkMatchCase"));
    const auto start = [&] { return w.rtbSQLScript()->textCursor().selectionStart(); };
    // "foo" stands at 0 and 8, "Foo" at 4. From the selection at 8 the search goes round the end
    // and stops at 0.
    EXPECT_EQ(start(), 0); // "foo" from the selection, round the top
    w.mnuEditFindPrevious_Click();
    EXPECT_EQ(start(), 8); // back round from the end, "Foo" passed over
    w.mnuEditFindPrevious_Click();
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(DocumentsTest, UndoAndRedoFollowTheEditorsHistory)
{
    frmMain &w = openWindow();
    MainCommands &c = *w.commands();
    w.rtbSQLScript()->setFocus();
    EXPECT_FALSE(c.mnuEditUndo->isEnabled());
    EXPECT_FALSE(c.mnuEditRedo->isEnabled());
    // The three keys typed in a row form one undo step, so the single undo below empties the
    // editor.
    QTest::keyClicks(w.rtbSQLScript(), "abc");
    EXPECT_TRUE(c.mnuEditUndo->isEnabled());
    EXPECT_FALSE(c.mnuEditRedo->isEnabled());
    c.mnuEditUndo->trigger();
    EXPECT_TRUE(w.rtbSQLScript()->toPlainText().isEmpty());
    EXPECT_FALSE(c.mnuEditUndo->isEnabled());
    EXPECT_TRUE(c.mnuEditRedo->isEnabled());
    // Undo back to the state the script started in also clears the modified flag; the redo at the
    // end sets it again.
    EXPECT_FALSE(w.isModified());
    EXPECT_EQ(c.mnuEditUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(c.mnuEditRedo->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
    EXPECT_EQ(c.mnuEditReplace->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(c.mnuEditFindPrevious->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    c.mnuEditRedo->trigger();
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "abc");
    EXPECT_TRUE(w.isModified());
}

// ---- A long script loaded in slices ------------------------------------------

TEST_F(DocumentsTest, LongScriptIsTheFilesTextOnceLoadedUnlessEditedMeanwhile)
{
    QByteArray bytes;
    // Each round adds a statement and a GO line, all with CR LF, far more than the 1000 characters
    // allowed at once below.
    for (int i = 0; i < 4000; ++i)
        bytes += "SELECT " + QByteArray::number(i) + "\r\nGO\r\n";
    const QString path = script(QStringLiteral("long.sql"), bytes);
    QString expected = QString::fromLatin1(bytes);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    frmMain &w = openWindow();
    ScriptEditor *editor = w.rtbSQLScript();
    // Must be set before the file is opened, as a longer script is loaded in slices only from this
    // length on.
    editor->setLoadAtOnceChars(1000);
    const auto asked = [&] {
        return std::any_of(prompts.calls.begin(), prompts.calls.end(),
                           [](const PromptCall &c) { return c.text == kQuestion; });
    };

    // Untouched: not modified while loading nor after, and never questioned.
    prompts.files.push_back(path);
    w.mnuFileOpen_Click();
    // Makes sure that the file really is loading in slices; otherwise the checks below would pass
    // without testing anything.
    ASSERT_TRUE(editor->isLoading());
    EXPECT_EQ(w.windowTitle(), "Corvalis - long.sql");
    // Lets the event loop run, which brings in the remaining slices.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isLoading(), 30000);
    EXPECT_EQ(editorText(), expected);
    EXPECT_EQ(w.windowTitle(), "Corvalis - long.sql");
    EXPECT_FALSE(w.isModified());
    w.mnuFileNew_Click();
    EXPECT_FALSE(asked());

    // Typed into while loading: modified, and Save waits for the whole text.
    prompts.files.push_back(path);
    w.mnuFileOpen_Click();
    ASSERT_TRUE(editor->isLoading());
    // Typed at the start while the rest is still to come. The later slices must go behind it and
    // must not clear the modified flag.
    type(QStringLiteral("x"));
    EXPECT_EQ(w.windowTitle(), "Corvalis - long.sql *");
    w.mnuFileSave_Click();
    // Save itself has to load the rest first. Writing at once would cut the file down to the part
    // already in the editor.
    EXPECT_FALSE(editor->isLoading());
    EXPECT_EQ(readBytes(path), "x" + bytes);
    EXPECT_EQ(w.windowTitle(), "Corvalis - long.sql");
    EXPECT_FALSE(asked());
}

TEST_F(DocumentsTest, ParseAndFindWaitForALongScriptToLoad)
{
    QByteArray bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += "SELECT " + QByteArray::number(i) + "\nGO\n";
    // The last line stands once in the text and at its very end, so finding it proves that all of
    // it was loaded.
    bytes += "SELECT 'last'\n";
    const QString path = script(QStringLiteral("long.sql"), bytes);
    frmMain &w = openWindow();
    ScriptEditor *editor = w.rtbSQLScript();
    editor->setLoadAtOnceChars(1000);

    prompts.files.push_back(path);
    w.mnuFileOpen_Click();
    ASSERT_TRUE(editor->isLoading());
    // The event loop does not run between Open and this call, so Parse has to finish the loading
    // on its own.
    w.mnuActionParse_Click();
    EXPECT_FALSE(editor->isLoading());
    // 4000 statements from the loop and the last one; the GO lines only separate them.
    ASSERT_EQ(w.statements().size(), 4001);
    EXPECT_TRUE(w.statements().last().SQLText.toString().contains(QStringLiteral("'last'")));
    EXPECT_FALSE(w.isModified());

    prompts.files.push_back(path);
    w.mnuFileOpen_Click();
    ASSERT_TRUE(editor->isLoading());
    prompts.findAnswers.push_back(QStringLiteral("'last'"));
    w.mnuEditFind_Click();
    EXPECT_FALSE(editor->isLoading());
    EXPECT_EQ(editor->textCursor().selectedText(), "'last'");
}

TEST_F(DocumentsTest, ParseSeesAnEditMadeAfterTheScriptWasOpened)
{
    // F8 right after opening reads the text the file gave; an edit after
    // that, even one that keeps the length, is what the next F8 reads. At
    // once and in slices.
    const QString path = script(QStringLiteral("edited.sql"), "SELECT 1\nGO\nSELECT 2\n");
    frmMain &w = openWindow();
    ScriptEditor *editor = w.rtbSQLScript();
    // The first limit is the editor's own, the second is 4 characters, so the 21 characters of
    // this script come in slices. Both ways must give the same results.
    for (const qsizetype atOnce : {ScriptEditor::kLoadAtOnceChars, qsizetype(4)}) {
        editor->setLoadAtOnceChars(atOnce);
        prompts.files.push_back(path);
        w.mnuFileOpen_Click();
        editor->finishLoading();
        // Read as loaded, not copied out of the editor each time.
        EXPECT_EQ(editor->plainText().constData(), editor->plainText().constData()) << atOnce;
        w.mnuActionParse_Click();
        ASSERT_EQ(w.statements().size(), 2) << atOnce;
        EXPECT_EQ(w.statements().at(0).SQLText.toString().trimmed(), "SELECT 1") << atOnce;

        QTextCursor c(editor->document());
        // Position 7 is the digit in "SELECT 1". Inserting over the selected character turns it
        // into "SELECT 7" of the same length, so a check of the length alone would miss the edit.
        c.setPosition(7);
        c.setPosition(8, QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral("7"));
        w.mnuActionParse_Click();
        ASSERT_EQ(w.statements().size(), 2) << atOnce;
        EXPECT_EQ(w.statements().at(0).SQLText.toString().trimmed(), "SELECT 7") << atOnce;
        EXPECT_EQ(w.statements().at(1).SQLText.toString().trimmed(), "SELECT 2") << atOnce;
        // The edit left the script modified, so New asks. No discards it, and the next round opens
        // the file with its first text again.
        prompts.answers.push_back(PromptAnswer::No);
        w.mnuFileNew_Click();
    }
}
