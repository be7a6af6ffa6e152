#pragma once

// What a connection's catalog holds, read through the ODBC catalog
// functions: the tables, views and procedures, and a table's columns with
// its primary key. Plain data and synchronous reads; CatalogReader runs
// them on a thread of its own.

#include <QList>
#include <QString>
#include <QStringView>

namespace cvls {

class Connection;

struct SchemaObject
{
    enum Kind { Table, View, Procedure };
    QString catalog;
    QString schema;
    QString name;
    Kind kind = Table;

    // The schema, else the catalog: what the object is grouped under; empty
    // for a driver that has neither.
    QString container() const { return schema.isEmpty() ? catalog : schema; }
    // Tells objects apart across catalogs and schemas.
    QString key() const { return catalog + u'\x1f' + schema + u'\x1f' + name; }
};

struct SchemaColumn
{
    QString name;
    QString typeName;
    int sqlType = 0;      // the ODBC SQL type code
    qint64 size = -1;     // -1: the driver gave none
    int decimals = -1;    // -1: none or not applicable
    int nullable = 2;     // SQL_NO_NULLS 0, SQL_NULLABLE 1, unknown 2
    int keySequence = 0;  // position in the primary key, 0 when not part of it

    // "INTEGER(10), not null, key 1"
    QString describe() const;
};

struct ObjectListing
{
    bool ok = false;
    QString error; // when !ok
    QList<SchemaObject> objects;
};

struct ColumnListing
{
    bool ok = false;
    QString error;
    // Of one object, or of every table at once (then keyed by
    // SchemaObject::key of the table each belongs to).
    QList<QPair<QString, QList<SchemaColumn>>> tables;
};

// Tables and views (SQLTables), then procedures (SQLProcedures, where the
// driver has it; its failure leaves them out), sorted by container, kind and
// name. System tables are left out.
ObjectListing ReadSchemaObjects(Connection &connection);
// The columns of one table or view in their order, with its primary key
// (SQLPrimaryKeys; a driver without one marks none).
ColumnListing ReadSchemaColumns(Connection &connection, const SchemaObject &object);
// Every column of every table in one call (SQLColumns without a table name),
// without keys; fails on drivers that need a table name. With tablePattern
// (a search pattern, see ColumnReadPatterns), of the tables it matches.
ColumnListing ReadAllColumns(Connection &connection, const QString &tablePattern = {});
// Table name patterns that together match every one of names, each about at
// most limit of them (a prefix and '%', or one whole name), so that every
// column can be read in parts that a closing or a table opened in the panel
// need not wait behind. escape is the driver's search pattern escape; without
// one a pattern may match more, never less. One null pattern (every table)
// when names fit in one part.
QStringList ColumnReadPatterns(QStringList names, qsizetype limit, const QString &escape);

// name as it goes into a statement: as it is when it is a plain identifier
// (a letter or '_', then letters, digits, '_'), else between quote (the
// driver's identifier quote character, doubled inside); as it is when the
// driver quotes nothing.
QString QuoteIdentifierIfNeeded(QStringView name, QStringView quote);
// "schema.name", each part quoted when needed; just the name without schema.
QString QualifiedName(const SchemaObject &object, QStringView quote);
// A statement reading the first rows of qualifiedName in the syntax of the
// database dbmsName names (LIMIT, TOP or FETCH FIRST), otherwise a plain
// SELECT of every row.
QString SelectTopRowsStatement(QStringView dbmsName, const QString &qualifiedName, int rows);

} // namespace cvls
