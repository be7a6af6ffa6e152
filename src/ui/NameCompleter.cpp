/*
 * Offers names and SQL keywords in a popup at the caret and inserts the chosen one. A key press
 * passes the event filter, which notes whether it typed text; the editor's change signal then has
 * the list rebuilt from the caret's context. Keys pressed in the popup are either handled here or
 * sent on to the editor, whose change narrows the list. If columns asked for are not there yet, a
 * waiting flag lets a later arrival of names open the popup, unless another key came first.
 */
#include "ui/NameCompleter.h"

#include "execution/SchemaCatalog.h"
#include "parsing/CompletionContext.h"
#include "ui/SqlHighlighter.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include <algorithm>

namespace cvls {

namespace {

// More than a popup can usefully show; keeps a keystroke cheap with
// hundreds of thousands of names.
constexpr qsizetype kMaxOffered = 500;
// How far completion looks for the statement around the caret.
constexpr int kMaxStatementBlocks = 400;

} // namespace

// The editor is the parent and is held by reference, so the completer goes away with it.
NameCompleter::NameCompleter(QPlainTextEdit &editor, Source source)
    : QObject(&editor), mEditor(editor), mSource(std::move(source)), mKeywords(SqlKeywords())
{
    mModel = new QStringListModel(this);
    mCompleter = new QCompleter(mModel, this);
    mCompleter->setWidget(&mEditor);
    mCompleter->setCompletionMode(QCompleter::PopupCompletion);
    mCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    // Promises the completer a list sorted without regard to case, which it searches on that
    // basis. Each list put into the model must keep that order.
    mCompleter->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    mCompleter->setMaxVisibleItems(12);
    mCompleter->popup()->setObjectName(QStringLiteral("completionPopup"));
    connect(mCompleter, qOverload<const QString &>(&QCompleter::activated), this,
            &NameCompleter::insertCompletion);
    mEditor.installEventFilter(this);
    // Ahead of the completer's own filter, which hands keys to the editor
    // past the editor's filters (Enter would then also break the line).
    mCompleter->popup()->installEventFilter(this);
    // An open list follows each text change, but a closed one opens only after a typed key.
    // Clearing the flag afterwards keeps a later paste or undo from opening it.
    connect(&mEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (isPopupVisible() || (mTyped && mAutoPopup))
            showFor(false);
        mTyped = false;
    });
}

bool NameCompleter::isPopupVisible() const
{
    return mCompleter->popup()->isVisible();
}

// Asks again as if by Ctrl+Space, since the user already requested these columns. If they are
// still empty, the wait goes on.
void NameCompleter::namesArrived()
{
    if (mWaiting && mEditor.isVisible())
        showFor(true);
}

// An explicit request skips the checks for a ready source, for comments and strings, and for two
// typed letters.
void NameCompleter::complete()
{
    showFor(true);
}

// Returns true when the key is used up here, false when the list should handle it.
bool NameCompleter::popupKey(QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false; // the list moves
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: {
        // The choice is read before hiding. Hiding comes before inserting, because the text change
        // would otherwise refresh a popup that is still open.
        const QModelIndex current = mCompleter->popup()->currentIndex();
        mCompleter->popup()->hide();
        if (current.isValid())
            insertCompletion(current.data().toString());
        return true;
    }
    case Qt::Key_Escape:
    case Qt::Key_Backtab:
        mCompleter->popup()->hide();
        return true;
    // The key sent on passes this object's editor filter as well, which is where typing gets
    // noted.
    default:
        // Typing goes on in the editor, which narrows the list.
        QCoreApplication::sendEvent(&mEditor, key);
        return true;
    }
}

bool NameCompleter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mCompleter->popup() && event->type() == QEvent::KeyPress)
        return popupKey(static_cast<QKeyEvent *>(event));
    // Esc belongs to the list while it shows, not to a shortcut of the window.
    if (watched == mCompleter->popup() && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (watched != &mEditor || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Any new key press drops a pending column request, so late names do not open a popup the user
    // has moved on from. Ctrl+Space below may start a new one.
    mWaiting = false;
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
        complete();
        return true;
    }
    // The popup's own keys, when the completer hands them on.
    if (isPopupVisible()) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
            event->ignore();
            return true;
        default:
            break;
        }
    }
    const QString text = key->text();
    // A letter, digit, underscore or dot counts as typing; a space or an arrow key does not.
    mTyped = !text.isEmpty() && (text.front().isLetterOrNumber() || text.front() == u'_' || text.front() == u'.'
                                 || key->key() == Qt::Key_Backspace);
    // Replaces the result above for Backspace: it refreshes an open list but does not open a
    // closed one.
    if (key->key() == Qt::Key_Backspace)
        mTyped = isPopupVisible();
    return QObject::eventFilter(watched, event);
}

// Gathers lines outward from the caret up to the nearest semicolon on each side; the caret's own
// line is taken whole. With "select 1; from t x" above "where x." and the caret at its end, the
// text before is " from t x" plus a line break, 10 characters, so the caret is at 10 + 8 = 18. The
// pointer must not be null.
QString NameCompleter::statementAroundCaret(qsizetype *caretInStatement) const
{
    const QTextBlock current = mEditor.textCursor().block();
    QString before, after;
    int n = 0;
    for (QTextBlock b = current.previous(); b.isValid() && n < kMaxStatementBlocks; b = b.previous(), ++n) {
        const QString t = b.text();
        const qsizetype semi = t.lastIndexOf(u';');
        if (semi >= 0) {
            before.prepend(t.mid(semi + 1) + u'\n');
            break;
        }
        before.prepend(t + u'\n');
    }
    // The block limit applies to each direction separately.
    n = 0;
    for (QTextBlock b = current.next(); b.isValid() && n < kMaxStatementBlocks; b = b.next(), ++n) {
        const QString t = b.text();
        const qsizetype semi = t.indexOf(u';');
        after += u'\n' + (semi >= 0 ? t.left(semi) : t);
        if (semi >= 0)
            break;
    }
    const QString line = current.text();
    *caretInStatement = before.size() + mEditor.textCursor().positionInBlock();
    return before + line + after;
}

// Rebuilds the list from the caret's context. After a qualifier it offers columns only; otherwise
// names and keywords together.
bool NameCompleter::showFor(bool explicitly)
{
    const QTextCursor cursor = mEditor.textCursor();
    const QString line = cursor.block().text();
    const CompletionContext context = FindCompletionContext(line, cursor.positionInBlock());
    const bool ready = mSource.ready && mSource.ready();
    QStringList offered;
    // Unasked, only once the connection's names are there, and never in a
    // comment or string.
    const bool fits = explicitly || (ready && !context.inCommentOrString);
    if (fits && !context.qualifier.isEmpty()) {
        qsizetype caret = 0;
        const QString statement = statementAroundCaret(&caret);
        // The qualifier may be an alias, so the statement is searched for its table; failing that,
        // the qualifier itself is taken as the table name.
        QString table = TableForAlias(statement, context.qualifier);
        if (table.isEmpty())
            table = context.qualifier;
        QStringList columns = mSource.columnsOf ? mSource.columnsOf(table) : QStringList();
        std::sort(columns.begin(), columns.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        offered = NamesStartingWith(columns, context.word, kMaxOffered);
        // No columns may mean that they are still being read, so the request is remembered for
        // namesArrived().
        mWaiting = columns.isEmpty();
    } else if (fits && (explicitly || context.word.size() >= 2)) {
        // A static empty list lets the reference below bind directly to a lasting list in both
        // cases, without a temporary.
        static const QStringList kNone;
        const QStringList &names = mSource.names ? mSource.names() : kNone;
        offered = NamesStartingWith(names, context.word, kMaxOffered);
        const QStringList keywords = NamesStartingWith(mKeywords, context.word, kMaxOffered);
        offered += keywords;
        // Two sorted runs were joined, so the whole must be sorted again for the completer.
        // Spellings that differ only in case both stay.
        std::sort(offered.begin(), offered.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
    }
    // Typed to the end of the only name there is: nothing left to offer.
    if (!explicitly && offered.size() == 1 && offered.front().compare(context.word, Qt::CaseInsensitive) == 0)
        offered.clear();
    if (offered.isEmpty()) {
        mCompleter->popup()->hide();
        return false;
    }
    mModel->setStringList(offered);
    mCompleter->setCompletionPrefix(context.word);
    QRect rect = mEditor.cursorRect();
    // The popup takes its width from this rectangle: the widest entry plus room for the scroll
    // bar.
    rect.setWidth(mCompleter->popup()->sizeHintForColumn(0) + mCompleter->popup()->verticalScrollBar()->sizeHint().width());
    mCompleter->complete(rect);
    // Selects the first entry, so that Enter or Tab has something to insert at once.
    mCompleter->popup()->setCurrentIndex(mCompleter->completionModel()->index(0, 0));
    return true;
}

// Finds the word again at the caret and replaces it. With the block starting at 100, the word
// starting at 7 and "cu" typed, positions 107 to 109 are selected and overwritten.
void NameCompleter::insertCompletion(const QString &name)
{
    QTextCursor cursor = mEditor.textCursor();
    const CompletionContext context = FindCompletionContext(cursor.block().text(), cursor.positionInBlock());
    const int blockStart = cursor.block().position();
    cursor.setPosition(blockStart + int(context.wordStart));
    cursor.setPosition(blockStart + int(context.wordStart + context.word.size()), QTextCursor::KeepAnchor);
    // A name goes in bare as a keyword only if it is upper case and the source has no such name; a
    // table with a keyword's name takes the quoting path.
    const bool keyword = IsSqlKeyword(name) && name == name.toUpper() && !(mSource.names && mSource.names().contains(name));
    cursor.insertText(keyword ? name : QuoteIdentifierIfNeeded(name, mSource.quote ? mSource.quote() : QString()));
    mEditor.setTextCursor(cursor);
}

} // namespace cvls
