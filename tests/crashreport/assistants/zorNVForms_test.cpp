/*
 * Drives the contact and screenshot forms through scripted steps and checks what they leave
 * behind: the form result, the remembered values in the registry, the MailFrom setting and the
 * picture held by the exception. Forms are built from named resources, shown with a presenter that
 * plays the steps, and inspected once ShowForm returns. The layout tests replace real font metrics
 * with fixed character sizes, so expected pixels can be worked out by hand. Settings, environment
 * and temporary paths are redirected per test, because the contact form also reads stored values
 * from earlier runs.
 */
#include "crashreport/assistants/zorNVForms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "crashreport/assistants/zorNVLayout.h"
#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/settings/zorExcept_SettingsSource.h"
#include "crashreport/core/ui/zorExcept_Box.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/ZorSettingsSupport.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/TestSupport.h"

namespace {

using TFormStep = TNVScriptStep;

std::string FormBlobNamed(const char* name)
{
    return ReadResourceText(RT_RCDATA, Utf8ToWide(std::string("TZX") + name));
}

// A failure with the game's settings whose stored values and temporary
// folder are the test's own.
struct TFormsFailure {
    // The members are built before this body runs, so Exception already exists when the two
    // variables are redirected. What looks them up later, such as the remembered contact, lands in
    // Folder.
    TFormsFailure()
    {
        Env.Set("XDG_CONFIG_HOME", Folder.Path() + "config");
        Env.Set("XDG_RUNTIME_DIR", Folder.Path() + "run");
        // Mode 0700 matches what the XDG convention asks of a runtime folder: access for its owner
        // alone.
        mkdir((Folder.Path() + "run").c_str(), 0700);
    }
    // Declared first and so destroyed last: Exception, Module and the environment override are
    // gone before the folder they may refer to.
    TTempFolder Folder;
    TEnvOverride Env;
    TSlotsGuard Slots;
    TSettingsModule Module{GameSettingsResource()};
    std::shared_ptr<TIZXException> Exception = TIZXException::Create(ModuleSettings(Module.Handle));
};

// Runs the contact form with the steps; the form is returned for a look.
uint8_t RunContact(IZXException* exception, const std::vector<TFormStep>& steps, std::u16string* focused = nullptr)
{
    // The exception may be null; the form then runs without settings to write a sender to, but
    // still reads and stores the remembered contact.
    TNVForm form(nullptr, 1, 1, exception, FormBlobNamed("CONTACTFORM"), u"");
    if (focused != nullptr)
        form.ShowForm([&](TNVForm& shown) {
            *focused = shown.Focused() ? shown.Focused()->ItemName : u"";
            // Focus is read before the script starts, since its first step could already move it.
            // A form without a focused item gives an empty text.
            ScriptedFormPresenter({{u"ContactForm", steps}})(shown);
        });
    else
        form.ShowForm(ScriptedFormPresenter({{u"ContactForm", steps}}));
    return form.Result();
}

std::shared_ptr<TINVBitmap> Plain(int32_t width, int32_t height, uint32_t rgb)
{
    auto bitmap = std::make_shared<TINVBitmap>(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, rgb);
    return bitmap;
}

} // namespace

TEST(ZorNVForms, MailAddresses)
{
    // The refused rows each break one rule: an empty part before the @, a dot at the start or end
    // of the text or right after the @, a second @, no dot after the @, or a character outside the
    // accepted set. Spaces and line breaks at the ends are not trimmed first, so they make the
    // address invalid too.
    const struct {
        const char16_t* Text;
        bool Valid;
    } cases[] = {
        {u"a.b+c'd_e-f@host.example", true},
        {u"x@y.z", true},
        {u"@x.y", false},
        {u"a@.b", false},
        {u".a@b.c", false},
        {u"a@b.c.", false},
        {u"a b@c.d", false},
        {u"a@b@c.d", false},
        {u"a@bc", false},
        {u"a@b.c ", false},
        {u"", false},
        {u" a@b.c", false},
        {u"a@b.c\r\n", false},
        {u"a\u00e9@b.c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidMailAddress(c.Text), c.Valid) << WideToUtf8(c.Text);
}

TEST(ZorNVForms, RememberedContactAndTheSender)
{
    TFormsFailure f;
    const std::u16string key = u"Software\\Varnel\\ContactForm";
    // Continue with "remember me": stored.
    EXPECT_EQ(RunContact(f.Exception.get(), {{TFormStep::Type, u"NameEdit", u"Ann Lee"},
                                             {TFormStep::Type, u"EmailEdit", u"ann@b.c"},
                                             {TFormStep::Click, u"MemCheck"},
                                             {TFormStep::Click, u"ContinueBtn"}}),
              NVResultContinue);
    EXPECT_EQ(RegistryReadText(HKEY_CURRENT_USER, key, u"RememberName"), u"Ann Lee");
    EXPECT_EQ(RegistryReadText(HKEY_CURRENT_USER, key, u"RememberEmail"), u"ann@b.c");
    // Name and address are joined as a mail sender, with the address in angle brackets.
    EXPECT_EQ(f.Exception->ReadSettingText("MailFrom"), u"Ann Lee <ann@b.c>");

    // The next run: prefilled, checked, Continue focused; unchecked deletes.
    std::u16string focused;
    // This form is never shown, so the stored values must already be in its controls when the
    // constructor returns.
    TNVForm next(nullptr, 1, 1, nullptr, FormBlobNamed("CONTACTFORM"), u"");
    EXPECT_EQ(next.FindEdit(u"NameEdit")->Text(), u"Ann Lee");
    EXPECT_TRUE(next.FindCheckBox(u"MemCheck")->Checked());
    // MemCheck starts checked from the stored contact, so a single click clears it, and Continue
    // then removes both values. The null exception shows that this does not depend on settings.
    EXPECT_EQ(RunContact(nullptr, {{TFormStep::Click, u"MemCheck"}, {TFormStep::Click, u"ContinueBtn"}}, &focused),
              NVResultContinue);
    EXPECT_EQ(focused, u"ContinueBtn");
    EXPECT_EQ(RegistryReadText(HKEY_CURRENT_USER, key, u"RememberName"), u"");
    EXPECT_EQ(RegistryReadText(HKEY_CURRENT_USER, key, u"RememberEmail"), u"");

    // The sender: the bare address; both empty leaves it; a cancel writes
    // nothing; line breaks never reach it.
    const struct {
        const char16_t* Name;
        const char16_t* Before;
        const char16_t* After;
        bool Cancel;
    } senders[] = {
        {u"", u"old", u"x@y.z", false},
        {u"Eve\r\nBcc: all", u"old", u"EveBcc: all <x@y.z>", false},
        {u"Bob", u"old", u"old", true},
    };
    // Each row sets MailFrom again before its run, so no row depends on the one before. The stored
    // contact was removed above, so the edits start empty. In the second row the CR and LF vanish
    // and "Bcc: all" stays behind as part of the name, which keeps the sender on one line.
    for (const auto& c : senders) {
        f.Exception->WriteSettingText("MailFrom", c.Before);
        RunContact(f.Exception.get(), {{TFormStep::Type, u"NameEdit", c.Name},
                                       {TFormStep::Type, u"EmailEdit", u"x@y.z"},
                                       {TFormStep::Click, c.Cancel ? u"CancelBtn" : u"ContinueBtn"}});
        EXPECT_EQ(f.Exception->ReadSettingText("MailFrom"), c.After) << WideToUtf8(c.Name);
    }
}

TEST(ZorNVForms, EditedScreenshotReplacesThePreview)
{
    TFormsFailure f;
    f.Exception->SetScreenImage(Plain(4, 3, 0x112233));
    f.Exception->SetAttachScreenImage(true);
    std::vector<std::string> opened;
    TShellOpenHook saved = ShellOpenHook();
    // Records the path instead of starting an editor. It captures a local vector by reference, so
    // the saved hook has to be back in place before that vector goes.
    ShellOpenHook() = [&](const std::string& path) {
        opened.push_back(path);
        return -1;
    };
    const std::u16string file = ScreenshotFileName(f.Exception.get());
    ASSERT_FALSE(file.empty());
    // Both searches meeting at one position proves that "/screenShot-" begins at the last slash,
    // so the prefix opens the file name and not some folder's name.
    EXPECT_EQ(file.find(u"/screenShot-"), file.rfind(u'/'));
    TNVForm form(nullptr, 1, 1, f.Exception.get(), FormBlobNamed("SCRSHOTFORM"), u"");
    INVImage* image = form.FindImage(u"ScrShotImg");
    ASSERT_NE(image->Bitmap(), nullptr);
    EXPECT_EQ(image->Bitmap()->PixelWidth(), 4);
    // A failing ASSERT in here returns from the lambda alone, so the code after ShowForm still
    // runs and puts the hook back.
    form.ShowForm([&](TNVForm& shown) {
        shown.TimerTick(); // nothing edited yet
        EXPECT_EQ(image->Bitmap()->PixelWidth(), 4);
        shown.Click(u"ScrShotImg");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], WideToUtf8(file));
        // The editor saves another picture; the next tick takes it.
        ASSERT_TRUE(Plain(6, 5, 0x445566)->WriteBmpFile(file));
        // The tick updates two places, the preview in the form and the picture in the exception;
        // the new width of 6 tells them from the original 4.
        shown.TimerTick();
        EXPECT_EQ(image->Bitmap()->PixelWidth(), 6);
        EXPECT_EQ(f.Exception->ScreenImage()->PixelWidth(), 6);
        shown.TimerTick(); // unchanged: nothing read again
        // The box starts checked because attaching was switched on above, so this click turns it
        // off and Continue carries that to the exception.
        shown.Click(u"AttachCheck");
        shown.Click(u"ContinueBtn");
    });
    ShellOpenHook() = saved;
    EXPECT_FALSE(f.Exception->AttachScreenImage());
    struct stat info {};
    // The form is still in scope here, so the file has to be removed by the time ShowForm returns,
    // not by the destructor.
    EXPECT_NE(stat(WideToUtf8(file).c_str(), &info), 0) << "the edited file goes with the form";
}

TEST(ZorNVForms, WriteStampIsTheDosDateAndTime)
{
    TTempFolder folder;
    const std::string path = folder.WriteFile("a.bmp", "x");
    tm when{};
    // tm counts years from 1900 and months from 0, so month 2 is March and appears as 3 in the
    // stamp.
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 9;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 31;
    // Leaves it to mktime to work out daylight saving, so the local hour stays 13 in any time
    // zone's rules for that date.
    when.tm_isdst = -1;
    const utimbuf times{mktime(&when), mktime(&when)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    // The date fills the upper 16 bits, with years counted from 1980: 2024 gives 44. The time
    // fills the lower 16 and keeps seconds in steps of two, so 31 becomes 15; the odd second is
    // there to show the truncation.
    EXPECT_EQ(FileWriteStamp(Utf8ToWide(path)), ((44u << 9 | 3u << 5 | 9u) << 16) | (13u << 11 | 45u << 5 | 15u));
    // A missing file gives 0 and not an error.
    EXPECT_EQ(FileWriteStamp(Utf8ToWide(folder.Path() + "missing.bmp")), 0u);
}

namespace {

// Every text is 6 pixels a character and 13 high; wrapped texts take as
// many lines as the width needs.
TNVTextSize FixedMeasure(TNVFont, const std::u16string& text, int32_t wrap)
{
    const int32_t width = static_cast<int32_t>(text.size()) * 6;
    if (wrap <= 0 || width <= wrap)
        return {width, 13};
    // Rounds the line count up: 480 pixels wrapped at 100 give (480 + 99) / 100 = 5 lines, so 65
    // high.
    return {wrap, 13 * ((width + wrap - 1) / wrap)};
}

} // namespace

TEST(ZorNVLayout, WidthsGapsAndImages)
{
    // Keeps the contact form from being prefilled with values stored outside the test.
    TFormsFailure f;
    TNVForm contact(nullptr, 1, 1, nullptr, FormBlobNamed("CONTACTFORM"), u"");
    contact.SetMessage(u"Hi");
    const TNVFormLayout layout = LayoutForm(contact, FixedMeasure);
    // "Hi" needs just 12 pixels, so the message has no say in this width.
    EXPECT_EQ(layout.Width, 315);
    EXPECT_EQ(layout.GapsAfter, (std::vector<int32_t>{4, 8, 4, 12, 0}));
    // The first two buttons run from the left edge with 8 pixels between them, while the third is
    // set against the right edge.
    EXPECT_EQ(layout.Navigation[0].Left, 8);
    EXPECT_EQ(layout.Navigation[1].Left, 8 + 85 + 8);
    EXPECT_EQ(layout.Navigation[2].Right, 315 - 8);
    EXPECT_EQ(layout.Navigation[0].Bottom, layout.Height - 9);
    // Edits: "Gg" high plus 2, inside a 2-pixel frame, 2 pixels in.
    EXPECT_EQ(layout.ItemRects[1].Bottom - layout.ItemRects[1].Top, 13 + 2 + 4);
    // The first label moved up by 2 from y = 40.
    EXPECT_EQ(layout.ItemRects[0].Top, 38);

    // A long message widens the form; a wrapping "head" label is none.
    contact.SetMessage(std::u16string(60, u'm'));
    // 360 pixels of message plus 55 of surroundings make 415, which exceeds the 315 seen before.
    EXPECT_EQ(LayoutForm(contact, FixedMeasure).Width, 60 * 6 + 19 + 36);
    // 81 characters need 486 pixels, more than the 415-pixel form, so the label wraps. It then no
    // longer counts as the heading of its edit, and the gap below it grows from 4 to 12.
    contact.FindLabel(u"Label1")->SetCaption(std::u16string(80, u'w') + u":");
    EXPECT_EQ(LayoutForm(contact, FixedMeasure).GapsAfter[0], 12);

    TNVForm shot(nullptr, 1, 1, nullptr, FormBlobNamed("SCRSHOTFORM"), u"");
    const TNVFormLayout pictured = LayoutForm(shot, FixedMeasure);
    const TNVRect& image = pictured.ItemRects[1];
    EXPECT_EQ(image.Right - image.Left, 32 + 8);
    EXPECT_EQ(image.Bottom - image.Top, 32 + 8);

    // Buttons: drawn short captions 85 wide, long ones caption + 20; plain
    // ones at least 75; invisible ones -8.
    TNVButton& next = *shot.Button(0);
    EXPECT_EQ(NavigationButtonSize(next, FixedMeasure).Width, 85);
    next.SetCaption(std::u16string(20, u'c'));
    EXPECT_EQ(NavigationButtonSize(next, FixedMeasure).Width, 140);
    next.NoOwnerDraw = true;
    EXPECT_EQ(NavigationButtonSize(next, FixedMeasure).Height, 23);
    next.SetCaption(u"OK");
    EXPECT_EQ(NavigationButtonSize(next, FixedMeasure).Width, 75);
    next.Invisible = true;
    // The negative width offsets the 8-pixel gap between buttons, so a hidden one takes no room in
    // the row.
    EXPECT_EQ(NavigationButtonSize(next, FixedMeasure).Width, -8);
}

// An edit is "Gg" high per line, plus 2, inside its frame; the line count is
// the resource's and may be anything: an edit never grows past the screen.
TEST(ZorNVLayout, EditHeightFollowsItsLinesUpToTheScreen)
{
    struct Row {
        const char* lines;
        int32_t height; // of the item's rectangle, the frame included
    } rows[] = {
        {"3", 13 * 3 + 2 + 4},   {"0", 13 + 2 + 4}, {"-7", 13 + 2 + 4},
        {"58", 13 * 58 + 2 + 4}, {"60", 768 + 4},   {"2147483647", 768 + 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        std::string resource, error;
        // The form is compiled from text at run time so that each row can put its own line count
        // into the resource.
        ASSERT_TRUE(CompileFormSource(std::string("object TZXTestForm TestForm\n"
                                                  "  object INVEdit Memo\n"
                                                  "    Lines int ") +
                                          row.lines + "\n  end\nend\n",
                                      resource, error))
            << error;
        TNVForm form(nullptr, 1, 1, nullptr, resource, u"");
        const TNVFormLayout layout = LayoutForm(form, FixedMeasure);
        ASSERT_EQ(layout.ItemRects.size(), 1u);
        EXPECT_EQ(layout.ItemRects[0].Bottom - layout.ItemRects[0].Top, row.height);
        EXPECT_GT(layout.Height, row.height);
    }
}
