#include "odbc/DriverProbe.h"

#include "odbc/ConnectionAttributes.h"
#include "odbc/DriverTextCalls.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cstring>
#include <vector>
#include <dlfcn.h>
#include <link.h>
#include <locale.h>
#include <odbcinst.h>
#include <sqlext.h>

namespace cvls::odbc {

namespace {

QByteArray profileString(const QByteArray &section, const char *key, const char *file)
{
    char value[4096] = {};
    const int n = SQLGetPrivateProfileString(section.constData(), key, "", value, int(sizeof value), file);
    if (n <= 0)
        return {};
    return QByteArray(value, qsizetype(std::strlen(value))).trimmed();
}

// The library an odbcinst.ini driver entry names, or the name itself when
// there is no such entry (a path given directly).
QByteArray libraryOfDriver(const QByteArray &driver)
{
    QByteArray library;
    if (sizeof(void *) == 8)
        library = profileString(driver, "Driver64", "ODBCINST.INI");
    if (library.isEmpty())
        library = profileString(driver, "Driver", "ODBCINST.INI");
    return library.isEmpty() ? driver : library;
}

// True when symbol is defined in the object handle refers to (not merely
// reachable through its dependencies, such as a driver linked against the
// driver manager).
bool definesSymbol(void *handle, const char *symbol)
{
    void *address = dlsym(handle, symbol);
    if (!address)
        return false;
    link_map *map = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(address, &info) || !info.dli_fname)
        return false;
    return map->l_name && std::strcmp(map->l_name, info.dli_fname) == 0;
}

// libltdl, which unixODBC loads drivers with; looked up at run time so that
// nothing breaks when the driver manager is built some other way.
struct Ltdl
{
    using Iterate = void *(*)(void *, void *);
    using Register = void *(*)(const char *, void *);
    using Free = void (*)(void *);
    using GetInfo = const char *const *(*)(void *); // lt_dlinfo starts with the file name
    Iterate iterate = nullptr;
    Register registerInterface = nullptr;
    Free freeInterface = nullptr;
    GetInfo getInfo = nullptr;

    Ltdl()
    {
        iterate = reinterpret_cast<Iterate>(dlsym(RTLD_DEFAULT, "lt_dlhandle_iterate"));
        registerInterface = reinterpret_cast<Register>(dlsym(RTLD_DEFAULT, "lt_dlinterface_register"));
        freeInterface = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "lt_dlinterface_free"));
        getInfo = reinterpret_cast<GetInfo>(dlsym(RTLD_DEFAULT, "lt_dlgetinfo"));
    }
    bool usable() const { return iterate && registerInterface && freeInterface && getInfo; }

    // The file name behind handle, only if libltdl knows it as one of its
    // own handles (anything else is not dereferenced).
    QByteArray fileNameOf(void *handle) const
    {
        if (!usable() || !handle)
            return {};
        void *id = registerInterface("cvls-driver-probe", nullptr);
        if (!id)
            return {};
        QByteArray name;
        for (void *h = iterate(id, nullptr); h; h = iterate(id, h)) {
            if (h != handle)
                continue;
            const char *const *info = getInfo(h);
            if (info && info[0])
                name = QByteArray(info[0]);
            break;
        }
        freeInterface(id);
        return name;
    }
};

} // namespace

QString DriverLibraryFor(QStringView connectionString)
{
    if (!AttributeValue(connectionString, u"FILEDSN").isEmpty())
        return {};
    // The driver manager reads DRIVER first and the DSN only without it.
    const QString driver = AttributeValue(connectionString, u"DRIVER");
    if (!driver.isEmpty())
        return QString::fromUtf8(libraryOfDriver(driver.toUtf8()));
    QString dsn = AttributeValue(connectionString, u"DSN");
    if (dsn.isEmpty())
        dsn = QStringLiteral("DEFAULT");
    const QByteArray dsnDriver = profileString(dsn.toUtf8(), "Driver", "ODBC.INI");
    if (dsnDriver.isEmpty())
        return {};
    return QString::fromUtf8(libraryOfDriver(dsnDriver));
}

QString DataSourceValue(QStringView connectionString, const char *key)
{
    if (!AttributeValue(connectionString, u"DRIVER").isEmpty() || !AttributeValue(connectionString, u"FILEDSN").isEmpty())
        return {};
    QString dsn = AttributeValue(connectionString, u"DSN");
    if (dsn.isEmpty())
        dsn = QStringLiteral("DEFAULT");
    return QString::fromUtf8(profileString(dsn.toUtf8(), key, "ODBC.INI"));
}

QString LoadedDriverLibrary(SQLHDBC dbc, bool narrowCalls)
{
    SQLULEN library = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_HLIB, &library, sizeof library, nullptr)) && library) {
        static const Ltdl ltdl;
        const QByteArray name = ltdl.fileNameOf(reinterpret_cast<void *>(library));
        if (!name.isEmpty())
            return QString::fromUtf8(name);
    }
    // The driver's own idea of its file name; it counts only if a library of
    // that name is loaded.
    const QString fileName = DriverTextCalls::of(narrowCalls).infoText(dbc, SQL_DRIVER_NAME, 512);
    if (fileName.isEmpty())
        return {};
    void *handle = dlopen(fileName.toUtf8().constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return {};
    dlclose(handle);
    return fileName;
}

DriverText TextInterfaceOf(const QString &library)
{
    if (library.isEmpty())
        return DriverText::Unknown;
    static QMutex mutex;
    static QHash<QString, DriverText> known;
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(library);
    if (it != known.constEnd())
        return *it;

    const QByteArray path = library.toUtf8();
    void *handle = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    // Not loaded yet: load it now and keep it, as the driver manager is
    // about to; unloading and loading a driver again is not safe for all.
    if (!handle)
        handle = dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
    DriverText text = DriverText::Unknown;
    if (handle) {
        if (definesSymbol(handle, "SQLDriverConnectW"))
            text = DriverText::Wide;
        else if (definesSymbol(handle, "SQLDriverConnect"))
            text = DriverText::Narrow;
    }
    known.insert(library, text);
    return text;
}

ScopedCharacterType::ScopedCharacterType(bool narrow)
{
    static const locale_t cLocale = newlocale(LC_CTYPE_MASK, "C", nullptr);
    static const locale_t utf8Locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", nullptr);
    }();
    const locale_t wanted = narrow ? cLocale : utf8Locale;
    if (wanted)
        mPrevious = uselocale(wanted);
}

ScopedCharacterType::~ScopedCharacterType()
{
    if (mPrevious)
        uselocale(static_cast<locale_t>(mPrevious));
}

} // namespace cvls::odbc
