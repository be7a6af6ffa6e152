#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace cvls {

// Asks for the text to find. It only collects the text; the window searches.
// IsCancelled stays true unless the dialog was left through "&Find Next".
class dlgFind : public QDialog
{
    Q_OBJECT
public:
    explicit dlgFind(QWidget *owner = nullptr);

    QString SearchString() const { return mSearchString; }
    void setSearchString(const QString &text) { mSearchString = text; }
    bool IsCancelled() const noexcept { return mIsCancelled; }

    QLabel *Label1 = nullptr;
    QLineEdit *txtSearchString = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdFind = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cmdFind_Click();

    QString mSearchString;
    bool mIsCancelled = true;
};

} // namespace cvls
