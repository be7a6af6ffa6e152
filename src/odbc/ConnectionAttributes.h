#pragma once

// Reading and writing the key=value attributes of an ODBC connection string.

#include <QString>
#include <QStringView>
#include <initializer_list>

namespace cvls {

// An attribute value as it may stand after "KEY=": returned unchanged when
// harmless, else enclosed in braces with every '}' doubled. Quoted are values
// holding ';', '{', '}', '=' or with blanks at either end, so a name or path
// can never add an attribute of its own.
QString QuoteAttributeValue(QStringView value);

// The value of the first part whose trimmed key equals key (any case), with
// its braces removed and "}}" turned back into "}"; empty when there is none.
QString AttributeValue(QStringView connectionString, QStringView key);

// Drops every part whose trimmed key equals one of keys (any case).
QString RemoveAttributes(QStringView connectionString, std::initializer_list<QStringView> keys);

} // namespace cvls
