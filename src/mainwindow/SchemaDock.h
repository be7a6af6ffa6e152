#pragma once

#include <QObject>
#include <functional>

class QAction;
class QDockWidget;
class QMainWindow;
class QWidget;

namespace cvls {

class CatalogReader;
class ConnectionController;
class NameCompleter;
class SchemaPanel;
class ScriptEditor;
class clsAppOptions;

// The schema side panel and name completion: the catalog reader behind
// both, the dock that holds the panel (hidden until View > Schema), and the
// completer in the editor. It follows the window's connection: opened the
// way the Connect dialog opened it, emptied when it closes or is lost.
class SchemaDock : public QObject
{
    Q_OBJECT
public:
    // relayout: the window arranges its panes again (the dock took or gave
    // back room).
    SchemaDock(QMainWindow &window, QWidget &client, ScriptEditor &editor, ConnectionController &connection,
               clsAppOptions &options, std::function<void()> relayout);
    ~SchemaDock() override;

    QDockWidget *dock() const { return mDock; }
    SchemaPanel *panel() const { return mPanel; }
    CatalogReader &reader() const { return *mReader; }
    NameCompleter *completer() const { return mCompleter; }
    // View > Schema (F10).
    QAction *viewAction() const;

    // Shows the panel when it was shown last time; after the window is placed.
    void restore();
    // Into the options: shown or not, and the width.
    void remember();
    // Empties the catalog when the connection is no longer open.
    void followConnection();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void insertIntoEditor(const QString &text);

    QMainWindow &mWindow;
    ScriptEditor &mEditor;
    ConnectionController &mConnection;
    clsAppOptions &mOptions;
    std::function<void()> mRelayout;
    CatalogReader *mReader = nullptr;
    SchemaPanel *mPanel = nullptr;
    QDockWidget *mDock = nullptr;
    NameCompleter *mCompleter = nullptr;
};

} // namespace cvls
