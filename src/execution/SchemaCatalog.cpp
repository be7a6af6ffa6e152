/*
 * Turns the tabular results of ODBC catalog calls into the plain listings of objects and columns,
 * and builds the names, patterns and SELECT statements that go with them. The Read functions each
 * make their calls on the given connection, read the cells by position through cell and number,
 * and return a listing whose ok is set last, so an early return leaves it false. Where SQLColumns
 * fails for a single table, an empty SELECT describes the columns instead. To read many tables in
 * parts, patterns come from ColumnReadPatterns and are passed one by one to ReadAllColumns.
 * Nothing is kept between calls.
 */
#include "execution/SchemaCatalog.h"

#include "execution/Connection.h"
#include "execution/ResultSet.h"

#include <QHash>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <algorithm>

namespace cvls {

namespace {

// A column the driver left out of its result reads the same as NULL: a null string. Callers can
// therefore ask for any standard column position, but row must be in range. Positions count from
// 0, while ODBC's own column numbers count from 1.
QString cell(const ResultSet &rs, qsizetype row, qsizetype col)
{
    if (col >= rs.fieldCount() || rs.isNull(row, col))
        return {};
    return rs.value(row, col).toString();
}

// Goes through the text of the cell, so it does not matter which type the driver gave the number.
// A NULL, missing or unreadable cell gives fallback, which callers choose to mean "unknown" for
// that field.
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
    // Has to come first: "SYSTEM TABLE" also contains TABLE and would pass the last test.
    if (type.contains(u"SYSTEM", Qt::CaseInsensitive))
        return false;
    if (type.compare(u"VIEW", Qt::CaseInsensitive) == 0) {
        kind = SchemaObject::View;
        return true;
    }
    kind = SchemaObject::Table;
    // "LOCAL TEMPORARY" does not contain the word TABLE, hence the second test. Any other type,
    // such as SYNONYM, is refused; kind has been written by then and means nothing when the result
    // is false.
    return type.contains(u"TABLE", Qt::CaseInsensitive) || type.contains(u"TEMPORARY", Qt::CaseInsensitive);
}

// An empty schema is not a system one, so the objects of drivers without schemas stay in.
bool isSystemSchema(const QString &schema)
{
    return schema.compare(u"information_schema", Qt::CaseInsensitive) == 0
        || schema.compare(u"pg_catalog", Qt::CaseInsensitive) == 0;
}

// Schema and table name are patterns for SQLColumns: '_' and '%' escaped.
QString escapePattern(const QString &text, const QString &escape)
{
    // Without an escape the wildcards stay active: "my_table" then also matches "myXtable", and
    // readColumns drops the extra rows when one table was asked for.
    if (escape.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The escape character is itself escaped, or it would change the meaning of the character
        // after it. With a backslash as escape, my_table becomes my\_table.
        if (c == u'_' || c == u'%' || QStringView(&c, 1) == escape)
            out += escape;
        out += c;
    }
    return out;
}

// Groups SQLColumns rows by table, in the order the tables first appear, with the columns in row
// order. tables should come in empty, because the index below knows only what this call adds. With
// only given, there is at most one group.
void readColumns(const ResultSet &rs, QList<QPair<QString, QList<SchemaColumn>>> &tables,
                 const SchemaObject *only)
{
    // Holds positions in tables rather than pointers, since appending may move the elements.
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
        // Each fallback is the "unknown" value of its field in SchemaColumn: -1 for size and
        // decimals, 2 for nullable. Positions 7 and 9 (buffer length and radix) are not used.
        c.sqlType = int(number(rs, r, 4, 0));
        c.typeName = cell(rs, r, 5);
        c.size = number(rs, r, 6, -1);
        c.decimals = int(number(rs, r, 8, -1));
        c.nullable = int(number(rs, r, 10, 2));
        // For a single table the key is that of the object asked for, not of the row: the driver
        // may report a catalog or schema that the object left empty, and the caller looks the
        // entry up by its own key.
        const QString key = only ? only->key() : owner.key();
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, tables.size());
            tables.append({key, {}});
        }
        tables[*it].second.append(std::move(c));
    }
}

QString sqlTypeName(int type)
{
    switch (type) {
    case SQL_CHAR: return QStringLiteral("CHAR");
    case SQL_VARCHAR: return QStringLiteral("VARCHAR");
    case SQL_LONGVARCHAR: return QStringLiteral("LONGVARCHAR");
    case SQL_WCHAR: return QStringLiteral("WCHAR");
    case SQL_WVARCHAR: return QStringLiteral("WVARCHAR");
    case SQL_WLONGVARCHAR: return QStringLiteral("WLONGVARCHAR");
    case SQL_DECIMAL: return QStringLiteral("DECIMAL");
    case SQL_NUMERIC: return QStringLiteral("NUMERIC");
    case SQL_SMALLINT: return QStringLiteral("SMALLINT");
    case SQL_INTEGER: return QStringLiteral("INTEGER");
    case SQL_REAL: return QStringLiteral("REAL");
    case SQL_FLOAT: return QStringLiteral("FLOAT");
    case SQL_DOUBLE: return QStringLiteral("DOUBLE");
    case SQL_BIT: return QStringLiteral("BIT");
    case SQL_TINYINT: return QStringLiteral("TINYINT");
    case SQL_BIGINT: return QStringLiteral("BIGINT");
    case SQL_BINARY: return QStringLiteral("BINARY");
    case SQL_VARBINARY: return QStringLiteral("VARBINARY");
    case SQL_LONGVARBINARY: return QStringLiteral("LONGVARBINARY");
    case SQL_TYPE_DATE: return QStringLiteral("DATE");
    case SQL_TYPE_TIME: return QStringLiteral("TIME");
    case SQL_TYPE_TIMESTAMP: case SQL_DATETIME: return QStringLiteral("TIMESTAMP");
    case SQL_GUID: return QStringLiteral("GUID");
    // Driver-specific types keep their code visible, for example "SQL type -200".
    default: return QStringLiteral("SQL type %1").arg(type);
    }
}

// For a driver without SQLColumns (MDBTools): the columns of an empty
// result of the table, as the driver describes them; nullability unknown.
ColumnListing describedColumns(Connection &connection, const SchemaObject &object, const QString &catalogError)
{
    ColumnListing listing;
    const QString quote = connection.identifierQuote();
    // The condition is false for every row, so only the description of the columns comes back.
    const ExecOutcome empty =
        connection.Execute(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(QualifiedName(object, quote)));
    if (!empty.ok || !empty.results) {
        // Reports why the catalog call failed, not why this substitute did.
        listing.error = catalogError;
        return listing;
    }
    QList<SchemaColumn> columns;
    for (const FieldInfo &f : empty.results->fields()) {
        SchemaColumn c;
        c.name = f.Name;
        c.sqlType = f.SqlType;
        // There is no type name from the catalog here, so one is made from the type code; decimals
        // and nullable keep their "unknown" defaults.
        c.typeName = sqlTypeName(f.SqlType);
        c.size = f.DefinedSize > 0 ? f.DefinedSize : -1;
        columns.append(std::move(c));
    }
    listing.tables.append({object.key(), columns});
    listing.ok = true;
    return listing;
}

} // namespace

// A DECIMAL of size 10 with 2 decimals, not nullable and first in the key, gives "DECIMAL(10,2),
// not null, key 1". An INTEGER shows a size only when the driver's type name already contains it.
// Unknown nullability adds nothing.
QString SchemaColumn::describe() const
{
    QString text = typeName.isEmpty() ? QStringLiteral("?") : typeName;
    // Some drivers (SQLite's) name the declared type with its size.
    if (size > 0 && !typeName.contains(u'(')
        && (sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR
            || sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC || sqlType == SQL_BINARY
            || sqlType == SQL_VARBINARY)) {
        text += u'(' + QString::number(size);
        if (decimals > 0 && (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC))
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
    // Failing to list the tables fails the whole listing, whereas a failure of the procedures call
    // further down is passed over and the tables are kept.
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
            // PostgreSQL's driver calls the views of its own catalog views.
            if (isSystemSchema(o.schema))
                continue;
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
                if (isSystemSchema(o.schema))
                    continue;
                // Some drivers add ";1" (the procedure's number) to the name.
                if (const qsizetype semi = o.name.lastIndexOf(u';'); semi > 0)
                    o.name.truncate(semi);
                listing.objects.append(std::move(o));
            }
        }
    }
    // Kinds sort in enum order: tables, views, procedures. Names that differ only in letter case
    // compare equal and keep the driver's order, which is why the sort is stable.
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

// Columns come first, then the primary key is marked on them by name. A failed key call still
// gives a successful listing, with keySequence left at 0.
ColumnListing ReadSchemaColumns(Connection &connection, const SchemaObject &object)
{
    ColumnListing listing;
    const QString escape = connection.patternEscape();
    // The catalog argument of SQLColumns is not a pattern, so it goes in unescaped, unlike schema
    // and name.
    const ExecOutcome columns = connection.Catalog(Connection::CatalogCall::Columns, object.catalog,
                                                   escapePattern(object.schema, escape),
                                                   escapePattern(object.name, escape));
    if (!columns.ok)
        return describedColumns(connection, object, columns.description);
    if (columns.results)
        readColumns(*columns.results, listing.tables, &object);
    // Guarantees the one entry that first() needs below, also when the driver reported no columns.
    if (listing.tables.isEmpty())
        listing.tables.append({object.key(), {}});
    // A reference into listing.tables: appending to that list from here on could leave it
    // dangling.
    QList<SchemaColumn> &found = listing.tables.first().second;
    if (object.kind == SchemaObject::Table && connection.hasCatalogCall(Connection::CatalogCall::PrimaryKeys)) {
        // SQLPrimaryKeys takes plain names, not patterns; escaping them would look for a table
        // with the escape characters in its name.
        const ExecOutcome keys =
            connection.Catalog(Connection::CatalogCall::PrimaryKeys, object.catalog, object.schema, object.name);
        if (keys.ok && keys.results) {
            const ResultSet &rs = *keys.results;
            for (qsizetype r = 0; r < rs.rowCount(); ++r) {
                const QString name = cell(rs, r, 3);
                // In a key of two columns these get 1 and 2, the position in the key and not in
                // the table.
                for (SchemaColumn &c : found)
                    if (c.name == name)
                        c.keySequence = int(number(rs, r, 4, 1));
            }
        }
    }
    listing.ok = true;
    return listing;
}

// tablePattern is passed on as it is, so wildcards meant literally must already be escaped. There
// is no substitute SELECT here, since that needs a named table, and system tables are not filtered
// out.
ColumnListing ReadAllColumns(Connection &connection, const QString &tablePattern)
{
    ColumnListing listing;
    const ExecOutcome columns = connection.Catalog(Connection::CatalogCall::Columns, {}, {}, tablePattern);
    if (!columns.ok) {
        listing.error = columns.description;
        return listing;
    }
    if (columns.results)
        readColumns(*columns.results, listing.tables, nullptr);
    listing.ok = true;
    return listing;
}

namespace {

// names[begin, end) share their first depth characters.
void planPatterns(const QStringList &names, qsizetype begin, qsizetype end, qsizetype depth, qsizetype limit,
                  const QString &escape, QStringList &out)
{
    // Needs names sorted and without duplicates, and begin below end. With limit 2, the names a,
    // ab, ac, b are too many at depth 0; the three starting with a are still too many at depth 1,
    // so the result is "a", "ab%", "ac%", "b%".
    const QString prefix = escapePattern(names[begin].left(depth), escape);
    if (end - begin <= limit) {
        out.append(prefix + u'%');
        return;
    }
    // Sorted, the name that is the prefix itself comes first.
    if (names[begin].size() == depth) {
        out.append(prefix);
        // The names left are all longer than depth, which makes reading the character at depth
        // below valid.
        ++begin;
    }
    while (begin < end) {
        const QChar c = names[begin][depth];
        qsizetype next = begin + 1;
        while (next < end && names[next][depth] == c)
            ++next;
        planPatterns(names, begin, next, depth + 1, limit, escape, out);
        begin = next;
    }
}

} // namespace

QStringList ColumnReadPatterns(QStringList names, qsizetype limit, const QString &escape)
{
    // Sorting puts names with a common prefix side by side, which the grouping in planPatterns
    // relies on; removing duplicates keeps it from meeting the prefix name twice.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() <= limit || limit < 1)
        return {QString()};
    QStringList out;
    planPatterns(names, 0, names.size(), 0, limit, escape, out);
    return out;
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
    // Doubling comes before the outer quotes are added, so those stay single: with " as quote,
    // my"col becomes "my""col".
    QString inner = name.toString();
    inner.replace(quote.toString(), quote.toString() + quote.toString());
    // A driver with '[' as its quote closes with ']'.
    const QString close = quote == u"[" ? QStringLiteral("]") : quote.toString();
    return quote.toString() + inner + close;
}

// The catalog is left out even when the object has one. Schema sales and name order items give
// sales."order items".
QString QualifiedName(const SchemaObject &object, QStringView quote)
{
    const QString name = QuoteIdentifierIfNeeded(object.name, quote);
    return object.schema.isEmpty() ? name : QuoteIdentifierIfNeeded(object.schema, quote) + u'.' + name;
}

QString SelectTopRowsStatement(QStringView dbmsName, const QString &qualifiedName, int rows)
{
    const QString n = QString::number(rows);
    auto is = [dbmsName](const char *word) { return dbmsName.contains(QLatin1String(word), Qt::CaseInsensitive); };
    // Both values go into one arg call, which replaces them together; with two chained calls, a
    // "%2" inside a quoted name would be taken for the place of the row count.
    if (is("sqlite") || is("postgres") || is("mysql") || is("mariadb"))
        return QStringLiteral("SELECT * FROM %1 LIMIT %2").arg(qualifiedName, n);
    if (is("access") || is("sql server") || is("mdb") || is("sybase"))
        return QStringLiteral("SELECT TOP %2 * FROM %1").arg(qualifiedName, n);
    if (is("oracle") || is("db2"))
        return QStringLiteral("SELECT * FROM %1 FETCH FIRST %2 ROWS ONLY").arg(qualifiedName, n);
    return QStringLiteral("SELECT * FROM %1").arg(qualifiedName);
}

} // namespace cvls
