#include "ui/ScriptEditor.h"

#include "ui/SqlHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace cvls {

namespace {

// Rides on the block of a statement's first line, so the mark moves with the
// line when lines above it are added or removed.
class StatementMark : public QTextBlockUserData
{
public:
    explicit StatementMark(qsizetype index, qsizetype failed = -1) : index(index), failed(failed) {}
    qsizetype index;
    qsizetype failed; // the first failed statement of the line, -1 for none
};

const StatementMark *markOf(const QTextBlock &block)
{
    return dynamic_cast<const StatementMark *>(block.userData());
}

// The first piece of a long text, what a screen shows and much more; the
// pieces after it; and how long the event loop is held by one slice of them.
constexpr qsizetype kFirstLoadChars = 256 * 1024;
constexpr qsizetype kLoadPieceChars = 32 * 1024;
constexpr int kLoadSliceMs = 25;

// Where a piece that should end near `at` ends: after a line break, so that
// a piece never leaves half a line behind.
qsizetype pieceEnd(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return text.size();
    const qsizetype breakAt = text.indexOf(u'\n', at);
    return breakAt < 0 ? text.size() : breakAt + 1;
}

// A character as toPlainText() gives it: the document's own line and
// paragraph marks (and those of frames) become LF, a no-break space a blank.
QChar plainTextOf(QChar c)
{
    switch (c.unicode()) {
    case QChar::Nbsp:
        return QLatin1Char(' ');
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
    case 0xFDD0:
    case 0xFDD1:
        return QLatin1Char('\n');
    default:
        return c;
    }
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t),
                            float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

} // namespace

class ScriptGutter : public QWidget
{
public:
    explicit ScriptGutter(ScriptEditor *editor) : QWidget(editor), mEditor(editor)
    {
        setObjectName(QStringLiteral("gutter"));
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return {mEditor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { mEditor->paintGutter(event); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            mEditor->gutterPressed(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    ScriptEditor *mEditor;
};

ScriptEditor::ScriptEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    mGutter = new ScriptGutter(this);
    mHighlighter = new SqlHighlighter(this);
    mHighlighter->setColours(palette());
    mHighlighter->setDocument(document());
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ScriptEditor::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &ScriptEditor::updateGutter);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ScriptEditor::shadeCurrentLine);
    connect(document(), &QTextDocument::contentsChange, this, &ScriptEditor::keepMarksOnTheirText);
    // An edit moves the revision; formats and marks do not.
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (mHasKeptText && !mAddingLoadedText && document()->revision() != mKeptRevision)
            dropKeptText();
    });
    updateGutterWidth();
    shadeCurrentLine();
}

ScriptEditor::~ScriptEditor() = default;

void ScriptEditor::setPlainText(const QString &text)
{
    stopLoading();
    dropKeptText();
    QPlainTextEdit::setPlainText(text);
}

void ScriptEditor::clear()
{
    stopLoading();
    dropKeptText();
    QPlainTextEdit::clear();
}

void ScriptEditor::keepText(QString text)
{
    mKeptText = std::move(text);
    mKeptChecked = false;
    mHasKeptText = true;
    mKeptRevision = document()->revision();
}

void ScriptEditor::dropKeptText()
{
    mKeptText = QString();
    mHasKeptText = false;
}

QString ScriptEditor::plainText() const
{
    if (!mHasKeptText || isLoading() || document()->revision() != mKeptRevision)
        return toPlainText();
    if (!mKeptChecked) {
        mKeptChecked = true;
        // The document reads these as line breaks or shows them as blanks;
        // a text holding any is mapped once as toPlainText() would. A CR
        // (which the file loader never leaves) could join with the LF after
        // it, so such a text is not kept at all.
        bool mapped = false;
        for (const QChar c : std::as_const(mKeptText)) {
            if (c == u'\r') {
                mKeptText = QString();
                mHasKeptText = false;
                return toPlainText();
            }
            mapped = mapped || (c.unicode() >= 0xA0 && plainTextOf(c) != c);
        }
        if (mapped) {
            for (QChar &c : mKeptText)
                c = plainTextOf(c);
        }
    }
    return mKeptText;
}

void ScriptEditor::loadText(QString text)
{
    stopLoading();
    dropKeptText();
    const qsizetype first
        = text.size() > mLoadAtOnce ? pieceEnd(text, std::min(kFirstLoadChars, mLoadAtOnce)) : text.size();
    if (first >= text.size()) {
        QPlainTextEdit::setPlainText(text);
        keepText(std::move(text));
        return;
    }
    // The gutter gets the width of the whole text's line numbers now: each
    // change of its width changes the text's width, on which Qt makes a
    // layout for every line in, for good (hundreds of bytes a line).
    mLinesLoading = int(std::min<qsizetype>(std::count(text.cbegin(), text.cend(), u'\n') + 1,
                                            std::numeric_limits<int>::max()));
    // For the same reason the scroll bar such a text needs anyway is there
    // before the text: its coming would narrow the text as well.
    mScrollBarWhenLoaded = verticalScrollBarPolicy();
    if (mScrollBarWhenLoaded == Qt::ScrollBarAsNeeded)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mHighlighter->setLinesToCome(mLinesLoading);
    updateGutterWidth();
    QPlainTextEdit::setPlainText(text.left(first));
    keepText(text);
    // Undo would take loaded pieces back out; it starts once all is in.
    document()->setUndoRedoEnabled(false);
    mLoadText = std::move(text);
    mLoadedChars = first;
    mLoadEnd = QTextCursor(document());
    mLoadEnd.movePosition(QTextCursor::End);
    if (!mLoadTimer) {
        mLoadTimer = new QTimer(this);
        mLoadTimer->setInterval(0);
        connect(mLoadTimer, &QTimer::timeout, this, &ScriptEditor::loadSlice);
        mLoadLabel = new QLabel(this);
        mLoadLabel->setObjectName(QStringLiteral("loading"));
        mLoadLabel->setAutoFillBackground(true);
        mLoadLabel->setMargin(3);
    }
    mLoadTimer->start();
    mLoadLabel->setText(QStringLiteral("Loading... %1%").arg(loadedPercent()));
    placeLoadLabel();
    mLoadLabel->show();
}

bool ScriptEditor::isLoading() const
{
    return mLoadTimer && mLoadTimer->isActive();
}

int ScriptEditor::loadedPercent() const
{
    if (!isLoading() || mLoadText.isEmpty())
        return 100;
    return int(mLoadedChars * 100 / mLoadText.size());
}

void ScriptEditor::addLoadedText(qsizetype upTo)
{
    // The caret at the end of what is in would be pushed on by each piece,
    // and what the user types there strewn between them: it stays put.
    QTextCursor caret = textCursor();
    const int end = mLoadEnd.position();
    const bool anchorAtEnd = caret.anchor() == end;
    const bool positionAtEnd = caret.position() == end;
    mAddingLoadedText = true;
    {
        // Each piece would change the document's size, on which the editor
        // lays out the last page of lines to set its scroll bar, and those
        // layouts stay: a page's worth for every piece. The size is passed
        // on once a slice of pieces is in (showLoadedText).
        const QSignalBlocker quiet(document()->documentLayout());
        mLoadEnd.insertText(mLoadText.mid(mLoadedChars, upTo - mLoadedChars));
    }
    mAddingLoadedText = false;
    if (mHasKeptText)
        mKeptRevision = document()->revision();
    mLoadedChars = upTo;
    if (anchorAtEnd || positionAtEnd) {
        const int anchor = anchorAtEnd ? end : caret.anchor();
        const int position = positionAtEnd ? end : caret.position();
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(caret);
    }
}

void ScriptEditor::loadSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (mLoadedChars < mLoadText.size() && clock.elapsed() < kLoadSliceMs)
        addLoadedText(pieceEnd(mLoadText, mLoadedChars + std::min(kLoadPieceChars, mLoadAtOnce)));
    showLoadedText();
    if (mLoadedChars < mLoadText.size()) {
        const QString progress = QStringLiteral("Loading... %1%").arg(loadedPercent());
        if (progress != mLoadLabel->text()) {
            mLoadLabel->setText(progress);
            placeLoadLabel();
        }
        return;
    }
    endLoading();
    updateGutterWidth(); // lines may have been removed meanwhile
    Q_EMIT loadingFinished();
}

void ScriptEditor::showLoadedText()
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
    viewport()->update();
    mGutter->update();
}

void ScriptEditor::finishLoading()
{
    if (!isLoading())
        return;
    addLoadedText(mLoadText.size());
    showLoadedText();
    endLoading();
    updateGutterWidth();
    Q_EMIT loadingFinished();
}

void ScriptEditor::stopLoading()
{
    if (isLoading())
        endLoading();
}

void ScriptEditor::endLoading()
{
    mLoadTimer->stop();
    mLoadLabel->hide();
    mLoadText = QString();
    mLoadedChars = 0;
    mLoadEnd = QTextCursor();
    document()->setUndoRedoEnabled(true);
    mLinesLoading = 0;
    mHighlighter->setLinesToCome(0);
    setVerticalScrollBarPolicy(mScrollBarWhenLoaded);
}

void ScriptEditor::placeLoadLabel()
{
    if (!mLoadLabel)
        return;
    mLoadLabel->adjustSize();
    const QRect vp = viewport()->geometry();
    mLoadLabel->move(vp.right() - mLoadLabel->width() - 4, vp.bottom() - mLoadLabel->height() - 4);
}

void ScriptEditor::setHighlighting(bool on)
{
    if (on == mHighlighting)
        return;
    mHighlighting = on;
    mHighlighter->setActive(on);
    formatVisibleLines();
}

bool ScriptEditor::highlighting() const
{
    return mHighlighting;
}

void ScriptEditor::setDelimiter(const QString &delimiter)
{
    mHighlighter->setDelimiter(delimiter);
    formatVisibleLines();
}

void ScriptEditor::formatVisibleLines()
{
    // Every line is at least one line high, so this many lines cover the
    // viewport without laying any of them out first. A page on either side
    // is formatted with it, so that a short scroll finds its lines ready.
    const QFontMetrics fm(font());
    const int top = firstVisibleBlock().blockNumber();
    const int lines = viewport()->height() / std::max(1, std::min(fm.height(), fm.lineSpacing())) + 2;
    mHighlighter->formatLines(top - lines, top + 2 * lines);
}

void ScriptEditor::paintEvent(QPaintEvent *event)
{
    // Highlighting may not have reached these lines yet: they get their
    // formats before they are laid out and drawn, so none shows plain.
    formatVisibleLines();
    QPlainTextEdit::paintEvent(event);
}

void ScriptEditor::setStatementMarks(const QList<qsizetype> &positions)
{
    clearStatementMarks();
    QTextDocument *doc = document();
    const qsizetype last = std::max(0, doc->characterCount() - 1);
    // Statements come in the order of the text, so one walk over the lines
    // finds them all; finding each line afresh costs a search per statement.
    QTextBlock block = doc->firstBlock();
    qsizetype start = 0;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0)
            continue;
        const qsizetype pos = std::min(positions[i], last);
        if (pos < start) {
            block = doc->findBlock(int(pos));
            start = block.position();
        }
        while (block.isValid() && pos >= start + block.length()) {
            start += block.length();
            block = block.next();
        }
        // Several statements on one line: the mark names the first.
        if (block.isValid() && !markOf(block)) {
            block.setUserData(new StatementMark(i));
            mHasMarks = true;
        }
    }
    mGutter->update();
}

void ScriptEditor::keepMarksOnTheirText(int from, int removed, int added)
{
    // Lines typed at the very start of a marked line split its block: the
    // block, and with it the mark, stays above with the new text, while the
    // statement moves down. Move the mark after it.
    if (!mHasMarks || removed != 0 || added == 0)
        return;
    QTextBlock block = document()->findBlock(from);
    if (block.position() != from || !markOf(block))
        return;
    QTextBlock moved = document()->findBlock(from + added);
    if (moved == block || markOf(moved))
        return;
    moved.setUserData(new StatementMark(markOf(block)->index, markOf(block)->failed));
    block.setUserData(nullptr);
}

void ScriptEditor::clearStatementMarks()
{
    if (!mHasMarks)
        return;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (markOf(b))
            b.setUserData(nullptr);
    }
    mHasMarks = false;
    mGutter->update();
}

qsizetype ScriptEditor::statementMarkAt(int line) const
{
    const StatementMark *mark = markOf(document()->findBlockByNumber(line));
    return mark ? mark->index : -1;
}

void ScriptEditor::markFailedStatement(qsizetype position, qsizetype index)
{
    QTextDocument *doc = document();
    const qsizetype last = std::max(0, doc->characterCount() - 1);
    QTextBlock block = doc->findBlock(int(std::clamp<qsizetype>(position, 0, last)));
    if (!block.isValid())
        return;
    auto *mark = const_cast<StatementMark *>(markOf(block));
    if (!mark) {
        mark = new StatementMark(index);
        block.setUserData(mark);
        mHasMarks = true;
    }
    if (mark->failed < 0)
        mark->failed = index;
    mGutter->update();
}

qsizetype ScriptEditor::failedMarkAt(int line) const
{
    const StatementMark *mark = markOf(document()->findBlockByNumber(line));
    return mark ? mark->failed : -1;
}

void ScriptEditor::flashRange(qsizetype from, qsizetype to)
{
    if (!mFlashTimer) {
        mFlashTimer = new QTimer(this);
        mFlashTimer->setSingleShot(true);
        mFlashTimer->setInterval(700);
        connect(mFlashTimer, &QTimer::timeout, this, [this] {
            mFlash = QTextCursor();
            shadeCurrentLine();
        });
    }
    const qsizetype last = std::max(0, document()->characterCount() - 1);
    mFlash = QTextCursor(document());
    mFlash.setPosition(int(std::clamp<qsizetype>(from, 0, last)));
    mFlash.setPosition(int(std::clamp<qsizetype>(to, 0, last)), QTextCursor::KeepAnchor);
    shadeCurrentLine();
    mFlashTimer->start();
}

QList<int> ScriptEditor::markedLines() const
{
    QList<int> lines;
    if (!mHasMarks)
        return lines;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (markOf(b))
            lines.append(b.blockNumber());
    }
    return lines;
}

int ScriptEditor::gutterWidth() const
{
    const QFontMetrics fm(font());
    const int digit = fm.horizontalAdvance(QLatin1Char('9'));
    // Room for the mark, the digits and a little air on both sides.
    return 4 + markWidth() + 4 + std::max(2, mDigits) * digit + 6;
}

QRect ScriptEditor::gutterLineRect(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid() || !block.isVisible())
        return {};
    const QRectF r = blockBoundingGeometry(block).translated(contentOffset());
    const QRect cr = contentsRect();
    return QRect(cr.left(), cr.top() + int(r.top()), gutterWidth(), int(r.height()));
}

int ScriptEditor::markWidth() const
{
    return std::max(6, QFontMetrics(font()).height() / 2);
}

void ScriptEditor::updateGutterWidth()
{
    int digits = 1;
    for (int n = std::max({1, blockCount(), mLinesLoading}); n >= 10; n /= 10)
        ++digits;
    if (digits == mDigits)
        return;
    mDigits = digits;
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    mGutter->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
}

void ScriptEditor::updateGutter(const QRect &rect, int dy)
{
    if (dy)
        mGutter->scroll(0, dy);
    else
        mGutter->update(0, rect.y(), mGutter->width(), rect.height());
}

void ScriptEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    mGutter->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
    placeLoadLabel();
}

void ScriptEditor::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyPalette();
    else if (event->type() == QEvent::FontChange) {
        mDigits = 0;
        updateGutterWidth();
    }
}

void ScriptEditor::applyPalette()
{
    mHighlighter->setColours(palette());
    formatVisibleLines();
    shadeCurrentLine();
    mGutter->update();
}

void ScriptEditor::shadeCurrentLine()
{
    const QPalette &pal = palette();
    QTextEdit::ExtraSelection line;
    line.format.setBackground(mix(pal.color(QPalette::Base), pal.color(QPalette::Highlight), 0.14));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    line.cursor.clearSelection();
    QList<QTextEdit::ExtraSelection> shades{line};
    if (!mFlash.isNull() && mFlash.hasSelection()) {
        QTextEdit::ExtraSelection flash;
        flash.format.setBackground(mix(pal.color(QPalette::Base), pal.color(QPalette::Highlight), 0.35));
        flash.cursor = mFlash;
        shades.append(flash);
    }
    setExtraSelections(shades);
    // The gutter shows the caret's line number in full strength.
    mGutter->update();
}

void ScriptEditor::paintGutter(QPaintEvent *event)
{
    // The gutter may paint first: its line heights are those of the
    // formatted lines.
    formatVisibleLines();
    QPainter painter(mGutter);
    const QPalette &pal = palette();
    const QColor back = mix(pal.color(QPalette::Base), pal.color(QPalette::Window), 0.6);
    const QColor text = pal.color(QPalette::Text);
    painter.fillRect(event->rect(), back);
    painter.setPen(mix(back, text, 0.2));
    painter.drawLine(mGutter->width() - 1, event->rect().top(), mGutter->width() - 1,
                     event->rect().bottom());

    const QColor number = mix(back, text, 0.5);
    const QColor markColour = pal.color(QPalette::Highlight);
    const QColor failedColour(0xd0, 0x21, 0x21);
    const int current = textCursor().blockNumber();
    const QFontMetrics fm(font());
    painter.setFont(font());
    const int mark = markWidth();
    const int numberRight = mGutter->width() - 6;

    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= event->rect().bottom()) {
        const qreal height = blockBoundingRect(block).height();
        if (block.isVisible() && top + height >= event->rect().top()) {
            const int y = int(top);
            const int lineHeight = fm.height();
            painter.setPen(block.blockNumber() == current ? text : number);
            painter.drawText(0, y, numberRight, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
            if (const StatementMark *m = markOf(block)) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(m->failed >= 0 ? failedColour : markColour);
                // A small arrow pointing at the statement.
                const int cy = y + lineHeight / 2;
                const QPointF arrow[] = {QPointF(4, cy - mark / 2.0), QPointF(4 + mark, cy),
                                         QPointF(4, cy + mark / 2.0)};
                painter.drawPolygon(arrow, 3);
                painter.restore();
            }
        }
        top += height;
        block = block.next();
    }
}

void ScriptEditor::gutterPressed(const QPoint &pos)
{
    // A click anywhere on a marked line's gutter counts as on its mark.
    const QTextBlock block = cursorForPosition(QPoint(0, pos.y())).block();
    if (const StatementMark *mark = markOf(block))
        Q_EMIT statementMarkClicked(mark->failed >= 0 ? mark->failed : mark->index);
}

} // namespace cvls
