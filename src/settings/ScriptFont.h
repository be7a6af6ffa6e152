#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace cvls {

// Plain attributes of the editor font, without any GUI type.
struct FontAttributes
{
    QString Name = QStringLiteral("Monospace");
    double Size = 10.0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int Charset = 0; // 0 to 255

    friend bool operator==(const FontAttributes &, const FontAttributes &) = default;
};

// The editor font shared by the options and both text panes. The core cannot
// use QFont, so this object only holds attributes; the window turns them into
// a QFont and follows changed().
//
// Every setter refuses a value the font cannot take (blank name, size outside
// 1..2048 points, charset outside 0..255), keeps the old one and returns false.
class ScriptFont : public QObject
{
    Q_OBJECT
public:
    // Starts with the default attributes (see setDefaultAttributes).
    explicit ScriptFont(QObject *parent = nullptr);
    explicit ScriptFont(const FontAttributes &attributes, QObject *parent = nullptr);

    QString Name() const { return mAttr.Name; }
    double Size() const { return mAttr.Size; }
    bool Bold() const { return mAttr.Bold; }
    bool Italic() const { return mAttr.Italic; }
    bool Underline() const { return mAttr.Underline; }
    bool Strikethrough() const { return mAttr.Strikethrough; }
    int Charset() const { return mAttr.Charset; }

    bool setName(const QString &name);
    // Kept to four decimal places.
    bool setSize(double points);
    bool setBold(bool on);
    bool setItalic(bool on);
    bool setUnderline(bool on);
    bool setStrikethrough(bool on);
    bool setCharset(int charset);

    const FontAttributes &attributes() const { return mAttr; }
    // Takes every acceptable attribute of `attributes`; one changed() at most.
    void setAttributes(const FontAttributes &attributes);

    // The attributes a new font starts with. The window sets them at start-up
    // from the toolkit's default font; without that, "Monospace" 10.
    static void setDefaultAttributes(const FontAttributes &attributes);
    static FontAttributes defaultAttributes();

Q_SIGNALS:
    // After any attribute took a new value.
    void changed();

private:
    FontAttributes mAttr;
};

} // namespace cvls
