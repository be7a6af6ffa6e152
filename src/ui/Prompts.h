#pragma once

#include <QFont>
#include <QString>

class QDialog;
class QWidget;

namespace cvls {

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

    // File and font dialogs: a cancel throws AppError errDialogCancelled.
    virtual QString openFile(QWidget *owner, const FileDialogRequest &request) = 0;
    virtual QString saveFile(QWidget *owner, const FileDialogRequest &request) = 0;
    // The font dialog offers screen fonts only, without effects (underline,
    // strikethrough, colour); what comes back keeps those of `initial`.
    virtual QFont chooseFont(QWidget *owner, const QFont &initial, const QString &title) = 0;

    // Shows one of the program's own dialogs modally (error action, Find,
    // Connect, Options, About...); the dialog does its own work before it
    // closes, and the caller reads its result from it afterwards.
    virtual void showModal(QDialog &dialog) = 0;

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
    QString openFile(QWidget *owner, const FileDialogRequest &request) override;
    QString saveFile(QWidget *owner, const FileDialogRequest &request) override;
    QFont chooseFont(QWidget *owner, const QFont &initial, const QString &title) override;
    void showModal(QDialog &dialog) override;
};

// "Corvalis"
QString applicationTitle();

} // namespace cvls
