#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace cvls {

// One named value as the store keeps it: its kind number and raw bytes
// (texts as UTF-8 with their terminating NUL, numbers little-endian).
struct StoredValue
{
    QString name; // empty: the key's default value, "@" in the file
    uint32_t kind = 0;
    QByteArray data;
};

struct StoredKey
{
    QString name; // full name, "HKEY_CURRENT_USER\Software\..."
    QList<StoredValue> values;
};

// The settings file in the REGEDIT4 text form:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Pellandine\Corvalis]
//   "Delimitor"="GO"
//   "WinPosX"=dword:000003c0
//   "Blob"=hex:01,02,ff
//   "Other"=hex(5):00,00,00,01
//
// Texts are UTF-8 between double quotes, with \" and \\ escaped. A text that
// holds line breaks, NUL or other control characters (or bytes that are not
// UTF-8) is written as hex(1): its UTF-8 bytes and the terminating NUL, so
// every text survives and each value stays on its own logical line. Long hex
// lists are wrapped with a trailing backslash, as regedit does. Key and value
// names compare without regard to case; a key exists when it has a section
// or a section below it; the root's name too, so "hkey_current_user" is
// HKEY_CURRENT_USER. Keys and values are found through hashes of their
// case-folded names, so reading a file takes time in proportion to its size.
class RegDocument
{
public:
    // The whole reader: a pure function of the bytes, with no file access.
    // Nothing on a syntax error, which `error` then describes.
    static std::optional<RegDocument> parse(const QByteArray &text, QString *error = nullptr);
    QByteArray serialize() const;

    const StoredValue *findValue(const QString &keyName, const QString &valueName) const;
    bool keyExists(const QString &keyName) const;
    // Adds the key's section when it has none.
    StoredKey &addKey(const QString &keyName);
    // Replaces a value of the same name (keeping its place) or appends it.
    void setValue(const QString &keyName, const StoredValue &value);

    const QList<StoredKey> &keys() const { return mKeys; }

private:
    class Parser;

    // Index into mKeys of a key name already normalized; -1 when absent.
    qsizetype indexOfKey(const QString &normalizedName) const;
    qsizetype addNormalizedKey(const QString &normalizedName);
    void setValueAt(qsizetype keyIndex, const StoredValue &value);

    // A value's place in the index: its key's index and its case-folded name.
    struct ValueSlot
    {
        qsizetype key;
        QString name;
        friend bool operator==(const ValueSlot &, const ValueSlot &) = default;
        friend size_t qHash(const ValueSlot &slot, size_t seed = 0)
        {
            return qHashMulti(seed, slot.key, slot.name);
        }
    };

    QList<StoredKey> mKeys;
    // Case-folded key name -> index into mKeys.
    QHash<QString, qsizetype> mKeyIndex;
    // One table for the values of all keys (not one per key: a file of many
    // small keys would spend its time making tables) -> index into the key's values.
    QHash<ValueSlot, qsizetype> mValueIndex;
};

} // namespace cvls
