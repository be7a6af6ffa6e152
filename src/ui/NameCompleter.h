#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QCompleter;
class QKeyEvent;
class QPlainTextEdit;
class QStringListModel;

namespace cvls {

// Name completion in the script editor: Ctrl+Space, and with auto popup on,
// two letters of a word or a "name." typed, offer the names the source has
// (tables, views, columns) and the SQL keywords in a popup that narrows as
// the user types; Enter or Tab inserts, Esc closes. It never waits for the
// database: it offers what the source holds at that moment.
class NameCompleter : public QObject
{
    Q_OBJECT
public:
    struct Source
    {
        // True once a connection's names are there (auto popup waits for it).
        std::function<bool()> ready;
        // Table, view and column names, sorted case-insensitively.
        std::function<const QStringList &()> names;
        // The columns of the named table or view (may start reading them).
        std::function<QStringList(const QString &table)> columnsOf;
        // The driver's identifier quote character, empty when none.
        std::function<QString()> quote;
    };

    NameCompleter(QPlainTextEdit &editor, Source source);

    void setAutoPopup(bool on) { mAutoPopup = on; }
    bool autoPopup() const { return mAutoPopup; }
    // Shows the popup for the word at the caret, whatever was typed.
    void complete();
    QCompleter *completer() const { return mCompleter; }
    bool isPopupVisible() const;
    // The source has read more names: a popup that found nothing because
    // they were still being read shows now.
    void namesArrived();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // False when nothing fits (the popup is then hidden).
    bool showFor(bool explicitly);
    bool popupKey(QKeyEvent *key);
    void insertCompletion(const QString &name);
    QString statementAroundCaret(qsizetype *caretInStatement) const;

    QPlainTextEdit &mEditor;
    Source mSource;
    QCompleter *mCompleter = nullptr;
    QStringListModel *mModel = nullptr;
    QStringList mKeywords;
    bool mAutoPopup = true;
    bool mTyped = false;   // the last key typed text
    bool mWaiting = false; // asked for columns that were not read yet
};

} // namespace cvls
