/*
 * Connects one catalog reader to two users of it, a dock panel that shows the catalog and a
 * completer that offers its names in the editor. A newly opened connection hands its login to the
 * reader, and a later change signal closes the reader once the connection is no longer open. The
 * completer pulls names through callbacks; columns are fetched on first demand and announced by a
 * signal when they arrive. Visibility and width pass through the options in restore() and
 * remember(), and a resize of the client widget asks the window to lay out its panes again.
 */
#include "mainwindow/SchemaDock.h"

#include "connections/ConnectionStrings.h"
#include "execution/CatalogReader.h"
#include "mainwindow/ConnectionController.h"
#include "panes/SchemaPanel.h"
#include "settings/clsAppOptions.h"
#include "ui/NameCompleter.h"
#include "ui/ScriptEditor.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>

namespace cvls {

namespace {
constexpr int kDefaultWidth = 260;
}

// Editor, connection and options are kept as references and used by callbacks long after
// construction, so they must outlive this object. The window is its QObject parent and deletes it.
SchemaDock::SchemaDock(QMainWindow &window, QWidget &client, ScriptEditor &editor,
                       ConnectionController &connection, clsAppOptions &options, std::function<void()> relayout)
    : QObject(&window), mWindow(window), mEditor(editor), mConnection(connection), mOptions(options),
      mRelayout(std::move(relayout))
{
    mReader = new CatalogReader(this);
    mDock = new QDockWidget(QStringLiteral("Schema"), &window);
    // QMainWindow identifies docks by object name when it saves and restores its state, so a
    // changed name loses the dock's stored place.
    mDock->setObjectName(QStringLiteral("dockSchema"));
    mDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    mPanel = new SchemaPanel(*mReader, mDock);
    mDock->setWidget(mPanel);
    window.addDockWidget(Qt::RightDockWidgetArea, mDock);
    mDock->hide();

    QAction *view = mDock->toggleViewAction();
    view->setObjectName(QStringLiteral("mnuViewSchema"));
    view->setText(QStringLiteral("&Schema"));
    view->setShortcut(QKeySequence(Qt::Key_F10));
    // Also a window command, so F10 works while the menu bar is hidden.
    window.addAction(view);
    // triggered comes only from the user's use of the action, not from show() or hide() in code.
    // restore() can therefore open the panel without taking the focus from the editor.
    connect(view, &QAction::triggered, this, [this](bool on) {
        if (on) {
            mPanel->filterBox()->setFocus();
            mPanel->filterBox()->selectAll();
        } else {
            mEditor.setFocus();
        }
    });
    connect(mPanel, &SchemaPanel::insertText, this, &SchemaDock::insertIntoEditor);
    // The editor's room changes with the dock's, not with the window.
    client.installEventFilter(this);

    NameCompleter::Source source;
    source.ready = [this] {
        return mOptions.CompleteWhileTyping() && mReader->state() == CatalogReader::State::Ready;
    };
    source.names = [this]() -> const QStringList & { return mReader->names(); };
    // Takes the first table-like object whose name matches in any letter case; a second one of the
    // same name is not looked at. Columns not loaded yet give an empty list now, and
    // columnsChanged tells the completer to ask again.
    source.columnsOf = [this](const QString &table) {
        QStringList names;
        for (const SchemaObject &o : mReader->objects()) {
            if (o.kind == SchemaObject::Procedure || o.name.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            if (const QList<SchemaColumn> *columns = mReader->columns(o.key())) {
                for (const SchemaColumn &c : *columns)
                    names.append(c.name);
            } else {
                mReader->loadColumns(o); // offered once they arrive
            }
            break;
        }
        return names;
    };
    source.quote = [this] { return mReader->identifierQuote(); };
    mCompleter = new NameCompleter(mEditor, std::move(source));
    connect(mReader, &CatalogReader::columnsChanged, mCompleter, &NameCompleter::namesArrived);

    mConnection.setOnOpened([this](const ConnectionRequest &request, const QString &userId,
                                   const QString &password) {
        CatalogLogin login;
        login.byName = request.type == ctDSN;
        // A DSN is passed by its name, every other request type by its full connection string.
        login.source = login.byName ? request.source : request.connectionString;
        login.userId = userId;
        login.password = password;
        login.loginTimeout = mOptions.LoginTimeout();
        mReader->open(std::move(login));
    });
    connect(&mConnection, &ConnectionController::changed, this, &SchemaDock::followConnection);
}

SchemaDock::~SchemaDock() = default;

QAction *SchemaDock::viewAction() const
{
    return mDock->toggleViewAction();
}

void SchemaDock::restore()
{
    if (!mOptions.SchemaPanelVisible())
        return;
    mDock->show();
    const int width = mOptions.SchemaPanelWidth() > 0 ? mOptions.SchemaPanelWidth() : kDefaultWidth;
    mWindow.resizeDocks({mDock}, {width}, Qt::Horizontal);
}

// The width is stored only while the dock shows, so hiding it keeps the last useful width.
// isVisible() is also false when the window itself is hidden, so call this while the window is
// still on screen.
void SchemaDock::remember()
{
    mOptions.setSchemaPanelVisible(mDock->isVisible());
    if (mDock->isVisible())
        mOptions.setSchemaPanelWidth(mDock->width());
}

// Handles only the closing side; opening comes through the setOnOpened callback, which carries the
// login that this signal lacks.
void SchemaDock::followConnection()
{
    if (!mConnection.isOpen())
        mReader->close();
}

void SchemaDock::insertIntoEditor(const QString &text)
{
    mEditor.insertPlainText(text);
    mEditor.setFocus();
}

bool SchemaDock::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && mRelayout)
        mRelayout();
    // The base class returns false, so the client still handles its own resize after the relayout.
    return QObject::eventFilter(watched, event);
}

} // namespace cvls
