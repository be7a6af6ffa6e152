/*
 * Answers the program's questions with modal Qt dialogs, each living only for the call. Message
 * boxes report a cancel as an ordinary answer, whereas the file and font dialogs throw, so their
 * callers receive a usable value or an exception.
 */
#include "ui/Prompts.h"

#include "common/AppError.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QMessageBox>

namespace cvls {

QString applicationTitle()
{
    return QStringLiteral("Corvalis");
}

PromptAnswer QtPrompts::message(QWidget *owner, const QString &text, const QString &title,
                                PromptButtons buttons, PromptIcon icon)
{
    QMessageBox box(owner);
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    box.setText(text);
    switch (icon) {
    case PromptIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    if (buttons == PromptButtons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Enter answers Yes unless the user moves to another button.
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    // An Ok box ends here whichever way it is closed. With three buttons, an unexpected result
    // counts as Cancel, so it is not taken for consent.
    default: return buttons == PromptButtons::YesNoCancel ? PromptAnswer::Cancel : PromptAnswer::Ok;
    }
}

// Shared by opening and saving. Empty suffix and file name leave Qt's defaults alone; an accepted
// dialog without a file counts as cancelled.
static QString runFileDialog(QWidget *owner, const FileDialogRequest &r, bool save)
{
    QFileDialog dialog(owner, r.title, r.initialDir, r.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must allow a name that does not exist yet, while opening requires an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
    return dialog.selectedFiles().constFirst();
}

QString QtPrompts::openFile(QWidget *owner, const FileDialogRequest &request)
{
    return runFileDialog(owner, request, false);
}

QString QtPrompts::saveFile(QWidget *owner, const FileDialogRequest &request)
{
    return runFileDialog(owner, request, true);
}

QFont QtPrompts::chooseFont(QWidget *owner, const QFont &initial, const QString &title)
{
    // Qt's own dialog, so that the title shows and the effects can be hidden.
    QFontDialog dialog(owner);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // The dialog finds the style by name, and a plain font's "Normal" is
    // called "Book" or "Regular" by many families: without a name it would
    // preselect the list's first style, often an italic one.
    QFont preset = initial;
    const QString family = initial.family();
    // Takes the first style whose slant and weight match the initial font: oblique counts as
    // italic, and DemiBold or heavier as bold. A bold upright font thus skips "Book" and settles
    // on "Bold". Size 10 serves only this comparison; the preset keeps its own size. Without a
    // match, the preset stays as it was.
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont face = QFontDatabase::font(family, style, 10);
        if ((face.style() != QFont::StyleNormal) == initial.italic()
            && (face.weight() >= QFont::DemiBold) == initial.bold()) {
            preset.setStyleName(style);
            break;
        }
    }
    dialog.setCurrentFont(preset);
    dialog.setWindowTitle(title);
    // The effects group is recognised by its check boxes rather than its title, which may be
    // translated.
    for (QGroupBox *group : dialog.findChildren<QGroupBox *>())
        if (!group->findChildren<QCheckBox *>().isEmpty())
            group->hide();
    if (dialog.exec() != QDialog::Accepted)
        throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
    QFont chosen = dialog.selectedFont();
    // The effects could not be chosen in the dialog, so they are carried over from the initial
    // font.
    chosen.setUnderline(initial.underline());
    chosen.setStrikeOut(initial.strikeOut());
    return chosen;
}

// The result code is not passed on; the dialog object still holds it for the caller.
void QtPrompts::showModal(QDialog &dialog)
{
    dialog.exec();
}

} // namespace cvls
