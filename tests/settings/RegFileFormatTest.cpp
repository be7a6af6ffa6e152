/*
 * Parses and writes REGEDIT4 text through RegDocument alone, in memory and without a settings
 * file. The tests cover how names are matched regardless of letter case, how repeated sections and
 * values merge, and whether a large document comes back complete.
 */
#include "settings/RegFileFormat.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

// The marker tells a value that was not found from one that holds no data.
QByteArray textOf(const StoredValue *v)
{
    return v ? v->data : QByteArray("<none>");
}

} // namespace

TEST(RegFileFormat, RootKeyNameInAnyLetterCase)
{
    for (const char *root : {"HKEY_CURRENT_USER", "hkey_current_user", "Hkey_Current_User"}) {
        SCOPED_TRACE(root);
        QString error;
        const auto doc = RegDocument::parse(
            QByteArray("REGEDIT4\n\n[") + root + "\\Software\\Pellandine\\Corvalis]\n\"V\"=\"x\"\n",
            &error);
        ASSERT_TRUE(doc) << error.toStdString();
        // Stored text carries its terminating NUL, so "x" is two bytes long.
        EXPECT_EQ(textOf(doc->findValue(
                      QStringLiteral("HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis"),
                      QStringLiteral("v"))),
            QByteArray("x", 2));
        // No section is named just "Software"; it exists as the parent of the one that was read.
        EXPECT_TRUE(doc->keyExists(QStringLiteral("HKEY_CURRENT_USER\\software")));
    }
    EXPECT_FALSE(RegDocument::parse("REGEDIT4\n\n[Software\\Pellandine]\n"));
}

// Sections and values whose names differ only in letter case are one: the
// later value replaces the earlier in its place, under the first spelling.
TEST(RegFileFormat, NamesDifferingOnlyInCaseAreOne)
{
    // The byte pairs c3 84 and c3 a4 are Ä and ä in UTF-8, so letter case is ignored beyond ASCII
    // too. Five value lines in two sections leave one key with three values.
    const auto doc = RegDocument::parse("REGEDIT4\n\n"
                                        "[HKEY_CURRENT_USER\\A]\n\"V\"=\"1\"\n\"\xc3\x84\"=\"2\"\n"
                                        "[hkey_current_user\\a]\n\"v\"=\"3\"\n\"\xc3\xa4\"=\"4\"\n"
                                        "\"W\"=\"5\"\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->keys().size(), 1);
    const QList<StoredValue> &values = doc->keys().first().values;
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].name, u"V");
    EXPECT_EQ(values[0].data, QByteArray("3", 2));
    EXPECT_EQ(values[1].name, QStringLiteral("\u00c4"));
    EXPECT_EQ(values[1].data, QByteArray("4", 2));
    // Doubled and trailing backslashes in a path make no difference to the lookup.
    EXPECT_EQ(
        textOf(doc->findValue(QStringLiteral("HKEY_CURRENT_USER\\\\A\\"), QStringLiteral("w"))),
        QByteArray("5", 2));
}

// Many keys and values written and read back: every one is found again, in
// its order, through the lookup.
TEST(RegFileFormat, ManyKeysAndValuesSurviveARoundTrip)
{
    RegDocument doc;
    // The data is different for each pair: v stays below 100, so k = 2 and v = 5 give 205 and no
    // other pair does.
    for (int k = 0; k < 300; ++k)
        for (int v = 0; v < 30; ++v)
            doc.setValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\K%1").arg(k),
                StoredValue {QStringLiteral("V%1").arg(v), 3, QByteArray::number(k * 100 + v)});
    const auto back = RegDocument::parse(doc.serialize());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->keys().size(), 300);
    int found = 0;
    for (int k = 0; k < 300; ++k) {
        EXPECT_EQ(back->keys()[k].values.size(), 30);
        // Each comparison adds 0 or 1, so a failure shows as one wrong total and not as thousands
        // of messages.
        for (int v = 0; v < 30; ++v)
            found
                += textOf(back->findValue(QStringLiteral("hkey_current_user\\software\\k%1").arg(k),
                       QStringLiteral("v%1").arg(v)))
                == QByteArray::number(k * 100 + v);
    }
    EXPECT_EQ(found, 300 * 30);
}
