/*
 * Lays out and runs the About box at a fixed size, with positions given in twips and turned into
 * pixels by one placer. The constructor creates the widgets, then fills in title, version and
 * description and connects the buttons. A click on the picture is caught by an event filter and
 * re-sent as a signal, so picture and website button end in the same action. The separator is not
 * a widget but is painted at a height the constructor stores.
 */
#include "dialogs/dlgAbout.h"

#include "ui/OpenUrl.h"
#include "ui/Prompts.h"
#include "ui/TwipPlacer.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace cvls {

namespace {

const char kLegalNotice[] = "Copyright \u00a9 Pellandine. All rights reserved.";
const char kTrademarks[] = "";
const char kComments[] =
    "Corvalis runs SQL scripts on any ODBC connectable database: write or open a script, "
    "parse it into its statements and run them in turn, with each statement's text, rows "
    "and messages at hand.";

// The product picture: a database drum under a script page.
QPixmap productPicture(QSize size)
{
    // The application's own icon is preferred; the drawing below is only made when none is set.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(size);
    QPixmap pm(size);
    pm.fill(QColor(0x1f, 0x4e, 0x79));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    QLinearGradient side(0, 0, w, 0);
    side.setColorAt(0, QColor(0xd9, 0xe8, 0xf5));
    side.setColorAt(1, QColor(0x7f, 0xa7, 0xcc));
    const QRectF drum(w * 0.18, h * 0.30, w * 0.64, h * 0.50);
    // Height of the ellipses that round the drum. For a picture 100 pixels high the drum is 50
    // high and the cap 11.
    const qreal cap = drum.height() * 0.22;
    QPainterPath body;
    body.moveTo(drum.left(), drum.top() + cap / 2);
    body.lineTo(drum.left(), drum.bottom() - cap / 2);
    // Qt measures angles counter-clockwise from the right-hand side, so 180 plus 180 runs from the
    // left edge through the lowest point to the right edge, giving the drum its rounded bottom.
    body.arcTo(QRectF(drum.left(), drum.bottom() - cap, drum.width(), cap), 180, 180);
    body.lineTo(drum.right(), drum.top() + cap / 2);
    // The negative sweep goes back from right to left through the lower half of the top ellipse.
    // The full ellipse drawn after the body closes the lid above that edge.
    body.arcTo(QRectF(drum.left(), drum.top(), drum.width(), cap), 0, -180);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(side);
    p.drawPath(body);
    p.setBrush(QColor(0xee, 0xf4, 0xfa));
    p.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), cap));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(h * 0.13));
    p.setFont(f);
    p.setPen(QColor(0x1f, 0x4e, 0x79));
    // The text area starts below the lid, so the word is centred on the visible side of the drum.
    p.drawText(QRectF(drum.left(), drum.top() + cap, drum.width(), drum.height() - cap),
               Qt::AlignCenter, QStringLiteral("SQL"));
    p.setPen(Qt::white);
    f.setPixelSize(int(h * 0.11));
    p.setFont(f);
    p.drawText(QRectF(0, h * 0.04, w, h * 0.2), Qt::AlignCenter, applicationTitle());
    return pm;
}

} // namespace

QString dlgAbout::VersionText()
{
    return QStringLiteral("Version %1.%2.%3")
        .arg(CVLS_VERSION_MAJOR)
        .arg(CVLS_VERSION_MINOR)
        .arg(CVLS_VERSION_PATCH);
}

QString dlgAbout::DescriptionText()
{
    return QString::fromUtf8(kLegalNotice) + QStringLiteral("\r\n") + QString::fromUtf8(kTrademarks)
           + QStringLiteral("\r\n") + QString::fromUtf8(kComments);
}

dlgAbout::dlgAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgAbout"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    const TwipPlacer t(this);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    t.place(picIcon, 0, 0, 2730, 2790);
    // The picture is made to the label's size, so the label has to be placed first.
    picIcon->setPixmap(productPicture(picIcon->size()));
    picIcon->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter watches for the mouse release instead.
    picIcon->installEventFilter(this);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = font();
    titleFont.setPointSizeF(9.75);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    t.place(lblTitle, 2760, 120, 3645, 240);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    t.place(lblVersion, 2760, 360, 3645, 225);

    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text is black whatever the colour scheme says; the other labels keep the palette's
    // colour.
    QPalette black = lblDescription->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblDescription->setPalette(black);
    t.place(lblDescription, 2760, 600, 3645, 1410);

    cmdGotoWebsite = new QPushButton(QStringLiteral("Go to the Pellandine website"), this);
    cmdGotoWebsite->setObjectName(QStringLiteral("cmdGotoWebsite"));
    // Without this the button would take over as default while it has the focus, and Enter would
    // open the website instead of closing the box.
    cmdGotoWebsite->setAutoDefault(false);
    t.place(cmdGotoWebsite, 0, 2880, 2775, 345);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    t.place(cmdOK, 5160, 2880, 1260, 345);

    // Falls in the gap between the picture, which ends at 2790 twips, and the buttons, which start
    // at 2880.
    mLineY = t.px(2805);
    setFixedSize(t.px(6495), t.px(3300));

    // Load.
    setWindowTitle(QStringLiteral("About ") + applicationTitle());
    lblVersion->setText(VersionText());
    lblTitle->setText(applicationTitle());
    lblDescription->setText(DescriptionText());

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // Captures nothing, so the one lambda can serve both the button and the picture.
    const auto visit = [] { OpenURL(MakerWebSite()); };
    connect(cmdGotoWebsite, &QPushButton::clicked, this, visit);
    connect(this, &dlgAbout::pictureClicked, this, visit);
    cmdOK->setFocus();
}

bool dlgAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of the left button only. Returning true keeps that event from the label;
    // all other events go on to the base class.
    if (watched == picIcon && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT pictureClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void dlgAbout::paintEvent(QPaintEvent *event)
{
    // The base class paints first, so that the lines end up on top of its background.
    QDialog::paintEvent(event);
    // The etched separator above the buttons.
    QPainter p(this);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.drawLine(0, mLineY, width(), mLineY);
    // A pen two pixels wide lies around its coordinate, so at mLineY + 2 it fills the two rows
    // right below the grey line. Dark above light is what makes the line look engraved.
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(0, mLineY + 2, width(), mLineY + 2);
}

} // namespace cvls
