// The script editor's side of the main window: its options and the statement
// marks in its gutter.
#include "mainwindow/frmMain.h"

#include "panes/StatementTabPaging.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"

namespace cvls {

void frmMain::applyEditorOptions()
{
    rtbSQLScript->setHighlighting(mOptions.SyntaxHighlighting());
    rtbSQLScript->setDelimiter(mOptions.Delimitor());
}

void frmMain::showStatementMarks()
{
    // The delimiter just used is the one worth marking.
    rtbSQLScript->setDelimiter(mOptions.Delimitor());
    QList<qsizetype> positions(mStatements.size(), -1);
    for (qsizetype i = 0; i < mStatements.size(); ++i) {
        if (mStatements.at(i).Status != ssEmpty)
            positions[i] = mParsedOffset + mStatements.at(i).SourcePos;
    }
    rtbSQLScript->setStatementMarks(positions);
}

void frmMain::selectStatementTab(qsizetype index)
{
    if (index < 0 || index >= mStatements.size())
        return;
    const QString key = StatementTabKey(index);
    auto tabOf = [&] {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->key(i) == key)
                return i;
        }
        return -1;
    };
    int tab = tabOf();
    if (tab < 0) {
        BuildStatementTabs(index / kTabPageSize * kTabPageSize);
        tab = tabOf();
    }
    if (tab < 0)
        return;
    if (mOutputHidden)
        mnuViewHideOutput_Click();
    tabs->select(tab);
}

} // namespace cvls
