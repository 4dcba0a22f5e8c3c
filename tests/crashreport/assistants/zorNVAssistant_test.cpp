/*
 * Checks the forms a user fills in before a crash report is sent, from reading their resources to
 * the report fields they feed. Forms come from the program's own resources or from source text
 * compiled in the test, and are driven by callbacks or by scripts that type, click and press keys.
 * The tests go from single forms through whole assistant runs to a send that passes through the
 * handlers. Where a test has a TAssistantStore it is declared first, so that the configuration
 * folder is redirected before a form or settings object is made.
 */
#include "crashreport/assistants/zorNVAssistant.h"

#include <gtest/gtest.h>

#include "crashreport/assistants/zorNVForms.h"
#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/settings/zorExcept_SettingsSource.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/ZorSettingsSupport.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/TestSupport.h"

namespace {

using TStep = TNVScriptStep;

// The resources are named by a prefix and the form: "CONTACTFORM" is read from TZXCONTACTFORM.
std::string AssistantFormBlob(const char* name)
{
    return ReadResourceText(RT_RCDATA, Utf8ToWide(std::string("TZX") + name));
}

// A compile error fails the test but doesn't stop it; the caller still gets whatever is in the
// resource text.
std::string FormFromSource(const std::string& source)
{
    std::string resource, error;
    EXPECT_TRUE(CompileFormSource(source, resource, error)) << error;
    return resource;
}

// The remembered contact values live in a folder of the test's own.
struct TAssistantStore {
    // Declared before the override, so it is made first and removed last: the variable never
    // points into a folder that this object has already deleted.
    TTempFolder Folder;
    TEnvOverride Env;
    TAssistantStore() { Env.Set("XDG_CONFIG_HOME", Folder.Path() + "config"); }
};

} // namespace

TEST(ZorNVAssistant, TheProgramsFormsParse)
{
    TAssistantStore store;
    TNVForm contact(nullptr, 3, 1, nullptr, AssistantFormBlob("CONTACTFORM"), u"Send Assistant");
    // An empty message means that the reading met no fault.
    EXPECT_EQ(contact.ReadMessage(), "");
    EXPECT_EQ(contact.Name(), u"ContactForm");
    EXPECT_EQ(contact.Message(), u"Contact Information");
    // The count includes the three buttons, which a form has even without a resource.
    ASSERT_EQ(contact.ItemCount(), 8);
    EXPECT_EQ(contact.ContinueButton()->Caption(), u"Continue");
    EXPECT_FALSE(contact.Button(1)->EnabledValue) << "Skip is disabled";
    EXPECT_TRUE(contact.ActionHandler() != nullptr);
    const INVEdit* name = contact.FindEdit(u"NameEdit");
    const INVEdit* email = contact.FindEdit(u"EmailEdit");
    ASSERT_TRUE(name && email);
    EXPECT_TRUE(name->Optional());
    EXPECT_FALSE(email->Optional());
    EXPECT_EQ(email->OutputName(), u"contact email");
    EXPECT_EQ(email->OutputType(), 0);
    EXPECT_TRUE(email->Colored());
    EXPECT_EQ(contact.FindCheckBox(u"MemCheck")->Caption(), u"remember me");
    // The same name as the check box above, but asked for as an edit: the lookup must give null,
    // not an item of the wrong kind.
    EXPECT_EQ(contact.FindEdit(u"MemCheck"), nullptr) << "found by name and kind";

    TNVForm details(nullptr, 3, 2, nullptr, AssistantFormBlob("DETAILSFORM"), u"");
    const INVEdit* memo = details.FindEdit(u"DetailsMemo");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Lines(), 9);
    EXPECT_EQ(memo->OutputType(), 1);
    EXPECT_EQ(memo->OutputName(), u"error details");
    EXPECT_TRUE(details.Button(1)->EnabledValue) << "Skip is enabled";
    EXPECT_TRUE(details.ActionHandler() == nullptr);

    TNVForm shot(nullptr, 3, 3, nullptr, AssistantFormBlob("SCRSHOTFORM"), u"");
    EXPECT_EQ(shot.TimerInterval(), 250);
    EXPECT_EQ(shot.ActiveControl(), u"ContinueBtn");
    const INVImage* image = shot.FindImage(u"ScrShotImg");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->Clickable());
    EXPECT_TRUE(image->Border());
    EXPECT_TRUE(shot.FindCheckBox(u"AttachCheck")->Checked());

    // No resource, or none of the format: the three buttons only.
    for (const std::string& data : {std::string(), std::string("not a form")}) {
        // Unusable data is no failure: the form keeps its buttons, and Continue has the built-in
        // caption "Next >", which the contact form's resource replaces.
        TNVForm empty(nullptr, 1, 1, nullptr, data, u"");
        EXPECT_EQ(empty.ItemCount(), 3);
        EXPECT_EQ(empty.ContinueButton()->Caption(), u"Next >");
    }
}

TEST(ZorNVAssistant, AnUnknownValueTypeStopsTheFormKeepingWhatWasRead)
{
    std::string blob = FormFromSource("object TZXTestForm TestForm\n"
                                      "  Message text \"Heading\"\n"
                                      "  object INVLabel First\n"
                                      "    Caption text \"one\"\n"
                                      "  end\n"
                                      "  object INVEdit Second\n"
                                      "    Lines int 3\n"
                                      "  end\n"
                                      "end\n");
    const size_t lines = blob.find("Lines");
    ASSERT_NE(lines, std::string::npos);
    // The type byte directly follows the property's name, so it is 5 characters past the start of
    // "Lines". Overwriting it makes the edit's only property unreadable.
    blob[lines + 5] = '\x1e'; // the value type
    TNVForm form(nullptr, 1, 1, nullptr, blob, u"");
    EXPECT_EQ(form.ReadMessage(), "Internal error: Invalid assistant resource ($1e).");
    EXPECT_EQ(form.Message(), u"Heading");
    // Three buttons, First and Second. Second was created before its property failed, so it
    // exists, but with a line count of 1 instead of the 3 in the source.
    ASSERT_EQ(form.ItemCount(), 5);
    EXPECT_EQ(form.FindLabel(u"First")->Caption(), u"one");
    EXPECT_EQ(form.FindEdit(u"Second")->Lines(), 1);

    // Cut anywhere, the reading ends quietly.
    const std::string whole = AssistantFormBlob("CONTACTFORM");
    // Unlike an unknown type, data that just ends leaves no message. The cuts go in steps of 7
    // from 0, the empty text, and the three buttons must be there each time.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        TNVForm part(nullptr, 1, 1, nullptr, whole.substr(0, cut), u"");
        EXPECT_EQ(part.ReadMessage(), "") << cut;
        EXPECT_GE(part.ItemCount(), 3);
    }
}

TEST(ZorNVAssistant, FormSourceErrors)
{
    const struct {
        const char* Source;
        const char* Error;
    } cases[] = {
        {"object TZXA A\n", "the form has no end"},
        {"Message text \"x\"\n", "line 1: a property outside an object"},
        {"object TZXA A\nend\nend\n", "line 3: text after the form's end"},
        {"object TZXA\nend\n", "line 1: an object has a class and a name"},
        {"object TZXA A\n object INVLabel L\n end\n Message text \"x\"\nend\n",
         "line 4: a property after the object's children"},
        {"object TZXA A\n Lines int many\nend\n", "line 2: \"many\" is no number"},
    };
    for (const auto& c : cases) {
        std::string resource, error;
        EXPECT_FALSE(CompileFormSource(c.Source, resource, error)) << c.Source;
        EXPECT_EQ(error, c.Error) << c.Source;
    }
}

TEST(ZorNVAssistant, ContinueWaitsForAValidAddress)
{
    TAssistantStore store;
    TNVForm form(nullptr, 1, 1, nullptr, AssistantFormBlob("CONTACTFORM"), u"");
    // The callback plays the user while the form is shown; the result is read after ShowForm has
    // returned.
    form.ShowForm([](TNVForm& shown) {
        EXPECT_FALSE(shown.ContinueButton()->Enabled());
        shown.TypeText(u"NameEdit", u"Ann");
        EXPECT_FALSE(shown.ContinueButton()->Enabled()) << "the name is optional, the address not";
        // An address without a host isn't enough, so Continue stays disabled until the full one is
        // typed below.
        shown.TypeText(u"EmailEdit", u"ann@");
        EXPECT_FALSE(shown.ContinueButton()->Enabled());
        shown.Click(u"ContinueBtn");
        EXPECT_TRUE(shown.IsShown()) << "a held-back Continue can't be pressed";
        shown.TypeText(u"EmailEdit", u"ann@host.example");
        EXPECT_TRUE(shown.ContinueButton()->Enabled());
        shown.Click(u"ContinueBtn");
    });
    EXPECT_EQ(form.Result(), NVResultContinue);
}

TEST(ZorNVAssistant, ScriptedRuns)
{
    TAssistantStore store;
    const std::vector<std::string> blobs = {AssistantFormBlob("CONTACTFORM"), AssistantFormBlob("DETAILSFORM"),
                                            AssistantFormBlob("SCRSHOTFORM")};
    // Scripts are matched to forms by name. Shown lists the forms expected to come up, in order,
    // so a run that goes on after a cancel fails even if its result is right.
    struct TCase {
        const char* Name;
        std::vector<TNVScript> Scripts;
        uint8_t Result;
        std::vector<std::u16string> Shown;
    };
    // A skip moves on like Continue, so that run still ends with NVResultContinue. A click on the
    // disabled Skip leaves the form open with no steps left, which counts as cancelling. In the
    // last case the first Tab goes from the name to the address, and the next two pass the check
    // box and reach Continue, which the typed address has enabled by then.
    const TCase cases[] = {
        {"cancel on the first form",
         {{u"ContactForm", {{TStep::Click, u"CancelBtn"}}}},
         NVResultCancel,
         {u"ContactForm"}},
        {"escape cancels", {{u"ContactForm", {{TStep::Escape}}}}, NVResultCancel, {u"ContactForm"}},
        {"skip on the details form goes on",
         {{u"ContactForm", {{TStep::Type, u"EmailEdit", u"a@b.c"}, {TStep::Click, u"ContinueBtn"}}},
          {u"DetailsForm", {{TStep::Click, u"SkipBtn"}}},
          {u"ScrShotForm", {{TStep::Enter}}}},
         NVResultContinue,
         {u"ContactForm", u"DetailsForm", u"ScrShotForm"}},
        {"skip where it is disabled does nothing",
         {{u"ContactForm", {{TStep::Click, u"SkipBtn"}}}},
         NVResultCancel,
         {u"ContactForm"}},
        {"tab and enter",
         {{u"ContactForm",
           {{TStep::Tab}, {TStep::Type, u"EmailEdit", u"a@b.c"}, {TStep::Tab}, {TStep::Tab}, {TStep::Enter}}},
          {u"DetailsForm", {{TStep::Type, u"DetailsMemo", u"x"}, {TStep::ShiftTab}, {TStep::ShiftTab}, {TStep::Enter}}},
          {u"ScrShotForm", {{TStep::Click, u"ContinueBtn"}}}},
         NVResultContinue,
         {u"ContactForm", u"DetailsForm", u"ScrShotForm"}},
    };
    for (const TCase& c : cases) {
        // Made anew for each case, so text typed in one run isn't left in the forms of the next.
        TNVAssistant assistant(u"Send Assistant", nullptr, blobs);
        // Shared with the presenter, which notes the forms in it as they come up; the test reads
        // the same list afterwards.
        auto shown = std::make_shared<std::vector<std::u16string>>();
        EXPECT_EQ(assistant.ShowAssistant(ScriptedFormPresenter(c.Scripts, shown)), c.Result) << c.Name;
        EXPECT_EQ(*shown, c.Shown) << c.Name;
    }

    // Escape with Cancel disabled does nothing.
    TNVForm form(nullptr, 1, 1, nullptr, AssistantFormBlob("DETAILSFORM"), u"");
    // Button 2 is Cancel, the one Escape would press.
    form.Button(2)->SetEnabled(false);
    form.ShowForm([](TNVForm& shown) {
        shown.KeyEscape();
        EXPECT_TRUE(shown.IsShown());
        // The form is still open after Escape, so it takes a button that works to end it; the
        // result shows which one did.
        shown.Click(u"SkipBtn");
    });
    EXPECT_EQ(form.Result(), NVResultSkip);
}

TEST(ZorNVAssistant, FocusRingSkipsWhatCannotTakeIt)
{
    TAssistantStore store;
    TNVForm form(nullptr, 1, 1, nullptr, AssistantFormBlob("CONTACTFORM"), u"");
    std::vector<std::u16string> ring;
    form.ShowForm([&](TNVForm& shown) {
        for (int i = 0; i < 6; ++i) {
            // The placeholder turns a lost focus into a readable mismatch instead of a null
            // access.
            ring.push_back(shown.Focused() ? shown.Focused()->ItemName : u"-");
            shown.KeyTab(false);
        }
        // The sixth Tab has moved on from EmailEdit to MemCheck, so one step back gives EmailEdit
        // again. That is why the expected list ends with it twice.
        shown.KeyTab(true);
        ring.push_back(shown.Focused()->ItemName);
    });
    // Continue is held back and Skip disabled; labels take no focus.
    EXPECT_EQ(ring, (std::vector<std::u16string>{u"NameEdit", u"EmailEdit", u"MemCheck", u"CancelBtn", u"NameEdit",
                                                 u"EmailEdit", u"EmailEdit"}));
}

TEST(ZorNVAssistant, FormContentsRoundTripThroughTheCache)
{
    TAssistantStore store;
    // The settings need a module to belong to, so one is registered with the game's own resource
    // for this test.
    TSettingsModule module(GameSettingsResource());
    std::shared_ptr<TIZXSettings> settings = module.Settings();
    const std::vector<std::string> blobs = {AssistantFormBlob("CONTACTFORM"), AssistantFormBlob("DETAILSFORM")};

    TNVAssistant first(u"Save Assistant", nullptr, blobs);
    first.ShowAssistant(ScriptedFormPresenter(
        {{u"ContactForm",
          {{TStep::Type, u"NameEdit", u"Ann"},
           {TStep::Type, u"EmailEdit", u"ann@b.c"},
           {TStep::Click, u"ContinueBtn"}}},
         {u"DetailsForm", {{TStep::Type, u"DetailsMemo", u"it broke"}, {TStep::Click, u"ContinueBtn"}}}}));
    // Only the first assistant's state is stored. The second is built from the same blobs and gets
    // its text through the settings alone.
    settings->StoreFormContents(*first.FormState());

    TNVAssistant second(u"Save Assistant", nullptr, blobs);
    settings->RestoreFormContents(*second.FormState());
    // Restoring fills the state object; this call carries it into the forms, so it has to come
    // between the restore and the checks.
    second.ApplyFormState();
    EXPECT_EQ(second.FormObject(0).FindEdit(u"NameEdit")->Text(), u"Ann");
    EXPECT_EQ(second.FormObject(0).FindEdit(u"EmailEdit")->Text(), u"ann@b.c");
    EXPECT_EQ(second.FormObject(1).FindEdit(u"DetailsMemo")->Text(), u"it broke");
    // A new contact form starts on NameEdit, so this focus comes from the first run, whose last
    // step there was a click on Continue.
    EXPECT_EQ(second.FormObject(0).ActiveControl(), u"ContinueBtn");
    EXPECT_EQ(second.FormObject(1).ActiveControl(), u"ContinueBtn");
    second.FormObject(1).ShowForm([](TNVForm& shown) {
        EXPECT_EQ(shown.Focused()->ItemName, u"ContinueBtn");
        // Nothing is typed here: Enter presses the button that has the focus, and the restored
        // address isn't needed on this form.
        shown.KeyEnter();
    });
    EXPECT_EQ(second.FormObject(1).Result(), NVResultContinue);
}

TEST(ZorNVAssistant, TheScriptedSendAssistantFillsTheReport)
{
    TAssistantStore store;
    // Declared before the module and the exception, so it puts the slots back and clears the main
    // settings after both are gone.
    TSlotsGuard slots;
    TSettingsModule module(GameSettingsResource());
    // Kept outside the loop because the cancelled send below uses the one from the last pass,
    // where a report is wanted.
    std::shared_ptr<TIZXException> exception;
    // Without a report wanted, the lists never take the results; the
    // settings they feed still do.
    for (const bool wantReport : {false, true}) {
        exception = TIZXException::Create(ModuleSettings(module.Handle));
        exception->SetWantReport(wantReport);
        LinkHandlers();
        LinkAssistants();
        SetAssistantPresenter(ScriptedFormPresenter(
            {{u"ContactForm",
              {{TStep::Type, u"NameEdit", u"Ann Lee"},
               {TStep::Type, u"EmailEdit", u"ann@b.c"},
               {TStep::Click, u"ContinueBtn"}}},
             {u"DetailsForm",
              {{TStep::Type, u"DetailsMemo", u"line one\r\nline two"}, {TStep::Click, u"ContinueBtn"}}}}));
        bool handled = false;
        // Tells the handlers that a send is about to happen, which runs the scripted assistant.
        // The flag coming back false means that nobody took the send over and it may go on.
        NotifyHandlers(1, ZorHandlerAction, ZorActionSend, handled, *exception);
        SetAssistantPresenter(nullptr);
        SetAssistantRunner(nullptr);
        EXPECT_FALSE(handled);
        EXPECT_EQ(exception->HeaderFields()->FieldContent(u"contact email"), wantReport ? u"ann@b.c" : u"")
            << wantReport;
        EXPECT_EQ(exception->HeaderFields()->FieldContent(u"contact name"), wantReport ? u"Ann Lee" : u"");
        // The memo's line break has to arrive as the CR LF that was typed.
        EXPECT_EQ(exception->SectionFields()->FieldContent(u"error details"),
                  wantReport ? u"line one\r\nline two" : u"")
            << wantReport;
        // Name and address are joined into one sender, in both passes alike, since the settings
        // are filled whether or not a report is wanted.
        EXPECT_EQ(exception->ReadSettingText("MailFrom"), u"Ann Lee <ann@b.c>");
    }

    // Cancelled: the send is handled, nothing more happens.
    SetAssistantRunner(nullptr);
    // Linked again because the runner has been cleared; without a runner the presenter set next
    // would not be used.
    LinkAssistants();
    SetAssistantPresenter(ScriptedFormPresenter({{u"ContactForm", {{TStep::Click, u"CancelBtn"}}}}));
    // Starts as false again, so the true expected below can only come from the cancelled
    // assistant.
    bool handled = false;
    NotifyHandlers(1, ZorHandlerAction, ZorActionSend, handled, *exception);
    SetAssistantPresenter(nullptr);
    SetAssistantRunner(nullptr);
    EXPECT_TRUE(handled);
}
