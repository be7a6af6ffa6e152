#include "connections/ConnectionStrings.h"

#include <QList>

namespace cvls {

const QString kAccessDriverName = QStringLiteral("Microsoft Access Driver (*.mdb)");

namespace {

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
    if (value.front().isSpace() || value.back().isSpace())
        return true;
    for (QChar c : value) {
        if (c == u';' || c == u'{' || c == u'}' || c == u'=')
            return true;
    }
    return false;
}

QString fileExtension(QStringView path)
{
    qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QStringView name = path.mid(slash + 1);
    qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toString();
}

} // namespace

QString QuoteAttributeValue(QStringView value)
{
    if (!needsQuoting(value))
        return value.toString();
    QString out;
    out.reserve(value.size() + 2);
    out += u'{';
    for (QChar c : value) {
        out += c;
        if (c == u'}')
            out += u'}';
    }
    out += u'}';
    return out;
}

QString DsnConnectionString(QStringView name)
{
    return QStringLiteral("DSN=") + QuoteAttributeValue(name);
}

QString AccessConnectionString(QStringView path)
{
    return QStringLiteral("DBQ=") + QuoteAttributeValue(path) + QStringLiteral(";Driver={")
        + kAccessDriverName + u'}';
}

QString BuildConnectionString(int32_t type, const QString &text)
{
    switch (type) {
    case ctDSN:
        return DsnConnectionString(text);
    case ctFile:
        if (fileExtension(text).toLower() == QLatin1String("mdb"))
            return AccessConnectionString(text);
        return {};
    default:
        return text;
    }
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
        if (!first)
            out += u';';
        out += p.text;
        first = false;
    }
    return out;
}

QString StripPassword(QStringView connectionString)
{
    return RemoveAttributes(connectionString, {u"PWD", u"Password"});
}

} // namespace cvls
