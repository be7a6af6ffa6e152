/*
 * Makes a program the handler of a file extension by writing XDG desktop files below the user's
 * data and config folders. AssocFileExt checks its arguments, gets the extension's MIME types from
 * MimeTypesFor, writes a MIME package if the type is the program's own, merges the types into the
 * desktop entry and then puts that entry first in mimeapps.list. The content of each file is built
 * in memory and goes to disk through writeIfChanged, whose changed flag decides whether a cache
 * tool runs.
 */
#include "settings/FileAssociation.h"

#include "common/AppError.h"
#include "settings/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>
#include <optional>

namespace cvls {

namespace {

[[noreturn]] void invalidArgument()
{
    throw AppError(errInvalidArgument, QStringLiteral("Invalid procedure call or argument"),
        QStringLiteral("Utils_FileAssoc.AssocFileExt"));
}

// The desktop id goes into the line-based mimeapps.list unescaped, so a line break in it would
// start a line of its own.
bool hasControlCharacter(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A name part usable in a MIME type and a file name: lower case, anything but
// letters, digits, '+', '-' and '.' becomes '-'.
QString typeToken(const QString &extensionWithoutDot)
{
    // "My Ext" gives "my-ext", while "c++" stays as it is. No ';' can come out, which would split
    // the type in the semicolon-separated lists.
    QString out;
    for (QChar c : extensionWithoutDot.toLower()) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
            || c == u'-' || c == u'.';
        out += ok ? c : QChar(u'-');
    }
    return out;
}

// The file's bytes; empty for a missing file, nothing for one that exists
// but cannot be read (and must then not be replaced).
std::optional<QByteArray> readFile(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return QByteArray();
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading fails midway, so without this check partial
    // bytes would pass for the whole content.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Replaces the file atomically, and only when its content changes.
bool writeIfChanged(const QString &path, const QByteArray &content, bool *changed = nullptr)
{
    if (changed)
        *changed = false;
    // An equal file is a success with changed left false, so the caller skips the cache refresh.
    if (QFileInfo::exists(path) && readFile(path) == std::optional(content))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The old file stays in place until commit succeeds; returning earlier discards the temporary
    // one.
    QSaveFile out(path);
    // Unbuffered: a short write (disk full) is seen here; through the buffer
    // it would be lost at commit, which then keeps a truncated file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || out.write(content) != content.size() || !out.commit())
        return false;
    if (changed)
        *changed = true;
    return true;
}

// Runs a cache tool when it is installed; no shell, bounded wait.
void runTool(const QString &tool, const QString &folder)
{
    // Nothing is reported back, so a missing or failing tool does not change what AssocFileExt
    // returns.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {folder});
    // The second wait lets the killed process end before the QProcess is destroyed.
    if (!p.waitForFinished(30000))
        p.kill(), p.waitForFinished(1000);
}

// The MimeType list of an existing desktop entry, so associations made for
// other extensions stay.
QStringList existingMimeTypes(const QByteArray &entry)
{
    bool inMain = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Keys in other groups, such as those for actions, are passed over. The test for '='
        // behind the eight characters of "MimeType" allows blanks before it and keeps out longer
        // keys that begin alike.
        if (line.startsWith('['))
            inMain = line == "[Desktop Entry]";
        else if (inMain && line.startsWith("MimeType") && line.mid(8).trimmed().startsWith('=')) {
            const QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
            QStringList types;
            for (const QByteArray &t : value.split(';'))
                if (!t.trimmed().isEmpty())
                    types << QString::fromUtf8(t.trimmed());
            return types;
        }
    }
    return {};
}

QByteArray desktopEntry(const QString &name, const QString &exePath, const QStringList &types)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + assoc::KeyFileString(name) + u'\n';
    // Two layers of escaping, in this order: ExecLine quotes for the command line, KeyFileString
    // for the file. The path /opt/a$b first becomes "/opt/a\$b" %f and is then written as
    // "/opt/a\\$b" %f.
    text += QStringLiteral("Exec=") + assoc::KeyFileString(assoc::ExecLine(exePath)) + u'\n';
    text += QStringLiteral("MimeType=") + types.join(u';') + QStringLiteral(";\n");
    text += QStringLiteral("Terminal=false\nNoDisplay=true\n");
    return text.toUtf8();
}

QByteArray mimePackage(const QString &type, const QString &extension, const QString &description)
{
    // The XML writer escapes markup characters, so the description may hold '&' or '<'.
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeDefaultNamespace(
        QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), type);
    xml.writeTextElement(QStringLiteral("comment"),
        description + u' ' + extension.toUpper() + QStringLiteral(" file"));
    // As a subclass of text/plain, the type can also be opened by programs that handle plain text.
    xml.writeEmptyElement(QStringLiteral("sub-class-of"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("text/plain"));
    xml.writeEmptyElement(QStringLiteral("glob"));
    // The extension still has its dot, so ".SQL" gives the pattern "*.sql".
    xml.writeAttribute(QStringLiteral("pattern"), u'*' + extension.toLower());
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

namespace assoc {

QString ExecLine(const QString &exePath)
{
    QString q = QStringLiteral("\"");
    for (QChar c : exePath) {
        // '%' starts a field code in an Exec value, so it is doubled instead of getting a
        // backslash.
        if (c == u'%') {
            q += QStringLiteral("%%");
            continue;
        }
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            q += u'\\';
        q += c;
    }
    // The field code has to stand outside the quotes to be replaced by the file's path.
    q += QStringLiteral("\" %f");
    return q;
}

QString KeyFileString(const QString &value)
{
    // Blanks right after the '=' are dropped by readers of key files, hence \s for a leading one;
    // two blanks and an a become "\s a".
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QStringList MimeTypesFor(const QString &extension, bool *ownType)
{
    const QMimeDatabase db;
    // Matches by name alone, so no file of that name needs to exist.
    const QMimeType found = db.mimeTypeForFile(
        QStringLiteral("file") + extension.toLower(), QMimeDatabase::MatchExtension);
    const QString ownName = QStringLiteral("text/x-cvls-") + typeToken(extension.mid(1));
    // Once our package is installed, the database knows the type under ownName. It must still
    // count as our own, or a later call with another description would not rewrite the package.
    if (!found.isValid() || found.isDefault() || found.name() == ownName) {
        if (ownType)
            *ownType = true;
        return {ownName};
    }
    if (ownType)
        *ownType = false;
    QStringList aliases = found.aliases();
    // A fixed order, so that repeated calls build the same bytes and writeIfChanged finds nothing
    // to do.
    aliases.sort();
    return QStringList {found.name()} + aliases;
}

QByteArray UpdatedMimeApps(
    const QByteArray &mimeapps, const QStringList &types, const QString &desktopId)
{
    // Bytes, not text: other programs' lines may hold anything, and every
    // line we do not change must come back exactly as it was.
    QList<QByteArray> lines = mimeapps.split('\n');
    // The join at the end puts this line break back; if the empty piece stayed, each pass would
    // lengthen the file by a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break
    const QByteArray id = desktopId.toUtf8();

    auto headerName = [](const QByteArray &line) {
        const QByteArray t = line.trimmed();
        return t.startsWith('[') && t.endsWith(']') ? t.mid(1, t.size() - 2) : QByteArray();
    };
    // Comments, headers and lines without '=' give an empty key, which matches no type.
    auto keyOf = [](const QByteArray &line) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('#') || t.startsWith('[') || !t.contains('='))
            return QByteArray();
        return t.left(t.indexOf('=')).trimmed();
    };
    auto listOf = [](const QByteArray &line) {
        QList<QByteArray> ids;
        for (const QByteArray &entry : line.mid(line.indexOf('=') + 1).split(';'))
            if (!entry.trimmed().isEmpty())
                ids << entry.trimmed();
        return ids;
    };
    auto lineFor = [](const QByteArray &type, const QList<QByteArray> &ids) {
        QByteArray line = type + '=';
        for (const QByteArray &entry : ids)
            line += entry + ';';
        return line;
    };

    // Puts the id first in the lists of `section`, adding lines (and the
    // section) where missing; with `remove`, takes it out of them instead.
    auto apply = [&](const QByteArray &section, bool remove) {
        for (const QString &typeText : types) {
            const QByteArray type = typeText.toUtf8();
            bool seen = false;
            QByteArray current;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // current follows the headers down the file, so a section that appears more than
                // once is handled in each place.
                if (const QByteArray h = headerName(lines[i]); !h.isEmpty())
                    current = h;
                if (current != section || keyOf(lines[i]).compare(type, Qt::CaseInsensitive) != 0)
                    continue;
                seen = true;
                const QList<QByteArray> ids = listOf(lines[i]);
                QList<QByteArray> next = ids;
                next.removeAll(id);
                if (!remove)
                    next.prepend(id);
                // With the id already in first place the line stays untouched, odd spacing
                // included. Otherwise the list "b;a;" with id a becomes "a;b;", and the former
                // default stays as second choice.
                if (next == ids)
                    continue;
                // Can be empty with remove alone, since prepend leaves at least the id. Stepping i
                // back makes the loop look at the line that slid into the gap.
                if (next.isEmpty())
                    lines.removeAt(i--);
                else
                    lines[i] = lineFor(keyOf(lines[i]), next);
            }
            // When removing, a type without a line is already in the wanted state, so no section
            // is created for it.
            if (seen || remove)
                continue;
            // A new line at the end of the section's first appearance.
            const QByteArray headerLine = '[' + section + ']';
            qsizetype header = -1;
            for (qsizetype i = 0; i < lines.size() && header < 0; ++i)
                if (lines[i].trimmed() == headerLine)
                    header = i;
            if (header < 0) {
                // A blank line sets the new section off from what stands above it; an empty file
                // starts with the header itself.
                if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                    lines << QByteArray();
                lines << headerLine;
                header = lines.size() - 1;
            }
            // Ends up behind the section's last non-blank line, so blank lines before the next
            // header stay below the new entry. With the header at 0, an entry at 1, a blank line
            // at 2 and the next header at 3, the new line goes in at 2.
            qsizetype at = header + 1;
            for (qsizetype i = header + 1; i < lines.size(); ++i) {
                const QByteArray t = lines[i].trimmed();
                if (t.startsWith('['))
                    break;
                if (!t.isEmpty())
                    at = i + 1;
            }
            lines.insert(at, lineFor(type, {id}));
        }
    };
    apply("Default Applications", false);
    apply("Added Associations", false);
    // An entry still listed under the removed ones would work against the association just added.
    apply("Removed Associations", true);
    return lines.join('\n') + '\n';
}

bool UpdateMimeAppsFile(
    const QString &path, const QStringList &types, const QString &desktopId, int lockWaitMs)
{
    // The lock file lies in the same folder, which must therefore exist before tryLock.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Two copies of the program associating at once must not drop each
    // other's lines between read and write.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs))
        return false;
    // Read under the lock, which is held until the function returns. An unreadable file ends the
    // call with false before anything is written, so its lines are not replaced by ours alone.
    const auto mimeapps = readFile(path);
    return mimeapps && writeIfChanged(path, UpdatedMimeApps(*mimeapps, types, desktopId));
}

} // namespace assoc

bool AssocFileExt(const QString &extension, const QString &progId, const QString &description,
    const QString &exePath)
{
    QString ext = extension;
    // "sql" and ".sql" are the same from here on. An empty extension turns into a lone dot, and
    // the size check below refuses both.
    if (!ext.startsWith(u'.'))
        ext.prepend(u'.');
    // Each check comes before the first write, so a throw leaves the files as they were. A '/' in
    // progId would put the entry into another folder.
    if (ext.size() <= 1 || hasControlCharacter(ext) || ext.contains(u'/') || ext.contains(u'*')
        || ext.contains(u'?') || ext.contains(u'[') || hasControlCharacter(exePath)
        || progId.isEmpty() || progId.contains(u'/') || hasControlCharacter(progId))
        invalidArgument();

    bool ownType = false;
    const QStringList types = assoc::MimeTypesFor(ext, &ownType);
    const QString desktopId = progId + QStringLiteral(".desktop");
    const QString applications = XdgDataHome() + QStringLiteral("/applications");
    const QString entryPath = applications + u'/' + desktopId;

    bool ok = true;
    if (ownType) {
        const QString mimeDir = XdgDataHome() + QStringLiteral("/mime");
        bool changed = false;
        // &= does not cut the sequence short: after a failure ok stays false, but the remaining
        // files are still written.
        ok &= writeIfChanged(mimeDir + QStringLiteral("/packages/cvls-") + typeToken(ext.mid(1))
                + QStringLiteral(".xml"),
            mimePackage(types.first(), ext, description), &changed);
        if (changed)
            runTool(QStringLiteral("update-mime-database"), mimeDir);
    }

    // Types from earlier associations keep their order, and one already present is not added
    // again, so the same call made twice gives the same entry.
    QStringList entryTypes = existingMimeTypes(readFile(entryPath).value_or(QByteArray()));
    for (const QString &t : types)
        if (!entryTypes.contains(t, Qt::CaseInsensitive))
            entryTypes << t;
    bool entryChanged = false;
    // One entry serves all extensions associated under this progId: Name and Exec come from the
    // latest call, while the types are merged.
    ok &= writeIfChanged(entryPath, desktopEntry(description, exePath, entryTypes), &entryChanged);

    ok &= assoc::UpdateMimeAppsFile(
        XdgConfigHome() + QStringLiteral("/mimeapps.list"), types, desktopId);

    if (entryChanged)
        runTool(QStringLiteral("update-desktop-database"), applications);
    if (!ok)
        qWarning("The file association for %s could not be written completely.", qPrintable(ext));
    return ok;
}

} // namespace cvls
