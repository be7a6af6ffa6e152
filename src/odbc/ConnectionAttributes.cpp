/*
 * Looks up, removes and quotes the attributes of an ODBC connection string. Look-up and removal
 * both cut the string with splitParts, so they agree on where a value ends, even one in braces
 * that holds a separator. Quoting writes the same brace form that look-up undoes, so a quoted
 * value reads back as it was.
 */
#include "odbc/ConnectionAttributes.h"

#include <QList>

namespace cvls {

namespace {

// Both views point into the string given to splitParts, which must outlive the parts.
struct Part
{
    QStringView text; // the whole part, separators excluded
    QStringView key;  // trimmed; empty when the part has no '='
};

// Cuts a connection string into its ';'-separated parts. A value that starts
// with '{' runs to the matching '}' ("}}" stands for one '}'), so it may hold
// ';'. An unclosed brace runs to the end of the string.
QList<Part> splitParts(QStringView s)
{
    QList<Part> parts;
    qsizetype start = 0;
    const qsizetype n = s.size();
    while (true) {
        qsizetype i = start;
        qsizetype eq = -1;
        while (i < n && s[i] != u';') {
            if (s[i] == u'=' && eq < 0) {
                eq = i;
                qsizetype j = i + 1;
                while (j < n && (s[j] == u' ' || s[j] == u'\t'))
                    ++j;
                if (j < n && s[j] == u'{') {
                    j = j + 1;
                    while (j < n) {
                        if (s[j] == u'}') {
                            if (j + 1 < n && s[j + 1] == u'}') {
                                j += 2;
                                continue;
                            }
                            break;
                        }
                        ++j;
                    }
                    // Resuming after the closing brace hides any ';' inside: in "PWD={a;b};X=1" i
                    // goes from 3 to 9, so the part is "PWD={a;b}".
                    i = j < n ? j + 1 : n;
                    continue;
                }
            }
            ++i;
        }
        Part p;
        p.text = s.mid(start, i - start);
        if (eq >= 0)
            p.key = s.mid(start, eq - start).trimmed();
        parts.append(p);
        // The test comes after the append, so an empty string gives one empty part and a trailing
        // ';' gives an empty last part.
        if (i >= n)
            break;
        start = i + 1;
    }
    return parts;
}

bool needsQuoting(QStringView value)
{
    if (value.isEmpty())
        return false;
    // Look-up trims an unquoted value, so blanks at its ends survive only inside braces.
    if (value.front().isSpace() || value.back().isSpace())
        return true;
    for (QChar c : value) {
        if (c == u';' || c == u'{' || c == u'}' || c == u'=')
            return true;
    }
    return false;
}

} // namespace

QString QuoteAttributeValue(QStringView value)
{
    if (!needsQuoting(value))
        return value.toString();
    QString out;
    out.reserve(value.size() + 2);
    out += u'{';
    // "a}b" becomes "{a}}b}".
    for (QChar c : value) {
        out += c;
        if (c == u'}')
            out += u'}';
    }
    out += u'}';
    return out;
}

QString RemoveAttributes(QStringView connectionString, std::initializer_list<QStringView> keys)
{
    const QList<Part> parts = splitParts(connectionString);
    QString out;
    out.reserve(connectionString.size());
    bool first = true;
    for (const Part &p : parts) {
        bool drop = false;
        for (QStringView k : keys) {
            if (!p.key.isEmpty() && p.key.compare(k, Qt::CaseInsensitive) == 0) {
                drop = true;
                break;
            }
        }
        if (drop)
            continue;
        // A flag and not a test for empty output, so the ';' after an empty first part is kept.
        if (!first)
            out += u';';
        out += p.text;
        first = false;
    }
    return out;
}

QString AttributeValue(QStringView connectionString, QStringView key)
{
    for (const Part &p : splitParts(connectionString)) {
        if (p.key.isEmpty() || p.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // A key ends at the part's first '=', so later ones stay in the value: "PWD=a=b" gives
        // "a=b".
        QStringView value = p.text.mid(p.text.indexOf(u'=') + 1).trimmed();
        if (!value.startsWith(u'{'))
            return value.toString();
        QString out;
        for (qsizetype i = 1; i < value.size(); ++i) {
            if (value[i] == u'}') {
                if (i + 1 < value.size() && value[i + 1] == u'}') {
                    out += u'}';
                    ++i;
                    continue;
                }
                // Text after the closing brace is ignored: "{a}b" gives "a".
                break;
            }
            out += value[i];
        }
        return out;
    }
    return {};
}

} // namespace cvls
