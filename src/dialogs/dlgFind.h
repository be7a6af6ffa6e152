#pragma once

#include "documents/TextSearch.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cvls {

// Asks for the text to find. It only collects the text; the window searches.
// IsCancelled stays true unless the dialog was left through "&Find Next".
// In replace mode it stays open: Find Next, Replace and Replace All ask the
// window to act through their signals, and Cancel closes it.
class dlgFind : public QDialog
{
    Q_OBJECT
public:
    explicit dlgFind(QWidget *owner = nullptr);

    QString SearchString() const { return mSearchString; }
    void setSearchString(const QString &text) { mSearchString = text; }
    bool IsCancelled() const noexcept { return mIsCancelled; }

    void setReplaceMode(bool replace);
    bool isReplaceMode() const { return mReplaceMode; }
    QString ReplaceString() const;
    void setReplaceString(const QString &text);
    SearchSettings settings() const;
    void setSettings(const SearchSettings &settings);

    QLabel *Label1 = nullptr;
    QLineEdit *txtSearchString = nullptr;
    QLabel *lblReplace = nullptr;
    QLineEdit *txtReplaceString = nullptr;
    QCheckBox *chkMatchCase = nullptr;
    QCheckBox *chkWholeWord = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdReplace = nullptr;
    QPushButton *cmdReplaceAll = nullptr;

Q_SIGNALS:
    // Replace mode only; SearchString() holds the text of the box by then.
    void findNextRequested();
    void replaceRequested();
    void replaceAllRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cmdFind_Click();
    void fitSize();

    QString mSearchString;
    bool mIsCancelled = true;
    bool mReplaceMode = false;
};

} // namespace cvls
