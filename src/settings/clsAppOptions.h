#pragma once

#include "documents/RecentFiles.h"
#include "settings/ScriptFont.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>

namespace cvls {

// Registry key (under HKEY_CURRENT_USER) that holds every stored option.
inline constexpr QStringView kOptionsKey = u"Software\\Pellandine\\Corvalis";

// The one options object: every user setting and the state carried from one
// run to the next. Creating it loads every stored value; Save() writes them
// back (the destructor saves when Save() has not run).
class clsAppOptions
{
public:
    enum class Mode {
        ReadWrite, // the window program: loads now, saves at the end
        ReadOnly, // tools such as cvls-run: loads, never writes
    };

    explicit clsAppOptions(Mode mode = Mode::ReadWrite);
    // Saves when Save() has not run (ReadWrite only). Never throws: a failure
    // is printed to stderr.
    ~clsAppOptions();

    clsAppOptions(const clsAppOptions &) = delete;
    clsAppOptions &operator=(const clsAppOptions &) = delete;

    // Writes every stored value in its fixed order, under one lock and one
    // file rewrite. Throws AppError 1001 "Unable to create the registry key"
    // when the settings folder or file cannot be created or written. Does
    // nothing in ReadOnly mode. After it, the destructor does not save again.
    void Save();
    bool isReadOnly() const { return mMode == Mode::ReadOnly; }

    // The folder first offered by the Open and Save dialogs; the program's own
    // folder while none has been set. Never stored.
    QString CurrentSearchDirectory() const;
    void setCurrentSearchDirectory(const QString &folder);

    // The shared editor font; created with the default attributes on the
    // first read. Writing replaces the held object.
    std::shared_ptr<ScriptFont> Font();
    void setFont(std::shared_ptr<ScriptFont> font);

    // ConnectionType code as decimal text ("0", "1", "2"). Writing a text that
    // is not a number throws AppError 13 "Type mismatch" (6 "Overflow" when it
    // does not fit 32 bits) and keeps the held value.
    QString LastConnType() const;
    void setLastConnType(const QString &type);

    // Writing an empty or blank text keeps the held value.
    QString LastConnText() const { return mLastConnText; }
    void setLastConnText(const QString &text);
    QString LastConnUserID() const { return mLastConnUserID; }
    void setLastConnUserID(const QString &userId);

    // Seconds a connection's login may take before the open gives up: the
    // stored "LoginTimeout" when it is a positive number, else 15. Read only:
    // the value is set by editing the settings file and never written back.
    int32_t LoginTimeout() const { return mLoginTimeout; }

    // Window placement in twips, as decimal text. Writing rounds to the nearest
    // whole number (halves to even); a text that is not a number throws like
    // setLastConnType.
    QString Window_Left() const { return QString::number(mWindowLeft); }
    QString Window_Top() const { return QString::number(mWindowTop); }
    QString Window_Width() const { return QString::number(mWindowWidth); }
    QString Window_Height() const { return QString::number(mWindowHeight); }
    void setWindow_Left(const QString &twips);
    void setWindow_Top(const QString &twips);
    void setWindow_Width(const QString &twips);
    void setWindow_Height(const QString &twips);

    // Splitter top as a fraction of the client height; stored in hundredths.
    float DividorPosition() const { return mDividorPosition; }
    void setDividorPosition(float position) { mDividorPosition = position; }

    bool AutoOpenFile() const { return mAutoOpenFile; }
    void setAutoOpenFile(bool on) { mAutoOpenFile = on; }
    bool MoveToSQLOnTabClick() const { return mMoveToSQLOnTabClick; }
    void setMoveToSQLOnTabClick(bool on) { mMoveToSQLOnTabClick = on; }
    bool DelimitorPostfix() const { return mDelimitorPostfix; }
    void setDelimitorPostfix(bool on) { mDelimitorPostfix = on; }
    // SQL highlighting in the script editor; on unless stored off. Stored
    // as "SyntaxHighlighting", after the font values.
    bool SyntaxHighlighting() const { return mSyntaxHighlighting; }
    void setSyntaxHighlighting(bool on) { mSyntaxHighlighting = on; }
    // Seconds a statement of the window's runs may take before it is
    // cancelled; 0 (the default) for no limit. Stored as "QueryTimeout",
    // after "SyntaxHighlighting"; a stored or set value out of range reads 0.
    // Name completion pops up while typing (Ctrl+Space works either way).
    bool CompleteWhileTyping() const { return mCompleteWhileTyping; }
    void setCompleteWhileTyping(bool on) { mCompleteWhileTyping = on; }
    // The schema panel: shown or not, its width in pixels (0: not set).
    bool SchemaPanelVisible() const { return mSchemaPanelVisible; }
    void setSchemaPanelVisible(bool on) { mSchemaPanelVisible = on; }
    int32_t SchemaPanelWidth() const { return mSchemaPanelWidth; }
    void setSchemaPanelWidth(int32_t pixels) { mSchemaPanelWidth = pixels > 0 && pixels < 100000 ? pixels : 0; }
    int32_t QueryTimeout() const { return mQueryTimeout; }
    void setQueryTimeout(int32_t seconds);
    static constexpr int32_t kMaxQueryTimeout = 86400;
    // Each run of the window is one transaction where the connection has
    // them; off by default. Stored as "OneTransactionPerRun" once it has
    // been on.
    bool OneTransactionPerRun() const { return mOneTransactionPerRun; }
    void setOneTransactionPerRun(bool on);
    // The Execution Report lists the failures a run went past; off by
    // default. Stored as "ListFailuresInReport" once it has been on.
    bool ListFailuresInReport() const { return mListFailuresInReport; }
    void setListFailuresInReport(bool on);
    // Lines starting with ':' are script commands (":setvar", ":r", ...);
    // off unless stored on. Stored as "ScriptCommands", after "QueryTimeout".
    bool ScriptCommands() const { return mScriptCommands; }
    void setScriptCommands(bool on) { mScriptCommands = on; }
    // Whether runs are recorded in the run history (on unless stored off),
    // and how many days of it are kept (90 unless stored otherwise). Stored
    // as "KeepHistory" and "HistoryDays", after "QueryTimeout".
    bool KeepHistory() const { return mKeepHistory; }
    void setKeepHistory(bool on) { mKeepHistory = on; }
    int32_t HistoryDays() const { return mHistoryDays; }
    // A value out of range keeps 90.
    void setHistoryDays(int32_t days);
    static constexpr int32_t kMaxHistoryDays = 36500;
    // The output area keeps the results of the last runs, offered in a
    // choice above the statement tabs; off unless stored on. Stored as
    // "KeepLastRuns" in a key of its own.
    bool KeepLastRuns() const { return mKeepLastRuns; }
    void setKeepLastRuns(bool on) { mKeepLastRuns = on; }

    int32_t DefaultErrorAction() const { return mDefaultErrorAction; }
    void setDefaultErrorAction(int32_t action) { mDefaultErrorAction = action; }
    int32_t LastErrorPromptAction() const { return mLastErrorPromptAction; }
    void setLastErrorPromptAction(int32_t action) { mLastErrorPromptAction = action; }

    // Held and stored exactly as set: no trimming, case kept.
    QString Delimitor() const { return mDelimitor; }
    void setDelimitor(const QString &delimitor) { mDelimitor = delimitor; }

    // Recent files, slot 0 the most recent; an empty slot is empty text.
    QString MRU1() const { return mMRU[0]; }
    QString MRU2() const { return mMRU[1]; }
    QString MRU3() const { return mMRU[2]; }
    QString MRU4() const { return mMRU[3]; }
    // Slot `index` (0 to 3); a null QString for any other index.
    QString GetMRU(int index) const;
    // Puts an existing file at the top: a path already listed (same letters,
    // same case) moves up, a new one pushes the oldest out. A path that names
    // no file changes nothing.
    void AddMRU(const QString &path);
    // Takes a path out of the list (a file that has gone); later entries move up.
    void RemoveMRU(const QString &path);

private:
    void load();

    Mode mMode;
    bool mSaved = false;
    QString mCurrentSearchDirectory;
    std::shared_ptr<ScriptFont> mFont;
    int32_t mLastConnType = 0;
    QString mLastConnText;
    QString mLastConnUserID;
    int32_t mLoginTimeout = 15;
    int32_t mQueryTimeout = 0;
    int32_t mWindowLeft = 0;
    int32_t mWindowTop = 0;
    int32_t mWindowWidth = 0;
    int32_t mWindowHeight = 0;
    float mDividorPosition = 0.0f;
    RecentFileList mMRU;
    bool mAutoOpenFile = false;
    bool mAutoOpenConn = false;
    bool mMoveToSQLOnTabClick = false;
    int32_t mDefaultErrorAction = 0;
    int32_t mLastErrorPromptAction = 0;
    QString mDelimitor = QStringLiteral("GO");
    bool mDelimitorPostfix = false;
    bool mSyntaxHighlighting = true;
    bool mOneTransactionPerRun = false;
    bool mOneTransactionStored = false;
    bool mListFailuresInReport = false;
    bool mListFailuresStored = false;
    bool mScriptCommands = false;
    bool mKeepHistory = true;
    int32_t mHistoryDays = 90;
    bool mCompleteWhileTyping = true;
    bool mSchemaPanelVisible = false;
    int32_t mSchemaPanelWidth = 0;
    bool mKeepLastRuns = false;
};

} // namespace cvls
