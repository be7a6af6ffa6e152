#pragma once

#include <QFont>
#include <QString>

class QDialog;
class QWidget;

namespace cvls {

class dlgFind;
class dlgSQLError;
// connections
class dlgConnString;
class dlgOpenConnection;

enum class PromptButtons { Ok, YesNoCancel };
enum class PromptIcon { None, Information, Question, Warning, Critical };
enum class PromptAnswer { Ok, Yes, No, Cancel };

struct FileDialogRequest
{
    QString title;
    QString initialDir;
    QString filter;
    QString defaultSuffix;
    QString fileName;
};

// Every question the window asks goes through here, so tests can answer
// without a modal loop.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // A message box; the title is the application's when empty.
    virtual PromptAnswer message(QWidget *owner, const QString &text, const QString &title,
                                 PromptButtons buttons, PromptIcon icon) = 0;

    // Shows the error-action dialog modally; the caller reads its UserAction
    // afterwards (unchanged when it was closed by its frame).
    virtual void errorAction(dlgSQLError &dialog) = 0;

    // Shows the Find dialog modally; the caller reads IsCancelled and
    // SearchString afterwards.
    virtual void findText(dlgFind &dialog) = 0;

    // File and font dialogs: a cancel throws AppError errDialogCancelled.
    virtual QString openFile(QWidget *owner, const FileDialogRequest &request) = 0;
    virtual QString saveFile(QWidget *owner, const FileDialogRequest &request) = 0;
    // The font dialog offers screen fonts only, without effects (underline,
    // strikethrough, colour); what comes back keeps those of `initial`.
    virtual QFont chooseFont(QWidget *owner, const QFont &initial, const QString &title) = 0;

    // Shows one of the program's own dialogs modally (Options, About); the
    // caller reads its result from the dialog afterwards.
    virtual void showModal(QDialog &dialog) = 0;

    // connections: show the loaded dialog modally; it does its own work
    // (opening the connection, copying the string) before it closes.
    virtual void openConnection(dlgOpenConnection &dialog) = 0;
    virtual void connectionString(dlgConnString &dialog) = 0;

    PromptAnswer askYesNoCancel(QWidget *owner, const QString &text, const QString &title = {})
    {
        return message(owner, text, title, PromptButtons::YesNoCancel, PromptIcon::Question);
    }
    void inform(QWidget *owner, const QString &text, const QString &title = {},
                PromptIcon icon = PromptIcon::None)
    {
        message(owner, text, title, PromptButtons::Ok, icon);
    }
};

// The real dialogs.
class QtPrompts : public Prompts
{
public:
    PromptAnswer message(QWidget *owner, const QString &text, const QString &title,
                         PromptButtons buttons, PromptIcon icon) override;
    void errorAction(dlgSQLError &dialog) override;
    void findText(dlgFind &dialog) override;
    QString openFile(QWidget *owner, const FileDialogRequest &request) override;
    QString saveFile(QWidget *owner, const FileDialogRequest &request) override;
    QFont chooseFont(QWidget *owner, const QFont &initial, const QString &title) override;
    void showModal(QDialog &dialog) override;
    // connections
    void openConnection(dlgOpenConnection &dialog) override;
    void connectionString(dlgConnString &dialog) override;
};

// "Corvalis"
QString applicationTitle();

} // namespace cvls
