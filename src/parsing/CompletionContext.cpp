/*
 * Works out what is being typed at the caret and which names could complete it, by scanning text
 * rather than parsing SQL. FindCompletionContext looks back along one line for the word and the
 * qualifier before its dot. TableForAlias can then resolve such a qualifier against the whole
 * statement, which it first cuts into tokens. NamesStartingWith picks the matches from a sorted
 * list of names.
 */
#include "parsing/CompletionContext.h"

#include <algorithm>

namespace cvls {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'`' || c == u'[' || c == u']';
}

// The name that ends just before end (quoted or plain); its start in start.
QString nameBefore(QStringView text, qsizetype end, qsizetype *start = nullptr)
{
    qsizetype i = end;
    if (i > 0 && isQuote(text[i - 1])) {
        const QChar close = text[i - 1];
        const QChar open = close == u']' ? QChar(u'[') : close;
        // Looks back for the opening mark. For "my col" in double quotes with end at 8, j stops at
        // 0 and the six characters between the marks are returned. Without an opening mark the
        // result is empty and start is left untouched.
        qsizetype j = i - 2;
        while (j >= 0 && text[j] != open)
            --j;
        if (j < 0)
            return {};
        if (start)
            *start = j;
        return text.mid(j + 1, i - j - 2).toString();
    }
    while (i > 0 && isNameChar(text[i - 1]))
        --i;
    if (start)
        *start = i;
    return text.mid(i, end - i).toString();
}

// An empty text stands for anything that is not a name, which is what stops the loop in
// TableForAlias; comma tells a comma from the rest.
struct Token
{
    QString text;
    bool quoted = false;
    bool comma = false;
};

// Names, quoted names and commas; everything else ends a name list.
QList<Token> tokens(QStringView s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // A comment leaves no token, so a table list continues across it.
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'\'') {
            for (++i; i < n && s[i] != u'\''; ++i) {}
            ++i;
            out.append({QString(), false, false});
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = s.indexOf(close, i + 1);
            // An unclosed quote takes the rest of the text as its name, and i then lands past n,
            // which ends the loop.
            const qsizetype stop = end < 0 ? n : end;
            out.append({s.mid(i + 1, stop - i - 1).toString(), true, false});
            i = stop + 1;
        } else if (isNameChar(c)) {
            qsizetype j = i;
            // Dots stay inside a plain name, so schema.table is one token and lastPart cuts it
            // later.
            while (j < n && (isNameChar(s[j]) || s[j] == u'.'))
                ++j;
            out.append({s.mid(i, j - i).toString(), false, false});
            i = j;
        } else {
            out.append({QString(), false, c == u','});
            ++i;
        }
    }
    return out;
}

bool isWord(const Token &t, const char *word)
{
    // A quoted name is never a keyword, so a table called "order" in quotes can still be used.
    return !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool startsList(const Token &t)
{
    return isWord(t, "from") || isWord(t, "join") || isWord(t, "update") || isWord(t, "into");
}

bool endsAlias(const Token &t)
{
    // Words that may follow a table name directly. Without this list, "from orders where" would
    // give orders the alias "where".
    static const char *const kWords[] = {"where", "on", "join", "inner", "left", "right", "full", "cross",
                                         "outer", "group", "order", "having", "limit", "set", "using",
                                         "union", "natural", "values", "select"};
    return std::any_of(std::begin(kWords), std::end(kWords), [&t](const char *w) { return isWord(t, w); });
}

// The last part of a dotted name: schema.table -> table.
QString lastPart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

} // namespace

CompletionContext FindCompletionContext(QStringView line, qsizetype caret)
{
    CompletionContext c;
    caret = std::clamp<qsizetype>(caret, 0, line.size());
    // A "--" comment or an open string before the caret.
    QChar open;
    for (qsizetype i = 0; i < caret; ++i) {
        const QChar ch = line[i];
        if (!open.isNull()) {
            if (ch == open)
                open = QChar();
        } else if (ch == u'\'' || ch == u'"' || ch == u'`') {
            // Inside an open quote the other marks and "--" mean nothing, so only the same
            // character closes it. A doubled quote closes and reopens at once, which leaves the
            // state right.
            open = ch;
        } else if (ch == u'-' && i + 1 < caret && line[i + 1] == u'-') {
            c.inCommentOrString = true;
            break;
        }
    }
    // Only an open single quote counts as a string; after an open double quote or backtick a name
    // may still be under way.
    if (open == u'\'')
        c.inCommentOrString = true;
    qsizetype start = caret;
    while (start > 0 && isNameChar(line[start - 1]))
        --start;
    c.wordStart = start;
    c.word = line.mid(start, caret - start).toString();
    // For "select o.na" with the caret at 11, wordStart is 9, word is "na" and the qualifier is
    // "o".
    if (start > 0 && line[start - 1] == u'.')
        c.qualifier = nameBefore(line, start - 1);
    return c;
}

QString TableForAlias(QStringView statement, QStringView name)
{
    const QList<Token> t = tokens(statement);
    QString byName;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!startsList(t[i]))
            continue;
        // Only FROM goes on past a comma; the other keywords are followed by one table. In "from
        // orders o, items i" the name "i" gives items on the second round.
        const bool commaList = isWord(t[i], "from");
        qsizetype j = i + 1;
        // A subquery's parenthesis has an empty text and ends the list at once. The outer loop
        // moves on by single tokens, so it still finds the FROM inside.
        while (j < t.size() && !t[j].text.isEmpty()) {
            const QString table = t[j].text;
            ++j;
            if (j < t.size() && isWord(t[j], "as"))
                ++j;
            QString alias;
            if (j < t.size() && !t[j].text.isEmpty() && !endsAlias(t[j]) && !startsList(t[j]))
                alias = t[j++].text;
            if (alias.compare(name, Qt::CaseInsensitive) == 0)
                return lastPart(table);
            // A match on the table's own name is only kept as a fallback, because a later alias
            // wins: in "from b x join a b" the name "b" means a.
            if (byName.isEmpty() && lastPart(table).compare(name, Qt::CaseInsensitive) == 0)
                byName = lastPart(table);
            if (!commaList || j >= t.size() || !t[j].comma)
                break;
            ++j;
        }
    }
    return byName;
}

QStringList NamesStartingWith(const QStringList &names, QStringView prefix, qsizetype limit)
{
    // The names must be sorted without regard to case. The matches then stand together, so the
    // search can jump to the first and the loop can stop at the first name that fails. An empty
    // prefix gives the first names up to limit.
    auto first = std::lower_bound(names.begin(), names.end(), prefix, [](const QString &a, QStringView p) {
        return QStringView(a).compare(p, Qt::CaseInsensitive) < 0;
    });
    QStringList out;
    for (auto it = first; it != names.end() && out.size() < limit; ++it) {
        if (!it->startsWith(prefix, Qt::CaseInsensitive))
            break;
        out.append(*it);
    }
    return out;
}

} // namespace cvls
