// zorNV contact and screenshot forms.
#include "crashreport/assistants/zorNVForms.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/ui/zorExcept_Box.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

// Handles what happens in two report forms and keeps their state. Each handler looks its controls
// up by name and then acts on the event: built, closed, or an item event. The contact form moves
// text between the registry, the edits and the MailFrom setting. The screenshot form writes the
// image to a file on the first click, keeps a TScreenshotEdit in the form's user data, and on
// later timer events compares file stamps to take over what the editor saved. Closing the form
// drops that state and the file.
const std::u16string ContactKey = u"Software\\Varnel\\ContactForm";

// Texts that end up in mail headers carry no line breaks.
std::u16string WithoutBreaks(std::u16string text)
{
    // The text is taken by value, so the caller's copy, which goes to the registry, keeps its
    // breaks.
    std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    return text;
}

// The screenshot being edited: the file's stamp when last read, and the
// editor started for it.
struct TScreenshotEdit {
    // The full stamp (time to the nanosecond and size): the DOS stamp counts
    // in two-second steps and would miss a quick second save.
    struct TStamp {
        int64_t Seconds = 0;
        int64_t Nanoseconds = 0;
        // No real file has size -1, so the stamp of a missing file differs from that of any file
        // that exists.
        int64_t Size = -1;
        bool operator==(const TStamp&) const = default;
    };
    TStamp Stamp;
    // Zero or below means that no editor is being waited for, and a click may start one.
    int Process = -1;
};

TScreenshotEdit::TStamp FullStamp(const std::u16string& fileName)
{
    TScreenshotEdit::TStamp stamp;
    struct stat info {};
    // A file that can't be read gives the default stamp, so two failed reads compare equal.
    if (stat(WideToUtf8(fileName).c_str(), &info) != 0)
        return stamp;
    stamp.Seconds = info.st_mtim.tv_sec;
    stamp.Nanoseconds = info.st_mtim.tv_nsec;
    stamp.Size = info.st_size;
    return stamp;
}

// Whether the editor has ended (its process is then reaped).
bool ProcessEnded(int process)
{
    // waitpid gives 0 while the child runs, its id once it is reaped and -1 when there is no such
    // child; both of the last two count as ended. The test for zero or below must come first,
    // because waitpid would take such a number as a request for other children and could reap one
    // of them.
    return process <= 0 || waitpid(process, nullptr, WNOHANG) != 0;
}

bool IsItem(INVItem* item, const std::u16string& name)
{
    return item != nullptr && item->Name() == name;
}

} // namespace

bool IsValidMailAddress(const std::u16string& text)
{
    // This also keeps front() and back() away from an empty text.
    if (text.empty() || text.front() <= u' ' || text.back() <= u' ')
        return false;
    const size_t at = text.find(u'@');
    if (at == std::u16string::npos || at == 0)
        return false;
    if (text.find(u'.', at) == std::u16string::npos)
        return false;
    const size_t lastAt = text.rfind(u'@');
    if (text.front() == u'.' || text.back() == u'.' || (lastAt + 1 < text.size() && text[lastAt + 1] == u'.'))
        return false;
    std::u16string rest;
    for (char16_t c : text) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'\'' || c == u'+' || c == u'-' || c == u'_' || c == u'.';
        if (!plain)
            rest.push_back(c);
    }
    return rest == u"@";
}

void HandleContactForm(INVForm& form, uint8_t action, INVItem* item, IZXException* exception)
{
    INVEdit* name = form.FindEdit(u"NameEdit");
    INVEdit* email = form.FindEdit(u"EmailEdit");
    INVCheckBox* remember = form.FindCheckBox(u"MemCheck");
    switch (action) {
    case NVActionBuilt: {
        const std::u16string storedName = RegistryReadText(HKEY_CURRENT_USER, ContactKey, u"RememberName");
        const std::u16string storedEmail = RegistryReadText(HKEY_CURRENT_USER, ContactKey, u"RememberEmail");
        // With nothing remembered the form stays as its resource built it, box and focus included.
        if (storedName.empty() && storedEmail.empty())
            return;
        if (name != nullptr)
            name->SetText(storedName);
        if (email != nullptr)
            email->SetText(storedEmail);
        if (remember != nullptr)
            remember->SetChecked(true);
        // The remembered data is already filled in, so the focus goes to Continue, provided that
        // button can be used.
        if (form.ContinueButton()->Enabled())
            form.SetActiveControl(form.ContinueButton()->Name());
        return;
    }
    case NVActionClosed: {
        // Any other way of closing changes neither the registry nor the report.
        if (form.Result() != NVResultContinue)
            return;
        const std::u16string nameText = name != nullptr ? name->Text() : u"";
        const std::u16string emailText = email != nullptr ? email->Text() : u"";
        // This comes before the exception test, so the choice is stored even without an exception.
        // Clearing the box deletes both values, and the next form then finds nothing to fill in.
        if (remember != nullptr) {
            if (remember->Checked()) {
                RegistryWriteText(HKEY_CURRENT_USER, ContactKey, u"RememberName", nameText);
                RegistryWriteText(HKEY_CURRENT_USER, ContactKey, u"RememberEmail", emailText);
            } else {
                RegistryDeleteValue(HKEY_CURRENT_USER, ContactKey, u"RememberName");
                RegistryDeleteValue(HKEY_CURRENT_USER, ContactKey, u"RememberEmail");
            }
        }
        if (exception == nullptr)
            return;
        const std::u16string sender = WithoutBreaks(nameText);
        const std::u16string address = WithoutBreaks(emailText);
        if (!sender.empty())
            exception->WriteSettingText("MailFrom", sender + u" <" + address + u">");
        else if (!address.empty())
            exception->WriteSettingText("MailFrom", address);
        return;
    }
    case NVActionItem:
        // Events of other items don't start the check.
        if (email != nullptr && IsItem(item, u"EmailEdit"))
            email->SetValid(IsValidMailAddress(email->Text()));
        return;
    default:
        return;
    }
}

void HandleScreenshotForm(INVForm& form, uint8_t action, INVItem* item, IZXException* exception)
{
    if (exception == nullptr)
        return;
    INVImage* image = form.FindImage(u"ScrShotImg");
    INVCheckBox* attach = form.FindCheckBox(u"AttachCheck");
    // The cast is unchecked, so the form's user data must hold nothing but a TScreenshotEdit. It
    // is null until the first successful save below.
    auto edit = std::static_pointer_cast<TScreenshotEdit>(form.UserData());
    switch (action) {
    case NVActionBuilt:
        if (image != nullptr)
            image->SetBitmap(exception->ScreenImage());
        if (attach != nullptr)
            attach->SetChecked(exception->AttachScreenImage());
        return;
    case NVActionClosed:
        if (edit) {
            // The local pointer keeps the state alive for the lines below, while a later event on
            // the form finds no edit.
            form.SetUserData(nullptr);
            // The editor is left running; only its zombie is not kept.
            ProcessEnded(edit->Process);
            const std::u16string file = ScreenshotFileName(exception);
            if (!file.empty())
                unlink(WideToUtf8(file).c_str());
        }
        // The box is taken over however the form was closed; the result is not looked at here.
        if (attach != nullptr)
            exception->SetAttachScreenImage(attach->Checked());
        return;
    case NVActionItem:
        break;
    default:
        return;
    }
    const std::u16string file = ScreenshotFileName(exception);
    if (file.empty())
        return;
    // An item event with an item is a click; one without is the timer, handled further down.
    if (item != nullptr) {
        // Clicks on other items, such as the check box, and on an image without a bitmap end here.
        auto* clicked = dynamic_cast<INVImage*>(item);
        if (clicked == nullptr || !clicked->Bitmap())
            return;
        if (!edit) {
            const std::shared_ptr<INVBitmap> screen = exception->ScreenImage();
            // A failed save leaves no edit state: a later click tries again.
            if (!screen || !screen->WriteBmpFile(file))
                return;
            edit = std::make_shared<TScreenshotEdit>();
            // Taken after our own save and before the editor starts, so that the save doesn't look
            // like a change by the user.
            edit->Stamp = FullStamp(file);
            form.SetUserData(edit);
        } else if (edit->Process > 0 && ProcessEnded(edit->Process)) {
            // The child is reaped and its number may be given to another process, so it must not
            // be waited for again.
            edit->Process = -1;
        }
        // A running editor is not started twice. After it has ended, a click opens the same file
        // without writing it anew, so saved edits stay.
        if (edit->Process <= 0) {
            const TShellOpenHook open = ShellOpenHook();
            edit->Process = open ? open(WideToUtf8(file)) : -1;
        }
        return;
    }
    // The form's timer: the edited file saved again replaces the screenshot.
    if (!edit)
        return;
    // Read before the bitmap is loaded: if the file changes during loading, the next timer event
    // sees a different stamp and loads again.
    const TScreenshotEdit::TStamp stamp = FullStamp(file);
    if (stamp == edit->Stamp)
        return;
    // The editor may be halfway through writing. A failed load keeps the old stamp, so the next
    // timer event tries again.
    const std::shared_ptr<INVBitmap> bitmap = LoadBitmapFile(file);
    if (!bitmap)
        return;
    edit->Stamp = stamp;
    exception->SetScreenImage(bitmap);
    if (image != nullptr)
        image->SetBitmap(exception->ScreenImage());
}

std::u16string ScreenshotFileName(const IZXException* exception)
{
    const std::u16string folder = ReporterTempFolder();
    if (folder.empty())
        return u"";
    // The process id and the exception's address make up the name, so click, timer and close all
    // arrive at the same file for the same exception.
    const uintptr_t failure = reinterpret_cast<uintptr_t>(exception);
    return folder + u"screenShot-" + Utf8ToWide(std::to_string(getpid()) + "-" + std::to_string(failure)) + u".bmp";
}

uint32_t FileWriteStamp(const std::u16string& fileName)
{
    struct stat info {};
    if (stat(WideToUtf8(fileName).c_str(), &info) != 0)
        return 0;
    tm local{};
    const time_t when = info.st_mtim.tv_sec;
    // DOS dates start in 1980, which is tm_year 80; an earlier year would go negative in the shift
    // below.
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80)
        return 0;
    // Packs 7 bits of year, 4 of month and 5 of day, then hours, minutes and half seconds. 5 March
    // 2024, 14:30:10 gives date 0x5865 and time 0x73C5, together 0x586573C5.
    const uint32_t date =
        static_cast<uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return date << 16 | time;
}
