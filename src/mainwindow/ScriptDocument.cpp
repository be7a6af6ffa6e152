/*
 * Keeps one SQL script between the editor and its file: loading, saving, the question about
 * unsaved changes, the recent files, and find and replace. Commands that would discard text first
 * go through SaveIfDirty(), which throws to stop them, and their catch blocks pass errors to
 * reportFailure(). The modified state is followed through the document's signals, silenced by
 * mIgnoreChange while the code itself changes the text, and each change is announced with
 * changed(). Searches work on a copy of the text whose indexes equal cursor positions, and share
 * the search text, settings and starting point of the last dialog.
 */
#include "mainwindow/ScriptDocument.h"

#include "common/AppError.h"
#include "dialogs/dlgFind.h"
#include "documents/PathParts.h"
#include "documents/RecentFiles.h"
#include "documents/TextSearch.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/ScriptLoading.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"
#include "ui/ScriptEditor.h"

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

// Thrown rather than returned, so that New and Open leave their try block before they replace
// anything. QueryUnload() recognises it by its number.
AppError userCancelled()
{
    return AppError(errUserCancelled, QStringLiteral("User cancelled operation"),
        QStringLiteral("frmMain.SaveIfDirty"));
}

// The editor's text as the file holds it. The plain-text form would turn
// no-break spaces into blanks; the raw form only needs its paragraph marks.
QString editorText(ScriptEditor *editor)
{
    // A long script may still be coming in; without this a save would write only the part that has
    // arrived.
    editor->finishLoading();
    // One character is exchanged for one character, so an index in this text is also a cursor
    // position in the document. The search and replace code relies on that.
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

// Stands in mFileName for a script without a file; SaveScript() then asks for a name and caption()
// shows none.
const QString ScriptDocument::kNewFileName = QStringLiteral("##NEWFILE##");

ScriptDocument::ScriptDocument(ScriptEditor &editor, clsAppOptions &options, Prompts &prompts,
                               MainCommands &commands, QWidget &owner)
    : QObject(&owner), mEditor(editor), mOptions(options), mPrompts(prompts),
      mCommands(commands), mOwner(owner)
{
    connect(&mEditor, &QPlainTextEdit::textChanged, this, &ScriptDocument::rtbSQLScript_Change);
    // The document knows when undo or redo brings the text back to the
    // state it had at the last load or save.
    connect(mEditor.document(), &QTextDocument::modificationChanged, this, [this] {
        // The state flips only when it really differs from mModified, so an ordinary edit does not
        // announce the same change here again.
        if (mIgnoreChange || mEditor.isAddingLoadedText() || textDiffersFromSaved() == mModified)
            return;
        mModified = !mModified;
        Q_EMIT changed();
    });
    // The rest of a long script came in: it is the file's text, unless the
    // user changed it meanwhile.
    connect(&mEditor, &ScriptEditor::loadingFinished, this, [this] {
        if (!mModified)
            markSaved();
        Q_EMIT changed();
    });
}

// ---- Caption and change notification ---------------------------------------

QString ScriptDocument::caption() const
{
    // With a.sql changed, the caption ends in " - a.sql *"; a changed new script has just "*"
    // straight after the title.
    if (mFileName == kNewFileName)
        return applicationTitle() + (mModified ? QStringLiteral("*") : QString());
    return applicationTitle() + QStringLiteral(" - ") + GetFileName(mFileName)
        + (mModified ? QStringLiteral(" *") : QString());
}

void ScriptDocument::rtbSQLScript_Change()
{
    if (mIgnoreChange || mEditor.isAddingLoadedText())
        return;
    // Runs on every keystroke: nothing here may read the whole text.
    mModified = textDiffersFromSaved();
    Q_EMIT changed();
}

bool ScriptDocument::textDiffersFromSaved() const
{
    // A change that left no undo history (the whole text replaced) cannot be
    // undone back to the saved state, so it counts as a change.
    const QTextDocument *document = mEditor.document();
    // After typing and undoing, the document is unmodified but a redo is available, so the result
    // is false. With no history at all, as straight after clear(), it is true even for an
    // unmodified document; markSaved() therefore sets mModified itself instead of asking here.
    return document->isModified()
        || (!document->isUndoAvailable() && !document->isRedoAvailable());
}

void ScriptDocument::markSaved()
{
    // setModified(false) can emit modificationChanged. With an empty undo history the handler
    // would find a difference and turn mModified back on.
    const QScopedValueRollback ignoring(mIgnoreChange, true);
    mEditor.document()->setModified(false);
    mModified = false;
}

// ---- The save question -----------------------------------------------------

void ScriptDocument::SaveIfDirty()
{
    // Returning normally means the caller may discard the text: it was unchanged, was saved, or
    // the user answered No. Every other outcome throws, so call this inside a try block.
    if (!mModified)
        return;
    switch (mPrompts.askYesNoCancel(&mOwner, kSaveQuestion, kSaveQuestionTitle)) {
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

// A save that fails also gives false: SaveScript() reports the error and returns false, and
// SaveIfDirty() turns that into the cancel error tested here.
bool ScriptDocument::QueryUnload()
{
    try {
        SaveIfDirty();
    } catch (const AppError &e) {
        if (e.number() == errUserCancelled)
            return false;
    }
    return true;
}

void ScriptDocument::reportFailure(const AppError &error)
{
    if (!error.isCancel())
        mPrompts.inform(&mOwner, error.description());
}

// ---- File commands -----------------------------------------------------------

FileDialogRequest ScriptDocument::scriptFileDialog(const QString &title) const
{
    FileDialogRequest request;
    request.title = title;
    request.initialDir = mOptions.CurrentSearchDirectory();
    request.filter = kScriptFilter;
    request.defaultSuffix = kScriptSuffix;
    request.fileName = GetFileName(mDialogFileName);
    return request;
}

void ScriptDocument::mnuFileNew_Click()
{
    if (refused())
        return;
    try {
        SaveIfDirty();
        {
            const QScopedValueRollback ignoring(mIgnoreChange, true);
            // clear() emits textChanged, which would mark the new script as changed if it were not
            // ignored.
            mEditor.clear();
        }
        mFileName = kNewFileName;
        markSaved();
        // Without this reset the new script would be saved in the encoding, and with the byte
        // order mark, of the file that was open before.
        mScriptEncoding = ScriptEncoding::Utf8;
        mScriptBom = false;
    } catch (const AppError &e) {
        reportFailure(e);
    }
    Q_EMIT changed();
}

void ScriptDocument::mnuFileOpen_Click()
{
    if (refused())
        return;
    try {
        const QString path = mPrompts.openFile(&mOwner, scriptFileDialog(kOpenTitle));
        // Remembered before loading, so the next file dialog proposes this name even if the file
        // cannot be opened.
        mDialogFileName = path;
        OpenScriptFile(path);
    } catch (const AppError &e) {
        reportFailure(e);
    }
    Q_EMIT changed();
}

void ScriptDocument::mnuFileSave_Click()
{
    SaveScript(false);
}

void ScriptDocument::mnuFileSaveAs_Click()
{
    SaveScript(true);
}

// True only when the file was written. SaveIfDirty() depends on this to decide whether the text
// may be discarded, so a failure is both reported and returned.
bool ScriptDocument::SaveScript(bool askForName)
{
    bool saved = false;
    try {
        QString target = mFileName;
        if (askForName || mFileName == kNewFileName) {
            target = mPrompts.saveFile(&mOwner, scriptFileDialog(kSaveTitle));
            mDialogFileName = target;
            mOptions.setCurrentSearchDirectory(GetFilePath(target));
        }
        const ScriptSaveResult result
            = SaveScriptFile(target, editorText(&mEditor), mScriptEncoding, mScriptBom);
        // The name is taken only once the file is written: a script named
        // after a file that was never written could not be saved elsewhere.
        mFileName = target;
        // The encoding really used becomes the script's own, so after a switch to UTF-8 the next
        // save starts from UTF-8.
        mScriptEncoding = result.encoding;
        // A mark is kept only if the script had one and was written as UTF-8; a script switched to
        // UTF-8 that had no mark does not gain one.
        mScriptBom = mScriptBom && result.encoding == ScriptEncoding::Utf8;
        markSaved();
        saved = true;
        // Told only after the script counts as saved, since the switch is a notice and not a
        // failure.
        if (result.switchedToUtf8) {
            mPrompts.inform(&mOwner,
                QStringLiteral("\"%1\" was saved as UTF-8: its text holds "
                               "characters that Windows-1252 cannot store.")
                    .arg(target));
        }
    } catch (const AppError &e) {
        reportFailure(e);
    }
    Q_EMIT changed();
    return saved;
}

void ScriptDocument::OpenScriptFile(const QString &path)
{
    // A folder is left to the loader, which names the reason.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        mPrompts.inform(&mOwner, path + QStringLiteral(" no longer exists."));
        return;
    }
    try {
        // The question comes before anything changes, so Cancel leaves text, name, encoding and
        // search folder as they were.
        SaveIfDirty();
        mOptions.setCurrentSearchDirectory(GetFilePath(path));
        // Loaded in full before the editor is touched: if reading throws, the old text stays with
        // its own name and encoding.
        LoadedScript script = LoadScriptForEditor(path);
        {
            const QScopedValueRollback ignoring(mIgnoreChange, true);
            mEditor.loadText(std::move(script.text));
        }
        mScriptEncoding = script.encoding;
        mScriptBom = script.bom;
        mFileName = path;
        // Needed here although loadingFinished does the same, because a long text may still be
        // arriving and its first part must not count as a change.
        markSaved();
        // Reached only after a successful load, so a file that could not be read does not enter
        // the recent list.
        mOptions.AddMRU(mFileName);
        RefreshRecentFilesMenu();
        Q_EMIT changed();
    } catch (const AppError &e) {
        reportFailure(e);
    }
}

void ScriptDocument::OpenFirstScript(const QString &commandLine)
{
    // A path that names no file is passed over without a word, as is a
    // recent file that has gone: the editor then starts empty.
    if (FileExists(commandLine))
        OpenScriptFile(commandLine);
    else if (mOptions.AutoOpenFile() && FileExists(mOptions.MRU1()))
        OpenScriptFile(mOptions.MRU1());
    // Runs whichever branch was taken, since the menu needs filling even when no script was
    // opened.
    RefreshRecentFilesMenu();
}

// ---- Recent files ----------------------------------------------------------

void ScriptDocument::RefreshRecentFilesMenu()
{
    RecentFileList list;
    for (int i = 0; i < 4; ++i)
        list[size_t(i)] = mOptions.GetMRU(i);
    const RecentFilesMenu menu = RecentFilesMenuFor(list);
    // Slot 0 of mnuFileMRU is the separator and slots 1 to 4 are the files, while the options and
    // the menu data count from 0: slot 1 shows GetMRU(0). Actions that do not exist are skipped.
    if (QAction *separator = mCommands.mnuFileMRU[0])
        separator->setVisible(menu.separatorVisible);
    for (int n = 1; n <= 4; ++n) {
        QAction *item = mCommands.mnuFileMRU[n];
        if (!item)
            continue;
        item->setVisible(menu.visible[size_t(n - 1)]);
        if (menu.visible[size_t(n - 1)])
            item->setText(menu.captions[size_t(n - 1)]);
    }
}

void ScriptDocument::mnuFileMRU_Click(int index)
{
    if (refused())
        return;
    const QString path = mOptions.GetMRU(index - 1);
    if (path.isEmpty())
        return;
    // Noted before the call, because OpenScriptFile() reports a missing file but does not tell its
    // caller. Only a vanished file loses its entry; one that exists but fails to load keeps it.
    const bool vanished = !QFileInfo::exists(path);
    OpenScriptFile(path);
    if (vanished) {
        mOptions.RemoveMRU(path);
        RefreshRecentFilesMenu();
    }
    Q_EMIT changed();
}

// ---- Find and Replace --------------------------------------------------------

void ScriptDocument::mnuEditFind_Click()
{
    dlgFind dialog(&mOwner);
    QString selected = mEditor.textCursor().selectedText();
    // selectedText() separates lines with the paragraph mark, while the searched text uses
    // newlines; unconverted, a selection over several lines would never be found.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    dialog.setSearchString(selected);
    dialog.setSettings(mSearchSettings);
    mPrompts.showModal(dialog);
    // Cancel leaves the earlier search in place, so Find Next goes on with the old text.
    if (dialog.IsCancelled())
        return;
    mSearchText = dialog.SearchString();
    mSearchSettings = dialog.settings();
    // Marks where this pass over the text begins. FindNextMatch() hands it on with every step, so
    // it must stay fixed between steps.
    mSearchStart = mEditor.textCursor().selectionStart();
    FindNextMatch();
}

void ScriptDocument::mnuEditFindNext_Click()
{
    if (mSearchText.isEmpty())
        mnuEditFind_Click();
    else
        FindNextMatch();
}

void ScriptDocument::mnuEditFindPrevious_Click()
{
    if (mSearchText.isEmpty())
        mnuEditFind_Click();
    else
        FindPreviousMatch();
}

void ScriptDocument::FindNextMatch()
{
    // An empty text confirmed in the dialog searches for nothing.
    if (mSearchText.isEmpty())
        return;
    const QTextCursor current = mEditor.textCursor();
    const qsizetype found = NextMatchPosition(editorText(&mEditor), mSearchText,
        current.selectionStart(), current.selectionEnd(), mSearchStart, mSearchSettings);
    if (found < 0)
        notFound();
    else
        selectMatch(found);
}

void ScriptDocument::FindPreviousMatch()
{
    if (mSearchText.isEmpty())
        return;
    // The backward search gets only the selection's start, not mSearchStart: the start of a pass
    // matters to the forward search alone.
    const qsizetype found = PreviousMatchPosition(editorText(&mEditor), mSearchText,
        mEditor.textCursor().selectionStart(), mSearchSettings);
    if (found < 0)
        notFound();
    else
        selectMatch(found);
}

void ScriptDocument::notFound()
{
    mPrompts.inform(&mOwner, QStringLiteral("'") + mSearchText + QStringLiteral("' not found."));
}

// The end is reckoned from the length of the search text, so a match must be exactly as long as
// what was searched for.
void ScriptDocument::selectMatch(qsizetype at)
{
    QTextCursor match(mEditor.document());
    match.setPosition(int(at));
    match.setPosition(int(at + mSearchText.size()), QTextCursor::KeepAnchor);
    mEditor.setTextCursor(match);
    mEditor.ensureCursorVisible();
}

void ScriptDocument::takeSearch(const dlgFind &dialog)
{
    // Compared before the members are overwritten. Pressing Find Next again with the same search
    // keeps the pass going; another text, case or whole-word setting starts a new one at the
    // selection. A changed replacement alone does not.
    const SearchSettings settings = dialog.settings();
    if (dialog.SearchString() != mSearchText || settings.matchCase != mSearchSettings.matchCase
        || settings.wholeWord != mSearchSettings.wholeWord)
        mSearchStart = mEditor.textCursor().selectionStart();
    mSearchText = dialog.SearchString();
    mSearchSettings = settings;
    mReplaceText = dialog.ReplaceString();
}

// Searches from the selection's start and asks that the hit begin right there and be as long as
// the selection. Using IndexOfMatch() applies the same case and whole-word settings as the search
// that made the selection.
bool ScriptDocument::selectionMatches() const
{
    const QTextCursor current = mEditor.textCursor();
    if (!current.hasSelection() || mSearchText.isEmpty())
        return false;
    return IndexOfMatch(editorText(&mEditor), mSearchText, current.selectionStart(),
               mSearchSettings)
            == current.selectionStart()
        && current.selectionEnd() - current.selectionStart() == mSearchText.size();
}

// The dialog stays open while its buttons work, each first taking over the fields through
// takeSearch(). The handlers hold a reference to this local dialog; their connections end when it
// is destroyed.
void ScriptDocument::mnuEditReplace_Click()
{
    dlgFind dialog(&mOwner);
    dialog.setReplaceMode(true);
    QString selected = mEditor.textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // A selection wins over the last search text, which is offered again only when nothing is
    // selected.
    dialog.setSearchString(selected.isEmpty() ? mSearchText : selected);
    dialog.setReplaceString(mReplaceText);
    dialog.setSettings(mSearchSettings);
    connect(&dialog, &dlgFind::findNextRequested, this, [this, &dialog] {
        takeSearch(dialog);
        FindNextMatch();
    });
    connect(&dialog, &dlgFind::replaceRequested, this, [this, &dialog] {
        takeSearch(dialog);
        ReplaceMatch();
    });
    connect(&dialog, &dlgFind::replaceAllRequested, this, [this, &dialog] {
        takeSearch(dialog);
        ReplaceAllMatches(mReplaceText);
    });
    mPrompts.showModal(dialog);
}

void ScriptDocument::ReplaceMatch()
{
    if (mSearchText.isEmpty())
        return;
    // The first press finds the text; the next replaces what it found.
    if (selectionMatches()) {
        QTextCursor current = mEditor.textCursor();
        const int start = current.selectionStart();
        // Replaces the selected match. Text behind it moves by the difference in length, and so
        // must the start of the pass: replacing "ab" by "abcd" at 10 moves a start of 40 to 42.
        current.insertText(mReplaceText);
        // The pass goes on after the new text, not inside it.
        if (start < mSearchStart)
            mSearchStart += mReplaceText.size() - mSearchText.size();
        // insertText() leaves the cursor without a selection, so the new text is selected again;
        // its two ends tell FindNextMatch() where to go on.
        current.setPosition(start);
        current.setPosition(start + int(mReplaceText.size()), QTextCursor::KeepAnchor);
        mEditor.setTextCursor(current);
    }
    // Runs with or without a replacement, so the next match is already selected for the following
    // press.
    FindNextMatch();
}

void ScriptDocument::ReplaceAllMatches(const QString &replacement)
{
    if (mSearchText.isEmpty())
        return;
    const QString text = editorText(&mEditor);
    // All places are collected before the first change, so a replacement that contains the search
    // text is not replaced again. Each search resumes behind the last match, so matches do not
    // overlap: "aa" in "aaaa" is found at 0 and 2, not at 1.
    QList<qsizetype> found;
    for (qsizetype at = IndexOfMatch(text, mSearchText, 0, mSearchSettings); at >= 0;
         at = IndexOfMatch(text, mSearchText, at + mSearchText.size(), mSearchSettings))
        found.append(at);
    if (found.isEmpty()) {
        notFound();
        return;
    }
    // One undo step for the lot, from the end so earlier positions hold.
    QTextCursor cursor(mEditor.document());
    cursor.beginEditBlock();
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        cursor.setPosition(int(found[i]));
        cursor.setPosition(int(found[i] + mSearchText.size()), QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }
    cursor.endEditBlock();
    mPrompts.inform(&mOwner, found.size() == 1
            ? QStringLiteral("1 occurrence of '%1' replaced.").arg(mSearchText)
            : QStringLiteral("%1 occurrences of '%2' replaced.").arg(found.size()).arg(mSearchText));
}

} // namespace cvls
