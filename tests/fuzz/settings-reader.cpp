// The settings file reader (RegDocument, in memory). Properties: any text it
// accepts is written back in a form it reads to the same keys and values, and
// that form is stable; a document built from values as the program stores
// them (any bytes, any kind, names of printable text) is written and read
// back to the same values.
#include "FuzzCheck.h"
#include "settings/RegFileFormat.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

using namespace cvls;

namespace {

QString describe(const RegDocument &doc)
{
    return QString::fromUtf8(doc.serialize());
}

bool sameValues(const RegDocument &a, const RegDocument &b)
{
    if (a.keys().size() != b.keys().size())
        return false;
    for (qsizetype k = 0; k < a.keys().size(); ++k) {
        const StoredKey &x = a.keys()[k], &y = b.keys()[k];
        if (x.name != y.name || x.values.size() != y.values.size())
            return false;
        for (qsizetype v = 0; v < x.values.size(); ++v) {
            const StoredValue &p = x.values[v], &q = y.values[v];
            if (p.name != q.name || p.kind != q.kind || p.data != q.data)
                return false;
        }
    }
    return true;
}

void readBack(const RegDocument &doc, const QString &what)
{
    const QByteArray written = doc.serialize();
    QString error;
    const std::optional<RegDocument> again = RegDocument::parse(written, &error);
    FUZZ_CHECK(again.has_value(), what + u'\n' + error + u'\n' + QString::fromUtf8(written));
    FUZZ_CHECK(sameValues(doc, *again), what + u'\n' + QString::fromUtf8(written) + u'\n' + describe(*again));
    FUZZ_CHECK(again->serialize() == written, what + u'\n' + QString::fromUtf8(written));
}

// Printable text, as names in the program are: no control characters.
QString printableName(FuzzedDataProvider &in)
{
    QString name = QString::fromUtf8(in.ConsumeRandomLengthString(24));
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c == QChar(0x7f); });
    // A name starting with U+FEFF loses it when read (taken for a byte-order
    // mark); the program's names never start with it.
    while (name.startsWith(QChar(0xfeff)))
        name.remove(0, 1);
    return name;
}

const char *const kKeys[] = {
    "HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis",
    "HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis\\Recent Files",
    "HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis\\Options",
    "HKEY_CLASSES_ROOT\\.sql",
};

const uint32_t kKinds[] = {1, 2, 3, 4, 7, 0, 5, 11};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte chooses: a file's text (odd) or values to store (even).
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        if (const std::optional<RegDocument> doc = RegDocument::parse(text))
            readBack(*doc, QString::fromUtf8(text));
        return 0;
    }
    FuzzedDataProvider in(data + 1, size - 1);
    RegDocument doc;
    while (in.remaining_bytes() > 0) {
        StoredValue value;
        const char *key = kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)];
        value.name = in.ConsumeBool() ? QString() : printableName(in);
        value.kind = in.ConsumeBool() ? kKinds[in.ConsumeIntegralInRange<size_t>(0, std::size(kKinds) - 1)]
                                      : in.ConsumeIntegral<uint32_t>();
        const std::string bytes = in.ConsumeRandomLengthString(64);
        value.data = QByteArray(bytes.data(), qsizetype(bytes.size()));
        if (value.kind == 1 && in.ConsumeBool())
            value.data.append('\0'); // a text as the store keeps it
        doc.setValue(QString::fromLatin1(key), value);
    }
    readBack(doc, QStringLiteral("built document"));
    return 0;
}
