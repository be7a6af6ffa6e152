// The document side of the main window: New, Open, Save, Save As, Exit, the
// save question, the caption, the recent-file items and Find.
#include "mainwindow/frmMain.h"

#include "common/AppError.h"
#include "dialogs/dlgFind.h"
#include "documents/PathParts.h"
#include "documents/RecentFiles.h"
#include "documents/TextSearch.h"
#include "mainwindow/ScriptLoading.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

namespace cvls {

namespace {

const QString kSaveQuestion
    = QStringLiteral("The current file has been modified.  Would you like to save it?");
const QString kSaveQuestionTitle = QStringLiteral("File has been changed");
const QString kOpenTitle = QStringLiteral("Open SQL Script");
const QString kSaveTitle = QStringLiteral("Save SQL Script");
// "*.*" would hide names without a dot here, so "All Files" matches every name.
const QString kScriptFilter = QStringLiteral("SQL Script Files  (*.sql);;All Files (*)");
// Lower case: on this system "x.SQL" would not match the "*.sql" filter.
const QString kScriptSuffix = QStringLiteral("sql");

AppError userCancelled()
{
    return AppError(errUserCancelled, QStringLiteral("User cancelled operation"),
        QStringLiteral("frmMain.SaveIfDirty"));
}

// The editor's text as the file holds it. The plain-text form would turn
// no-break spaces into blanks; the raw form only needs its paragraph marks.
QString editorText(const QPlainTextEdit *editor)
{
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

// ---- Caption and change notification ---------------------------------------

void frmMain::UpdateCaption()
{
    if (mFileName == kNewFileName) {
        setWindowTitle(applicationTitle() + (mModified ? QStringLiteral("*") : QString()));
        return;
    }
    setWindowTitle(applicationTitle() + QStringLiteral(" - ") + GetFileName(mFileName)
        + (mModified ? QStringLiteral(" *") : QString()));
}

void frmMain::rtbSQLScript_Change()
{
    if (mIgnoreChange)
        return;
    // Runs on every keystroke: nothing here may read the whole text.
    mModified = true;
    UpdateCaption();
    RefreshCommandState();
}

// ---- The save question -----------------------------------------------------

void frmMain::SaveIfDirty()
{
    if (!mModified)
        return;
    switch (mPrompts.askYesNoCancel(this, kSaveQuestion, kSaveQuestionTitle)) {
    case PromptAnswer::Yes:
        // A save that did not complete stops the caller like Cancel: going on
        // would throw the text away.
        if (!SaveScript(false))
            throw userCancelled();
        return;
    case PromptAnswer::No:
        return;
    default:
        throw userCancelled();
    }
}

bool frmMain::QueryUnload()
{
    try {
        SaveIfDirty();
    } catch (const AppError &e) {
        if (e.number() == errUserCancelled)
            return false;
    }
    return true;
}

void frmMain::reportFailure(const AppError &error)
{
    if (!error.isCancel())
        mPrompts.inform(this, error.description());
}

// ---- File commands -----------------------------------------------------------

FileDialogRequest frmMain::scriptFileDialog(const QString &title) const
{
    FileDialogRequest request;
    request.title = title;
    request.initialDir = mOptions.CurrentSearchDirectory();
    request.filter = kScriptFilter;
    request.defaultSuffix = kScriptSuffix;
    request.fileName = GetFileName(mDialogFileName);
    return request;
}

void frmMain::mnuFileNew_Click()
{
    if (refusedDuringRun())
        return;
    try {
        SaveIfDirty();
        {
            const QScopedValueRollback ignoring(mIgnoreChange, true);
            rtbSQLScript->clear();
        }
        mFileName = kNewFileName;
        mModified = false;
        mScriptEncoding = ScriptEncoding::Utf8;
        mScriptBom = false;
        UpdateCaption();
    } catch (const AppError &e) {
        reportFailure(e);
    }
    RefreshCommandState();
}

void frmMain::mnuFileOpen_Click()
{
    if (refusedDuringRun())
        return;
    try {
        const QString path = mPrompts.openFile(this, scriptFileDialog(kOpenTitle));
        mDialogFileName = path;
        OpenScriptFile(path);
    } catch (const AppError &e) {
        reportFailure(e);
    }
    RefreshCommandState();
}

void frmMain::mnuFileSave_Click()
{
    SaveScript(false);
}

void frmMain::mnuFileSaveAs_Click()
{
    SaveScript(true);
}

bool frmMain::SaveScript(bool askForName)
{
    bool saved = false;
    try {
        QString target = mFileName;
        if (askForName || mFileName == kNewFileName) {
            target = mPrompts.saveFile(this, scriptFileDialog(kSaveTitle));
            mDialogFileName = target;
            mOptions.setCurrentSearchDirectory(GetFilePath(target));
        }
        const ScriptSaveResult result
            = SaveScriptFile(target, editorText(rtbSQLScript), mScriptEncoding, mScriptBom);
        // The name is taken only once the file is written: a script named
        // after a file that was never written could not be saved elsewhere.
        mFileName = target;
        mScriptEncoding = result.encoding;
        mScriptBom = mScriptBom && result.encoding == ScriptEncoding::Utf8;
        mModified = false;
        UpdateCaption();
        saved = true;
        if (result.switchedToUtf8) {
            mPrompts.inform(this,
                QStringLiteral("\"%1\" was saved as UTF-8: its text holds "
                               "characters that Windows-1252 cannot store.")
                    .arg(target));
        }
    } catch (const AppError &e) {
        reportFailure(e);
    }
    RefreshCommandState();
    return saved;
}

void frmMain::mnuFileExit_Click()
{
    if (!close())
        RefreshCommandState();
}

void frmMain::OpenScriptFile(const QString &path)
{
    // A folder is left to the loader, which names the reason.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        mPrompts.inform(this, path + QStringLiteral(" no longer exists."));
        return;
    }
    try {
        SaveIfDirty();
        mOptions.setCurrentSearchDirectory(GetFilePath(path));
        const LoadedScript script = LoadScriptForEditor(path);
        {
            const QScopedValueRollback ignoring(mIgnoreChange, true);
            rtbSQLScript->setPlainText(script.text);
        }
        mScriptEncoding = script.encoding;
        mScriptBom = script.bom;
        mFileName = path;
        mModified = false;
        UpdateCaption();
        mOptions.AddMRU(mFileName);
        RefreshRecentFilesMenu();
    } catch (const AppError &e) {
        reportFailure(e);
    }
}

void frmMain::OpenFirstScript(const QString &commandLine)
{
    // A path that names no file is passed over without a word, as is a
    // recent file that has gone: the editor then starts empty.
    if (FileExists(commandLine))
        OpenScriptFile(commandLine);
    else if (mOptions.AutoOpenFile() && FileExists(mOptions.MRU1()))
        OpenScriptFile(mOptions.MRU1());
    RefreshRecentFilesMenu();
}

// ---- Recent files ----------------------------------------------------------

void frmMain::RefreshRecentFilesMenu()
{
    RecentFileList list;
    for (int i = 0; i < 4; ++i)
        list[size_t(i)] = mOptions.GetMRU(i);
    const RecentFilesMenu menu = RecentFilesMenuFor(list);
    if (QAction *separator = recentFileItem(0))
        separator->setVisible(menu.separatorVisible);
    for (int n = 1; n <= 4; ++n) {
        QAction *item = recentFileItem(n);
        if (!item)
            continue;
        item->setVisible(menu.visible[size_t(n - 1)]);
        if (menu.visible[size_t(n - 1)])
            item->setText(menu.captions[size_t(n - 1)]);
    }
}

void frmMain::mnuFileMRU_Click(int index)
{
    if (refusedDuringRun())
        return;
    const QString path = mOptions.GetMRU(index - 1);
    if (path.isEmpty())
        return;
    const bool vanished = !QFileInfo::exists(path);
    OpenScriptFile(path);
    if (vanished) {
        mOptions.RemoveMRU(path);
        RefreshRecentFilesMenu();
    }
    RefreshCommandState();
}

// ---- Find ------------------------------------------------------------------

void frmMain::mnuEditFind_Click()
{
    dlgFind dialog(this);
    QString selected = rtbSQLScript->textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    dialog.setSearchString(selected);
    mPrompts.showModal(dialog);
    if (dialog.IsCancelled())
        return;
    mSearchText = dialog.SearchString();
    mSearchStart = rtbSQLScript->textCursor().selectionStart();
    FindNextMatch();
}

void frmMain::mnuEditFindNext_Click()
{
    if (mSearchText.isEmpty())
        mnuEditFind_Click();
    else
        FindNextMatch();
}

void frmMain::FindNextMatch()
{
    // An empty text confirmed in the dialog searches for nothing.
    if (mSearchText.isEmpty())
        return;
    const QTextCursor current = rtbSQLScript->textCursor();
    const qsizetype found = NextMatchPosition(editorText(rtbSQLScript), mSearchText,
        current.selectionStart(), current.selectionEnd(), mSearchStart);
    if (found < 0) {
        mPrompts.inform(this, QStringLiteral("'") + mSearchText + QStringLiteral("' not found."));
        return;
    }
    QTextCursor match(rtbSQLScript->document());
    match.setPosition(int(found));
    match.setPosition(int(found + mSearchText.size()), QTextCursor::KeepAnchor);
    rtbSQLScript->setTextCursor(match);
    rtbSQLScript->ensureCursorVisible();
}

} // namespace cvls
