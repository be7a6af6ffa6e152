#include "execution/SchemaCatalog.h"

#include "execution/Connection.h"
#include "execution/ResultSet.h"

#include <QHash>
#include <algorithm>

namespace cvls {

namespace {

QString cell(const ResultSet &rs, qsizetype row, qsizetype col)
{
    if (col >= rs.fieldCount() || rs.isNull(row, col))
        return {};
    return rs.value(row, col).toString();
}

qint64 number(const ResultSet &rs, qsizetype row, qsizetype col, qint64 fallback)
{
    bool ok = false;
    const qint64 n = cell(rs, row, col).trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

// TABLE, VIEW, and what drivers call their other kinds of table (BASE
// TABLE, LOCAL TEMPORARY); system tables and views stay out.
bool kindOf(QStringView type, SchemaObject::Kind &kind)
{
    if (type.contains(u"SYSTEM", Qt::CaseInsensitive))
        return false;
    if (type.compare(u"VIEW", Qt::CaseInsensitive) == 0) {
        kind = SchemaObject::View;
        return true;
    }
    kind = SchemaObject::Table;
    return type.contains(u"TABLE", Qt::CaseInsensitive) || type.contains(u"TEMPORARY", Qt::CaseInsensitive);
}

// Schema and table name are patterns for SQLColumns: '_' and '%' escaped.
QString escapePattern(const QString &text, const QString &escape)
{
    if (escape.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'_' || c == u'%' || QStringView(&c, 1) == escape)
            out += escape;
        out += c;
    }
    return out;
}

void readColumns(const ResultSet &rs, QList<QPair<QString, QList<SchemaColumn>>> &tables,
                 const SchemaObject *only)
{
    QHash<QString, qsizetype> index;
    for (qsizetype r = 0; r < rs.rowCount(); ++r) {
        SchemaObject owner;
        owner.catalog = cell(rs, r, 0);
        owner.schema = cell(rs, r, 1);
        owner.name = cell(rs, r, 2);
        // The pattern may match more than the one table asked for.
        if (only && (owner.name != only->name || (!only->schema.isEmpty() && owner.schema != only->schema)))
            continue;
        SchemaColumn c;
        c.name = cell(rs, r, 3);
        c.typeName = cell(rs, r, 5);
        c.size = number(rs, r, 6, -1);
        c.decimals = int(number(rs, r, 8, -1));
        c.nullable = int(number(rs, r, 10, 2));
        const QString key = only ? only->key() : owner.key();
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, tables.size());
            tables.append({key, {}});
        }
        tables[*it].second.append(std::move(c));
    }
}

} // namespace

QString SchemaColumn::describe() const
{
    QString text = typeName.isEmpty() ? QStringLiteral("?") : typeName;
    if (size > 0) {
        text += u'(' + QString::number(size);
        if (decimals > 0)
            text += u',' + QString::number(decimals);
        text += u')';
    }
    if (nullable == 0)
        text += QStringLiteral(", not null");
    if (keySequence > 0)
        text += QStringLiteral(", key %1").arg(keySequence);
    return text;
}

ObjectListing ReadSchemaObjects(Connection &connection)
{
    ObjectListing listing;
    const ExecOutcome tables = connection.Catalog(Connection::CatalogCall::Tables, {}, {}, {}, {});
    if (!tables.ok) {
        listing.error = tables.description;
        return listing;
    }
    if (const ResultSet *rs = tables.results.get()) {
        listing.objects.reserve(rs->rowCount());
        for (qsizetype r = 0; r < rs->rowCount(); ++r) {
            SchemaObject o;
            if (!kindOf(cell(*rs, r, 3), o.kind))
                continue;
            o.catalog = cell(*rs, r, 0);
            o.schema = cell(*rs, r, 1);
            o.name = cell(*rs, r, 2);
            listing.objects.append(std::move(o));
        }
    }
    if (connection.hasCatalogCall(Connection::CatalogCall::Procedures)) {
        const ExecOutcome procedures = connection.Catalog(Connection::CatalogCall::Procedures, {}, {}, {});
        if (procedures.ok && procedures.results) {
            const ResultSet &rs = *procedures.results;
            for (qsizetype r = 0; r < rs.rowCount(); ++r) {
                SchemaObject o{cell(rs, r, 0), cell(rs, r, 1), cell(rs, r, 2), SchemaObject::Procedure};
                // Some drivers add ";1" (the procedure's number) to the name.
                if (const qsizetype semi = o.name.lastIndexOf(u';'); semi > 0)
                    o.name.truncate(semi);
                listing.objects.append(std::move(o));
            }
        }
    }
    std::stable_sort(listing.objects.begin(), listing.objects.end(), [](const SchemaObject &a, const SchemaObject &b) {
        if (const int c = a.container().compare(b.container(), Qt::CaseInsensitive))
            return c < 0;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    listing.ok = true;
    return listing;
}

ColumnListing ReadSchemaColumns(Connection &connection, const SchemaObject &object)
{
    ColumnListing listing;
    const QString escape = connection.patternEscape();
    const ExecOutcome columns = connection.Catalog(Connection::CatalogCall::Columns, object.catalog,
                                                   escapePattern(object.schema, escape),
                                                   escapePattern(object.name, escape));
    if (!columns.ok) {
        listing.error = columns.description;
        return listing;
    }
    if (columns.results)
        readColumns(*columns.results, listing.tables, &object);
    if (listing.tables.isEmpty())
        listing.tables.append({object.key(), {}});
    QList<SchemaColumn> &found = listing.tables.first().second;
    if (object.kind == SchemaObject::Table && connection.hasCatalogCall(Connection::CatalogCall::PrimaryKeys)) {
        const ExecOutcome keys =
            connection.Catalog(Connection::CatalogCall::PrimaryKeys, object.catalog, object.schema, object.name);
        if (keys.ok && keys.results) {
            const ResultSet &rs = *keys.results;
            for (qsizetype r = 0; r < rs.rowCount(); ++r) {
                const QString name = cell(rs, r, 3);
                for (SchemaColumn &c : found)
                    if (c.name == name)
                        c.keySequence = int(number(rs, r, 4, 1));
            }
        }
    }
    listing.ok = true;
    return listing;
}

ColumnListing ReadAllColumns(Connection &connection)
{
    ColumnListing listing;
    const ExecOutcome columns = connection.Catalog(Connection::CatalogCall::Columns, {}, {}, {});
    if (!columns.ok) {
        listing.error = columns.description;
        return listing;
    }
    if (columns.results)
        readColumns(*columns.results, listing.tables, nullptr);
    listing.ok = true;
    return listing;
}

QString QuoteIdentifierIfNeeded(QStringView name, QStringView quote)
{
    auto plain = [](QStringView n) {
        if (n.isEmpty() || !(n.front().isLetter() || n.front() == u'_'))
            return false;
        return std::all_of(n.begin(), n.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
    };
    if (plain(name) || quote.isEmpty())
        return name.toString();
    QString inner = name.toString();
    inner.replace(quote.toString(), quote.toString() + quote.toString());
    // A driver with '[' as its quote closes with ']'.
    const QString close = quote == u"[" ? QStringLiteral("]") : quote.toString();
    return quote.toString() + inner + close;
}

QString QualifiedName(const SchemaObject &object, QStringView quote)
{
    const QString name = QuoteIdentifierIfNeeded(object.name, quote);
    return object.schema.isEmpty() ? name : QuoteIdentifierIfNeeded(object.schema, quote) + u'.' + name;
}

QString SelectTopRowsStatement(QStringView dbmsName, const QString &qualifiedName, int rows)
{
    const QString n = QString::number(rows);
    auto is = [dbmsName](const char *word) { return dbmsName.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (is("sqlite") || is("postgres") || is("mysql") || is("mariadb"))
        return QStringLiteral("SELECT * FROM %1 LIMIT %2").arg(qualifiedName, n);
    if (is("access") || is("sql server") || is("mdb") || is("sybase"))
        return QStringLiteral("SELECT TOP %2 * FROM %1").arg(qualifiedName, n);
    if (is("oracle") || is("db2"))
        return QStringLiteral("SELECT * FROM %1 FETCH FIRST %2 ROWS ONLY").arg(qualifiedName, n);
    return QStringLiteral("SELECT * FROM %1").arg(qualifiedName);
}

} // namespace cvls
