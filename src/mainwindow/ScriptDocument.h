#pragma once

#include "documents/ScriptFile.h"
#include "documents/TextSearch.h"

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace cvls {

class AppError;
class MainCommands;
class Prompts;
class ScriptEditor;
class clsAppOptions;
struct FileDialogRequest;

// The script document: the file the editor's text belongs to, how that file
// was written (encoding and BOM, to write it back the same way), whether the
// text changed since, and the commands that load and store it: New, Open,
// Save, Save As, the recent files, the save question (SaveIfDirty) and Find
// with its search text. It owns that state and nothing else; the editor
// widget and the menus belong to the window, which builds this part and
// shows its caption.
class ScriptDocument : public QObject
{
    Q_OBJECT
public:
    ScriptDocument(ScriptEditor &editor, clsAppOptions &options, Prompts &prompts,
                   MainCommands &commands, QWidget &owner);

    static const QString kNewFileName; // "##NEWFILE##"

    // The commands that replace the text ask this first and do nothing
    // while it says no (a run holds the statement list).
    void setMayReplaceText(std::function<bool()> allowed) { mMayReplaceText = std::move(allowed); }

    QString fileName() const { return mFileName; }
    bool isModified() const { return mModified; }
    ScriptEncoding scriptEncoding() const { return mScriptEncoding; }
    QString searchText() const { return mSearchText; }
    qsizetype searchStart() const { return mSearchStart; }
    SearchSettings searchSettings() const { return mSearchSettings; }
    // The window title for this document.
    QString caption() const;

    // While true, edits of the editor do not mark the script modified (a
    // font applied to the panes, text loaded from a file).
    bool isIgnoringChanges() const { return mIgnoreChange; }
    void setIgnoringChanges(bool ignore) { mIgnoreChange = ignore; }

    // Offers to save a modified script; throws AppError 11 when the user
    // cancels or the save they asked for did not complete.
    void SaveIfDirty();
    // The save question at closing; false when the window must stay.
    bool QueryUnload();
    void reportFailure(const AppError &error);

    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileMRU_Click(int index); // 1..4
    void mnuEditFind_Click();
    void mnuEditFindNext_Click();
    void mnuEditFindPrevious_Click();
    void mnuEditReplace_Click();

    // The file named on the command line, else the last one when the
    // options say so.
    void OpenFirstScript(const QString &commandLine);
    void OpenScriptFile(const QString &path);
    void RefreshRecentFilesMenu();

Q_SIGNALS:
    // The file name or the modified state changed: caption and commands.
    void changed();

private:
    void rtbSQLScript_Change();
    // The text as it is now is the one in the file (or the empty new one).
    void markSaved();
    bool textDiffersFromSaved() const;
    bool SaveScript(bool askForName);
    FileDialogRequest scriptFileDialog(const QString &title) const;
    void FindNextMatch();
    void FindPreviousMatch();
    void selectMatch(qsizetype at);
    void notFound();
    // Takes the dialog's text and settings; a new text starts a new pass.
    void takeSearch(const class dlgFind &dialog);
    bool selectionMatches() const;
    void ReplaceMatch();
    void ReplaceAllMatches(const QString &replacement);
    bool refused() const { return mMayReplaceText && !mMayReplaceText(); }

    ScriptEditor &mEditor;
    clsAppOptions &mOptions;
    Prompts &mPrompts;
    MainCommands &mCommands;
    QWidget &mOwner;
    std::function<bool()> mMayReplaceText;

    QString mFileName = kNewFileName;
    ScriptEncoding mScriptEncoding = ScriptEncoding::Utf8;
    bool mScriptBom = false;
    bool mModified = false;
    bool mIgnoreChange = false;
    QString mSearchText;
    qsizetype mSearchStart = 0;
    SearchSettings mSearchSettings;
    QString mReplaceText;
    // The name chosen at the previous use of the file dialog.
    QString mDialogFileName;
};

} // namespace cvls
