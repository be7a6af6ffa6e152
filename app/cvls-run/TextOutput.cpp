// cvls-run's text format: for people.
#include "OutputCommon.h"
#include "ParsedOutput.h"

#include "execution/ResultSet.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace cvls::cli {

namespace {

// Writes each finished statement as a heading line, its notices, and then its tables or its count
// of changed rows. Messages, notices, column names and values have their control characters
// escaped on the way to mOut; mErr gets nothing but the line about a signal. A table is gone
// through twice, first to measure the columns and then to write them, so its rows must all be at
// hand when statement is called.
class TextOutput : public RunOutput
{
public:
    TextOutput(Sink &out, Sink &err) : mOut(out), mErr(err) {}
    void begin(qsizetype) override {}
    // "-- SQL 01 (rows): Ran Successfully", the driver's notices as "-- "
    // lines, then each result set as a table, or the rows a statement
    // changed.
    void statement(qsizetype index, const SQLStatement &s) override
    {
        mOut.put("-- SQL ");
        // Numbers are shown from 1 and padded to two digits: index 0 gives 01, while index 99
        // gives 100 uncut.
        mOut.put(QByteArray::number(index + 1).rightJustified(2, '0'));
        mOut.put(" (");
        mOut.put(StatusName(s.Status));
        mOut.put("): ");
        mOut.put(shownLines(s.Message));
        mOut.put('\n');
        if (s.Details)
            for (const QString &notice : s.Details->notices) {
                mOut.put("-- ");
                // Line breaks are escaped here, unlike in the message above, so a notice cannot
                // run past its "-- " prefix.
                mOut.put(shown(oneLine(notice)));
                mOut.put('\n');
            }
        const QList<const ResultSet *> sets = resultSetsOf(s);
        for (const ResultSet *rs : sets)
            table(*rs);
        // A negative count prints nothing, while 0 is reported as "(0 rows affected)".
        if (sets.isEmpty() && s.Details && s.Details->rowsAffected >= 0) {
            mOut.put('(');
            mOut.putNumber(s.Details->rowsAffected);
            mOut.put(s.Details->rowsAffected == 1 ? " row affected)\n" : " rows affected)\n");
        }
    }
    void end(const RunReport &report, const char *signalName) override
    {
        mOut.put(shownLines(QString::fromUtf8(reportAndStop(report))));
        if (signalName) {
            // The report must be out before the signal line, as the two sinks buffer separately
            // and may share a terminal.
            mOut.flush();
            mErr.put(interruptedLine(signalName));
        }
    }
    // Builds the same closing as end, but into the caller's arrays: neither sink is written to or
    // flushed here.
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        out = shownLines(QString::fromUtf8(reportAndStop(soFar))).toUtf8();
        err = interruptedLine(signalName);
    }

private:
    // Control characters would break the alignment or drive the terminal
    // (ESC starts its escape sequences): each is shown escaped, \n, \r and
    // \t by name, the others (C0, DEL, C1) as \xHH.
    static bool control(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }
    // Works on single UTF-16 units. Surrogates lie outside the control ranges, so characters
    // beyond U+FFFF pass through intact, while ESC becomes \x1b.
    static QString shown(QStringView v)
    {
        QString s;
        s.reserve(v.size());
        for (QChar ch : v) {
            const char16_t c = ch.unicode();
            if (!control(c))
                s += ch;
            else if (c == u'\n')
                s += QStringLiteral("\\n");
            else if (c == u'\r')
                s += QStringLiteral("\\r");
            else if (c == u'\t')
                s += QStringLiteral("\\t");
            else
                s += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        }
        return s;
    }
    // Lets callers write text without control characters as it is, with no escaped copy.
    static bool plain(QStringView v)
    {
        for (QChar c : v)
            if (control(c.unicode()))
                return false;
        return true;
    }
    // A message keeps its line breaks; every other control character is
    // escaped as in a value.
    static QString shownLines(const QString &text)
    {
        QString message = text;
        // Otherwise each line of a message with Windows line ends would finish in a visible \r. A
        // lone \r is still escaped.
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (plain(message))
            return message;
        // The split takes the line breaks out before shown could escape them, and the join puts
        // them back.
        QStringList lines = message.split(u'\n');
        for (QString &line : lines)
            line = shown(line);
        return lines.join(u'\n');
    }
    // Characters a value takes once escaped.
    static qsizetype shownSize(const CellText &v)
    {
        qsizetype size = 0;
        v.forEachPiece([&](QStringView piece) {
            size += piece.size();
            for (QChar ch : piece) {
                const char16_t c = ch.unicode();
                // Must agree with shown, or the columns shift: \t grows from one character to two,
                // ESC from one to four. A value of a, tab, b counts as 4.
                if (control(c))
                    size += c == u'\n' || c == u'\r' || c == u'\t' ? 1 : 3;
            }
        });
        return size;
    }
    // Wraps a column name so that cell can write it like a value. The length is in UTF-16 units,
    // not bytes.
    static CellText textOf(QStringView text)
    {
        return CellText(CellText::Kind::Utf16, reinterpret_cast<const char *>(text.utf16()), text.size());
    }
    // Written in pieces, so a big value is never held again whole.
    void cell(const CellText &v, qsizetype width, bool last)
    {
        qsizetype size = 0;
        v.forEachPiece([&](QStringView piece) {
            if (plain(piece)) {
                size += piece.size();
                mOut.put(piece);
            } else {
                const QString escaped = shown(piece);
                size += escaped.size();
                mOut.put(escaped);
            }
        });
        // The last column is not padded, so lines carry no trailing blanks.
        if (!last)
            for (qsizetype i = size; i < width; ++i)
                mOut.put(' ');
    }
    void table(const ResultSet &rs)
    {
        const qsizetype cols = rs.fieldCount();
        std::vector<qsizetype> width(size_t(cols), 0);
        // Stands in for a null value; its four characters are the 4 used when measuring below.
        static const CellText null(CellText::Kind::Latin1, "NULL", 4);
        for (qsizetype c = 0; c < cols; ++c)
            width[size_t(c)] = shown(rs.field(c).Name).size();
        // Every row is measured before the heading is written, because the widest value may be in
        // the last one.
        for (qsizetype r = 0; r < rs.rowCount(); ++r)
            for (qsizetype c = 0; c < cols; ++c) {
                const qsizetype w = rs.isNull(r, c) ? 4 : shownSize(rs.value(r, c));
                width[size_t(c)] = std::max(width[size_t(c)], w);
            }
        for (qsizetype c = 0; c < cols; ++c) {
            cell(textOf(rs.field(c).Name), width[size_t(c)], c + 1 == cols);
            if (c + 1 < cols)
                mOut.put(" | ");
        }
        mOut.put('\n');
        // The joint "-+-" is as wide as " | ", which keeps the rule in line with the cells: widths
        // 2 and 4 give ---+-----.
        for (qsizetype c = 0; c < cols; ++c) {
            for (qsizetype i = 0; i < width[size_t(c)]; ++i)
                mOut.put('-');
            if (c + 1 < cols)
                mOut.put("-+-");
        }
        mOut.put('\n');
        for (qsizetype r = 0; r < rs.rowCount(); ++r) {
            for (qsizetype c = 0; c < cols; ++c) {
                // Null is asked first, as in the measuring pass, so both passes treat a cell
                // alike.
                cell(rs.isNull(r, c) ? null : rs.value(r, c), width[size_t(c)], c + 1 == cols);
                if (c + 1 < cols)
                    mOut.put(" | ");
            }
            mOut.put('\n');
        }
        mOut.put('(');
        mOut.putNumber(rs.rowCount());
        mOut.put(rs.rowCount() == 1 ? " row)\n" : " rows)\n");
    }

    Sink &mOut;
    Sink &mErr;
};

} // namespace

// The result keeps references to both sinks, so they must outlive it; ScriptRun ensures this by
// declaring its sinks before mOutput.
std::unique_ptr<RunOutput> MakeTextOutput(Sink &out, Sink &err)
{
    return std::make_unique<TextOutput>(out, err);
}

} // namespace cvls::cli
