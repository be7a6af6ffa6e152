#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace cvls {

// The About box: title, version, description and the way to the maker's web
// site.
class dlgAbout : public QDialog
{
    Q_OBJECT
public:
    explicit dlgAbout(QWidget *owner = nullptr);

    // "Version 1.0.46" from the build's version.
    static QString VersionText();
    // Legal notice, CR LF, trademarks, CR LF, comments.
    static QString DescriptionText();

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QPushButton *cmdGotoWebsite = nullptr;
    QPushButton *cmdOK = nullptr;

Q_SIGNALS:
    void pictureClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int mLineY = 0; // top of the separator lines, pixels
};

} // namespace cvls
