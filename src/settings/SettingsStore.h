#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

namespace cvls {

// Roots of the per-user store. Only the current user's tree exists here.
enum RegRoot : int {
    HKEY_CURRENT_USER = 1,
};

// Kinds of stored values.
enum RegKind : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
};

// A value passed into or out of the store: empty, a 16-bit or 32-bit integer,
// a boolean, a text, a byte array, or a floating-point number (which the
// store does not take: writing one fails with "Unsupported value type").
class RegValue
{
public:
    enum Type { Empty, Int16, Int32, Bool, Text, Bytes, Float };

    RegValue() = default;
    RegValue(int16_t v)
        : mData(v)
    {
    }
    RegValue(int32_t v)
        : mData(v)
    {
    }
    RegValue(bool v)
        : mData(v)
    {
    }
    RegValue(const QString &v)
        : mData(v)
    {
    }
    RegValue(const char *utf8)
        : mData(QString::fromUtf8(utf8))
    {
    }
    RegValue(const QByteArray &v)
        : mData(v)
    {
    }
    RegValue(double v)
        : mData(v)
    {
    }

    Type type() const { return static_cast<Type>(mData.index()); }
    bool isEmpty() const { return type() == Empty; }

    // The number of an integer or boolean value (true is -1); 0 otherwise.
    int32_t toInt() const;
    // The text of a Text value; empty otherwise.
    QString toText() const;
    // The bytes of a Bytes value; empty otherwise.
    QByteArray toBytes() const;

    friend bool operator==(const RegValue &, const RegValue &) = default;

private:
    std::variant<std::monostate, int16_t, int32_t, bool, QString, QByteArray, double> mData;
};

// The store's file: ${XDG_CONFIG_HOME:-$HOME/.config}/corvalis/settings.reg.
// It is read only when, after links, it is a regular file of at most 16 MB.
// Anything else (a FIFO, a device, a folder, a larger file) reads as empty
// with a warning on stderr, and is never moved or replaced: writes are then
// refused (false) while it is there. A file that does not parse is kept aside
// as settings.reg.corrupt-<time> by the next write.
QString RegStoreFilePath();

// Reads one value. A missing key or value, an unreadable file and a value of
// a kind that is not read (anything but REG_SZ, REG_EXPAND_SZ, REG_BINARY,
// REG_DWORD, REG_MULTI_SZ) give `defaultValue`; a value that exists with no
// data gives an empty RegValue. Never throws.
RegValue GetRegValue(RegRoot root, const QString &keyPath, const QString &valueName,
    const RegValue &defaultValue = {});

// Writes one value, creating its key with all missing parents: 16-bit and
// 32-bit integers and booleans as REG_DWORD (true is -1), texts as REG_SZ,
// byte arrays as REG_BINARY. Returns false, with a warning on stderr, when the
// store refused the write or could not be written (a file that was kept
// aside for this write is then put back).
// Throws AppError 1001 "Unsupported value type" for any other form and
// AppError 1001 "Unable to create the registry key" when the settings folder
// or file cannot be created or written.
bool SetRegValue(
    RegRoot root, const QString &keyPath, const QString &valueName, const RegValue &value);

// Creates a key with all missing parents. True when it already existed.
// Throws AppError 1001 "Unable to create the registry key".
bool CreateRegKey(RegRoot root, const QString &keyPath);

// Several writes under one lock and one rewrite of the file, each with the
// meaning of SetRegValue. The writes are applied in order; when one throws,
// the ones before it are still saved and the rest are not.
struct RegWrite
{
    QString keyPath;
    QString valueName;
    RegValue value;
};
// One result per write (false: that write was refused and skipped).
QList<bool> SetRegValues(RegRoot root, const QList<RegWrite> &writes);

// A consistent view of the whole store, read once: for loading many values
// without reading the file again for each one.
class RegSnapshot
{
public:
    // Reads the store now. An unreadable file reads as empty (with one
    // warning on stderr).
    RegSnapshot();
    ~RegSnapshot();
    RegSnapshot(RegSnapshot &&) noexcept;
    RegSnapshot &operator=(RegSnapshot &&) noexcept;

    RegValue value(RegRoot root, const QString &keyPath, const QString &valueName,
        const RegValue &defaultValue = {}) const;
    // Whether the value exists (of any kind, with or without data).
    bool contains(RegRoot root, const QString &keyPath, const QString &valueName) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace cvls
