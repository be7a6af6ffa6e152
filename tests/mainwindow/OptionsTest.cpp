/*
 * Drives the options dialog and checks what reaches the settings, the editor and the desktop
 * entry. A test builds the dialog from the settings and the prompts object, or opens it through
 * the window's menu command, then sets its widgets and clicks its buttons directly. Message boxes
 * and font choices go through prompts, which hands out queued answers and records the calls, so an
 * answer has to be queued before the click that needs it. The switches, the delimiter and the
 * timeout are stored on OK, while a chosen font goes into the settings at once and outlives
 * Cancel.
 */
#include "WindowFixture.h"

#include "dialogs/frmOptions.h"
#include "settings/ScriptFont.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace cvls;
using namespace cvls::test;

TEST(FontDescription, SizeWithUpToFourDecimalsInTheUsersNotation)
{
    const struct
    {
        double size;
        QLocale::Language language;
        const char *text;
    } cases[] = {
        {9.75, QLocale::English, "Font Name = 'Courier New' Font Size = '9.75'"},
        {10, QLocale::English, "Font Name = 'Courier New' Font Size = '10'"},
        {8.25, QLocale::German, "Font Name = 'Courier New' Font Size = '8,25'"},
        {12.34567, QLocale::English, "Font Name = 'Courier New' Font Size = '12.3457'"},
        {1200.5, QLocale::English, "Font Name = 'Courier New' Font Size = '1200.5'"},
        {7.1, QLocale::French, "Font Name = 'Courier New' Font Size = '7,1'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The locale is passed in, so the result does not depend on the language of the machine
        // that runs the test.
        EXPECT_EQ(FontDescription("Courier New", c.size, QLocale(c.language)), c.text);
    }
}

// Starts the tests from known option values. SetUp and expectSettingsUnchanged hold the same four
// values, so a change to one has to be made in the other.
class OptionsTest : public WindowTest
{
protected:
    // The base fixture is set up first, so the values stored here have the last word.
    void SetUp() override
    {
        WindowTest::SetUp();
        options->setDelimitor("GO");
        options->setAutoOpenFile(true);
        options->setMoveToSQLOnTabClick(false);
        options->setDelimitorPostfix(true);
        options->Font()->setName("DejaVu Sans Mono");
        options->Font()->setSize(10);
    }

    // Compares the delimiter and the three switches with what SetUp stored. The font is left out
    // because it may change even when the dialog is cancelled.
    void expectSettingsUnchanged()
    {
        EXPECT_EQ(options->Delimitor(), "GO");
        EXPECT_TRUE(options->AutoOpenFile());
        EXPECT_FALSE(options->MoveToSQLOnTabClick());
        EXPECT_TRUE(options->DelimitorPostfix());
    }

    // The size is set in a separate step because the QFont constructor takes whole points only,
    // and 9.75 would lose its fraction there.
    static QFont font(const char *family, double size)
    {
        QFont f(QString::fromLatin1(family));
        f.setPointSizeF(size);
        return f;
    }
};

TEST_F(OptionsTest, LoadsTheCurrentSettings)
{
    frmOptions d(*options, prompts);
    EXPECT_EQ(d.windowTitle(), "Application Options");
    // The dialog counts as cancelled from the start, and only an accepted OK changes that. Closing
    // it in some other way therefore needs no code of its own.
    EXPECT_TRUE(d.IsCancelled());
    EXPECT_TRUE(d.chkAutoOpenFile->isChecked());
    EXPECT_FALSE(d.chkMovetoSQLOnTabClick->isChecked());
    EXPECT_TRUE(d.chkPostfixDelimitor->isChecked());
    EXPECT_EQ(d.txtDelimitor->text(), "GO");
    EXPECT_EQ(d.txtFont->text(), "Font Name = 'DejaVu Sans Mono' Font Size = '10'");
    // The box only displays the description; the font is changed through the button beside it.
    EXPECT_FALSE(d.txtFont->isEnabled());
    EXPECT_TRUE(d.txtFont->isReadOnly());
    EXPECT_EQ(d.chkAutoOpenFile->text(), "Auto open last SQL file");
    EXPECT_EQ(d.chkMovetoSQLOnTabClick->text(), "Move to SQL when tab is selected.");
    EXPECT_EQ(d.Frame1->title(), "Delimitor");
    EXPECT_EQ(d.Label2->text(), "Delimitor text");
    EXPECT_EQ(d.chkPostfixDelimitor->text(), "Postfix to statement");
    EXPECT_EQ(d.cmdAssoc->text(), "&Associate *.SQL file extension");
    EXPECT_EQ(d.Label1->text(), "Font");
    EXPECT_EQ(d.cmdFont->text(), "...");
    EXPECT_TRUE(d.cmdOK->isDefault());
}

TEST_F(OptionsTest, ABlankDelimiterIsRefused)
{
    // Nothing at all, blanks and a tab count alike as no delimiter.
    for (const char *blank : {"", "   ", "\t"}) {
        SCOPED_TRACE(blank);
        // The record is kept across rounds, and the check below expects exactly one call, so it is
        // emptied each time.
        prompts.calls.clear();
        frmOptions d(*options, prompts);
        d.show();
        // The stored value is true, so this edit would show up in the settings if OK stored the
        // switches before it looked at the delimiter.
        d.chkAutoOpenFile->setChecked(false);
        d.txtDelimitor->setText(blank);
        d.cmdOK->click();
        ASSERT_EQ(prompts.calls.size(), 1);
        EXPECT_EQ(prompts.calls[0].text, "There must be a delimitor entered to proceed.");
        EXPECT_EQ(prompts.calls[0].title, "No delimitor");
        EXPECT_EQ(prompts.calls[0].icon, PromptIcon::Information);
        EXPECT_EQ(prompts.calls[0].buttons, PromptButtons::Ok);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.IsCancelled());
        // The refused text stays in the box exactly as typed, not trimmed or replaced by the old
        // delimiter.
        EXPECT_EQ(d.txtDelimitor->text(), blank);
        expectSettingsUnchanged();
    }
}

TEST_F(OptionsTest, OkStoresTheDelimiterAsTyped)
{
    frmOptions d(*options, prompts);
    d.show();
    // The leading blank has to survive. Blanks matter only when there is nothing else, so this
    // text passes the check and is stored untrimmed.
    d.txtDelimitor->setText(" go");
    d.chkAutoOpenFile->setChecked(false);
    d.chkMovetoSQLOnTabClick->setChecked(true);
    d.chkPostfixDelimitor->setChecked(false);
    d.cmdOK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.IsCancelled());
    EXPECT_EQ(options->Delimitor(), " go");
    EXPECT_FALSE(options->AutoOpenFile());
    EXPECT_TRUE(options->MoveToSQLOnTabClick());
    EXPECT_FALSE(options->DelimitorPostfix());
    EXPECT_TRUE(prompts.calls.isEmpty());
}

TEST_F(OptionsTest, EnterIsOkAndEscIsCancel)
{
    {
        frmOptions d(*options, prompts);
        d.show();
        d.txtDelimitor->setText(";");
        // The key goes to the text box, not to the button: Return has to travel on to the dialog
        // and press its default button, which is OK.
        QTest::keyClick(d.txtDelimitor, Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(options->Delimitor(), ";");
    }
    // The first dialog stored a semicolon. GO is put back so that the comparison at the end of the
    // test can use the values from SetUp.
    options->setDelimitor("GO");
    {
        frmOptions d(*options, prompts);
        d.show();
        d.txtDelimitor->setText(";");
        d.chkAutoOpenFile->setChecked(false);
        QTest::keyClick(d.txtDelimitor, Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.IsCancelled());
    }
    {
        frmOptions d(*options, prompts);
        d.show();
        d.txtDelimitor->setText(";");
        d.cmdCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // Checked once after both ways of cancelling, Esc and the Cancel button, since each dialog had
    // a semicolon typed into it.
    expectSettingsUnchanged();
}

namespace {
// Name and size in full: the box is as wide as its text, and the button
// beside it and the dialog's edge come after it.
void expectFontDescriptionInFull(const frmOptions &d)
{
    const QMargins m = d.txtFont->textMargins();
    // A further 8 pixels are taken off besides the text margins. With a box 208 wide and no
    // margins, a text 200 wide passes and one of 201 fails.
    EXPECT_GE(d.txtFont->width() - m.left() - m.right() - 8,
              d.txtFont->fontMetrics().horizontalAdvance(d.txtFont->text()))
        << d.txtFont->text().toStdString();
    // The button must not cover the box, and neither the button nor OK may run past the dialog's
    // right edge when a long name widens the box.
    EXPECT_GE(d.cmdFont->x(), d.txtFont->geometry().right());
    EXPECT_LE(d.cmdFont->geometry().right(), d.width());
    EXPECT_LE(d.cmdOK->geometry().right(), d.width());
}
} // namespace

TEST_F(OptionsTest, TheFontBoxShowsNameAndSizeInFull)
{
    // One letter and a very long name test both ends of the width; the names need not belong to
    // installed fonts, since only the description is measured.
    const QString names[] = {"Noto Sans Mono", "DejaVu Sans Mono", "A", "Some Very Long Font Family Name Condensed"};
    for (const QString &name : names) {
        options->Font()->setName(name);
        options->Font()->setSize(10.5);
        // The dialog is built after the font is set and is never shown here, so the box must have
        // its width by the end of construction.
        frmOptions d(*options, prompts);
        EXPECT_TRUE(d.txtFont->text().endsWith("Font Size = '10.5'"));
        expectFontDescriptionInFull(d);
    }
}

TEST_F(OptionsTest, AChosenFontStaysAfterCancel)
{
    frmMain &w = openWindow();
    // Held from before the dialog opens, to tell a font changed in place from one replaced by a
    // new object.
    auto shared = options->Font();
    {
        frmOptions d(*options, prompts);
        d.show();
        d.txtDelimitor->setText(";");
        // Queued before the click, as the font prompt takes its answer from this list.
        prompts.fonts.push_back(font("DejaVu Serif", 9.75));
        d.cmdFont->click();
        ASSERT_EQ(prompts.callsOf("chooseFont").size(), 1);
        EXPECT_EQ(prompts.callsOf("chooseFont")[0].title, "Script Font");
        EXPECT_EQ(prompts.callsOf("chooseFont")[0].text, "DejaVu Sans Mono"); // preset
        EXPECT_EQ(d.txtFont->text(), "Font Name = 'DejaVu Serif' Font Size = '9.75'");
        // The text has changed while the dialog is open, so the box has to adjust its width again
        // and not just at construction.
        expectFontDescriptionInFull(d);
        // In effect at once.
        EXPECT_EQ(w.rtbSQLScript()->font().family(), "DejaVu Serif");
        EXPECT_DOUBLE_EQ(w.Frame1()->rtbStatement->font().pointSizeF(), 9.75);
        // Cancel comes after the font has already been applied. It drops the typed semicolon but
        // does not bring the old font back.
        d.cmdCancel->click();
    }
    EXPECT_EQ(options->Font(), shared); // the same object, changed
    EXPECT_EQ(shared->Name(), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(shared->Size(), 9.75);
    expectSettingsUnchanged();

    // The next visit shows it; a cancelled font dialog changes nothing.
    frmOptions again(*options, prompts);
    EXPECT_EQ(again.txtFont->text(), "Font Name = 'DejaVu Serif' Font Size = '9.75'");
    // An empty optional stands for a font dialog that was cancelled.
    prompts.fonts.push_back(std::nullopt);
    again.cmdFont->click();
    EXPECT_EQ(shared->Name(), "DejaVu Serif");
    EXPECT_EQ(again.txtFont->text(), "Font Name = 'DejaVu Serif' Font Size = '9.75'");
}

TEST_F(OptionsTest, TheFontKeepsWhatTheDialogDoesNotOffer)
{
    auto shared = options->Font();
    // A QFont has no charset to give back, so 161 survives only if the chosen font is written into
    // the stored one attribute by attribute.
    shared->setCharset(161);
    shared->setUnderline(true);
    frmOptions d(*options, prompts);
    QFont chosen = font("DejaVu Serif", 12);
    chosen.setBold(true);
    prompts.fonts.push_back(chosen); // comes back without the underline
    d.cmdFont->click();
    EXPECT_TRUE(shared->Bold());
    EXPECT_EQ(shared->Charset(), 161);
    EXPECT_DOUBLE_EQ(shared->Size(), 12.0);
}

// Through the window's Tools menu: the font shown anew marks nothing modified.
TEST_F(OptionsTest, TheCommandLeavesTheModifiedStateAlone)
{
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        prompts.calls.clear();
        frmMain &w = openWindow();
        setScript("SELECT 1");
        if (!modified) {
            // As after a save.
            w.mnuToolsOptions_Click();
            ASSERT_TRUE(w.isModified());
        }
        const QString caption = w.windowTitle();
        bool ignoringInside = false;
        // The passes use 11 and 12 points, so the second cannot succeed on the size the first one
        // left in the settings.
        int fontSize = 11 + int(modified);
        // Runs while the dialog is open, which is the only time the window's ignoring state can be
        // seen. The cast relies on the options dialog being the one that the triggered command
        // opens.
        prompts.onDialog = [&](QDialog &dialog) {
            auto &d = static_cast<frmOptions &>(dialog);
            ignoringInside = w.isIgnoringChanges();
            prompts.fonts.push_back(font("DejaVu Serif", fontSize));
            d.cmdFont->click();
            d.cmdCancel->click();
        };
        w.commands()->mnuToolsOptions->trigger();
        // Lets queued events run before the state is checked, so a late change to the modified
        // mark would be noticed too.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ignoringInside);
        EXPECT_FALSE(w.isIgnoringChanges());
        EXPECT_EQ(w.rtbSQLScript()->font().pointSizeF(), fontSize);
        EXPECT_EQ(w.isModified(), true); // as it was
        EXPECT_EQ(w.windowTitle(), caption);
        // The pass with modified false opens the dialog twice, once by the direct call and once by
        // the menu command; the other pass opens it once.
        ASSERT_EQ(prompts.callsOf("dialog").size(), modified ? 1 : 2);
        EXPECT_EQ(prompts.callsOf("dialog").last().title, "Application Options");
        // The hook refers to variables of this loop round and must not outlive them.
        prompts.onDialog = nullptr;
    }
}

TEST_F(OptionsTest, AssociateWritesTheDesktopEntryAndSaysNothing)
{
    frmOptions d(*options, prompts);
    // Left in the box without OK, to show that associating neither stores nor resets the other
    // fields.
    d.txtDelimitor->setText("x");
    d.cmdAssoc->click();
    EXPECT_TRUE(prompts.calls.isEmpty());
    const QString entry = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/Cvls.desktop";
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("Name=Corvalis"));
    // The entry has to name the running program, which here is the test executable itself.
    EXPECT_TRUE(text.contains(QCoreApplication::applicationFilePath().toUtf8()));
    // The other controls are as they were.
    EXPECT_EQ(d.txtDelimitor->text(), "x");
    EXPECT_TRUE(d.IsCancelled());
}

TEST_F(OptionsTest, AFailedAssociationSaysWhy)
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The temporary folder becomes the data folder. A plain file already has the name applications
    // in it, so a folder of that name cannot be created.
    QTemporaryDir dir;
    // A file where the applications folder should be.
    QFile blocker(dir.filePath("applications"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    frmOptions d(*options, prompts);
    d.cmdAssoc->click();
    // Restored before the first check, because a failing ASSERT leaves the test at once and later
    // tests would inherit the temporary path.
    qputenv("XDG_DATA_HOME", oldData);
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_TRUE(prompts.calls[0].text.startsWith("*.SQL files could not be associated with Corvalis."));
    EXPECT_TRUE(prompts.calls[0].text.contains(dir.path() + "/applications"));
    EXPECT_EQ(prompts.calls[0].icon, PromptIcon::Warning);
}

// Highlighting is the one option the editor shows at once: OK turns it on or
// off in the window, Cancel leaves it as it was.
TEST_F(OptionsTest, HighlightingFollowsOkNotCancel)
{
    frmMain &w = openWindow();
    struct Case
    {
        bool stored;
        bool tick;
        bool ok;
        bool expected;
    };
    // With OK the result equals the tick, with Cancel the stored value. The third row stores true,
    // unticks the box and cancels, so true must remain.
    const Case cases[] = {
        {true, false, true, false},
        {false, true, true, true},
        {true, false, false, true},
        {false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << c.tick << c.ok);
        options->setSyntaxHighlighting(c.stored);
        // The option was set without the dialog, so the editor is brought into line first.
        // Otherwise a Cancel row could be judged on the highlighting left by the row before.
        w.applyEditorOptions();
        prompts.onDialog = [&](QDialog &dialog) {
            auto &d = static_cast<frmOptions &>(dialog);
            EXPECT_EQ(d.chkSyntaxHighlighting->isChecked(), c.stored);
            d.chkSyntaxHighlighting->setChecked(c.tick);
            (c.ok ? d.cmdOK : d.cmdCancel)->click();
        };
        w.commands()->mnuToolsOptions->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(options->SyntaxHighlighting(), c.expected);
        EXPECT_EQ(w.rtbSQLScript()->highlighting(), c.expected);
    }
    // The last hook still refers to locals of this test, so it is removed before they go.
    prompts.onDialog = nullptr;
}

// The statement timeout: shown as stored, kept by OK only.
TEST_F(OptionsTest, StatementTimeoutFollowsOkNotCancel)
{
    options->setQueryTimeout(30);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        frmOptions d(*options, prompts);
        d.show();
        EXPECT_EQ(d.spnQueryTimeout->value(), 30);
        EXPECT_EQ(d.spnQueryTimeout->minimum(), 0);
        // The Cancel round enters 5 and must leave 30. The OK round enters 0, the lowest value
        // allowed, which must be stored like any other number.
        d.spnQueryTimeout->setValue(ok ? 0 : 5);
        (ok ? d.cmdOK : d.cmdCancel)->click();
        EXPECT_EQ(options->QueryTimeout(), ok ? 0 : 30);
        // Puts 30 back so that each round starts from the same value, whatever the one before
        // stored.
        options->setQueryTimeout(30);
    }
}
