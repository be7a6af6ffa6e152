/*
 * Turns a grid selection into two forms of the same table, tab-separated text and HTML, built side
 * by side in one pass. The selected ranges are first reduced to sorted spans of rows and a sorted
 * list of columns, and the output is every crossing of the two, with cells outside the selection
 * left empty. Each value then goes through one escaping function per form.
 */
#include "panes/GridCopy.h"

#include <QAbstractItemModel>
#include <algorithm>
#include <utility>
#include <vector>

namespace cvls {

namespace {

using Interval = std::pair<int, int>; // first, last (inclusive)

// Sorted, merged intervals.
std::vector<Interval> merged(std::vector<Interval> v)
{
    // Sorting by first index lets one pass compare each interval with the last one kept.
    std::sort(v.begin(), v.end());
    std::vector<Interval> out;
    for (const Interval &i : v) {
        // The + 1 joins neighbours as well as overlaps: {0,2} and {3,5} become {0,5}, while {0,2}
        // and {4,5} stay apart. The larger end is kept because an interval may lie inside the one
        // before: {0,9} then {2,3} stays {0,9}. No index can then come out twice.
        if (!out.empty() && i.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, i.second);
        else
            out.push_back(i);
    }
    return out;
}

void appendTextCell(QString &out, const QString &cell)
{
    // A quote further in does not call for quoting: 5" is written as it stands, while "a" becomes
    // """a""".
    const bool quote = cell.startsWith(u'"') || cell.contains(u'\t') || cell.contains(u'\n')
        || cell.contains(u'\r');
    if (!quote) {
        out += cell;
        return;
    }
    out += u'"';
    for (QChar c : cell) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

void appendHtmlCell(QString &out, const QString &cell, bool header)
{
    out += header ? QLatin1String("<th>") : QLatin1String("<td>");
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\r':
            // A CR LF pair is one line break, so its LF is skipped here; a lone CR or LF gives one
            // too.
            if (i + 1 < cell.size() && cell[i + 1] == u'\n')
                ++i;
            out += QLatin1String("<br>");
            break;
        case u'\n': out += QLatin1String("<br>"); break;
        default: out += c;
        }
    }
    out += header ? QLatin1String("</th>") : QLatin1String("</td>");
}

} // namespace

CopiedCells CopyCells(const QAbstractItemModel &model, const QItemSelection &selection,
                      bool headerRow)
{
    CopiedCells out;
    std::vector<Interval> rowSpans, columnSpans;
    for (const QItemSelectionRange &r : selection) {
        if (!r.isValid())
            continue;
        rowSpans.emplace_back(r.top(), r.bottom());
        columnSpans.emplace_back(r.left(), r.right());
    }
    // With no valid range both strings stay empty, without even the HTML frame.
    if (rowSpans.empty())
        return out;
    const std::vector<Interval> rows = merged(std::move(rowSpans));
    std::vector<int> columns;
    for (const Interval &i : merged(std::move(columnSpans)))
        for (int c = i.first; c <= i.second; ++c)
            columns.push_back(c);

    // One range (a block, a row, a column, everything) is by far the usual
    // selection: every cell in the block is selected then.
    const bool oneRange = selection.size() == 1;
    // Needed because rows and columns are merged separately: cells (1,1) and (3,4) give rows 1 and
    // 3 by columns 1 and 4, so (1,4) and (3,1) are in the table but were not selected.
    auto selected = [&](int row, int column) {
        if (oneRange)
            return true;
        for (const QItemSelectionRange &r : selection) {
            if (r.top() <= row && row <= r.bottom() && r.left() <= column && column <= r.right())
                return true;
        }
        return false;
    };

    out.html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>\n");
    bool firstLine = true;
    if (headerRow) {
        out.html += QLatin1String("<tr>");
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString name = model.headerData(columns[i], Qt::Horizontal).toString();
            if (i)
                out.text += u'\t';
            appendTextCell(out.text, name);
            appendHtmlCell(out.html, name, true);
        }
        out.html += QLatin1String("</tr>\n");
        firstLine = false;
    }
    for (const Interval &span : rows) {
        for (int row = span.first; row <= span.second; ++row) {
            // The break goes before every line but the first, so the text does not end in an empty
            // line.
            if (!firstLine)
                out.text += u'\n';
            firstLine = false;
            out.html += QLatin1String("<tr>");
            for (size_t i = 0; i < columns.size(); ++i) {
                const int column = columns[i];
                const QString cell = selected(row, column)
                    ? model.data(model.index(row, column)).toString()
                    : QString();
                if (i)
                    out.text += u'\t';
                appendTextCell(out.text, cell);
                appendHtmlCell(out.html, cell, false);
            }
            out.html += QLatin1String("</tr>\n");
        }
    }
    out.html += QLatin1String("</table></body></html>\n");
    return out;
}

} // namespace cvls
