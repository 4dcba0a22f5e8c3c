// zorDelivery: the delivery chain, its attachments and printing. Normal
// context.
#include "crashreport/delivery/zorDelivery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "crashreport/assistants/zorNVPrgrAlert.h"
#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/exception/zorExcept_Slots.h"
#include "crashreport/core/report/zorBugReportFile.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/delivery/zorHttp.h"
#include "crashreport/delivery/zorMail.h"
#include "crashreport/delivery/zorTrackers.h"
#include "crashreport/diagnostics/screenshot/zorBitmap.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorZip.h"

#include "platform/os/OS.h"

namespace {

// Shared by all delivering threads; the atomic increment gives each temporary name its own number.
std::atomic<uint32_t> FileCounter{0};

// False for an empty path, for a directory and for anything stat can't reach; a symbolic link
// counts as what it points to.
bool FileExists(const std::u16string& path)
{
    struct stat st {};
    return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void DeleteFile(const std::u16string& path)
{
    if (!path.empty())
        unlink(WideToUtf8(path).c_str());
}

// Holds the whole source in memory before writing. An empty source yields an empty target and
// true; a failed write removes the partial target.
bool CopyWholeFile(const std::u16string& from, const std::u16string& to)
{
    std::ifstream in(WideToUtf8(from), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    std::ofstream out(WideToUtf8(to), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so the check after it also sees errors that show up only then,
    // such as a full disk.
    out.close();
    if (out.fail()) {
        DeleteFile(to);
        return false;
    }
    return true;
}

// A name of this process's own in the temporary folder, so that deliveries
// running at the same time never share a file.
std::u16string UniqueTempName(const std::u16string& folder, const std::u16string& stem, const std::u16string& ext)
{
    // The folder is put in front as it is and must end with its separator. Stem "print" in process
    // 412 with counter 3 gives "print-412-3.txt".
    return folder + stem + u"-" + Utf8ToWide(std::to_string(getpid())) + u"-" +
           Utf8ToWide(std::to_string(++FileCounter)) + ext;
}

bool AnyOf(const IZXSettings& s, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (s.ReadSettingBool(key))
            return true;
    return false;
}

// Changes the text in place. The values are read back from the report text, so no exception object
// is needed, and a delivery thread can do this too.
void ExpandWithReport(const IZXSettings& settings, std::u16string& text, const std::u16string& report)
{
    ExpandPlaceholders(settings.ModuleHandle(), text, ReportHeaderValue(report, u"exception class"),
                       ReportSectionText(report, u"error details"), report,
                       ReportHeaderValue(report, u"exception message"));
}

// Chooses the delivery function by kind and fills its arguments from the settings, the job and the
// header lines of the report. Bugzilla and Mantis take the same arguments and share one call,
// while FogBugz also gets the extra fields, the sender and the computer name. A kind outside the
// enumeration counts as a failed delivery.
bool RealHttp(THttpDeliveryKind kind, TWinHttp& http, TDeliveryJob& job)
{
    IZXSettings& s = *job.Settings;
    const std::u16string crc = ReportHeaderValue(job.Report, u"callstack crc");
    const std::u16string version = ReportHeaderValue(job.Report, u"version");
    switch (kind) {
    case THttpDeliveryKind::FogBugz:
        return FogBugzDelivery(
            http, s.ReadSettingText("BugTrTitle"), s.ReadSettingText("BugTrDescr"), job.FieldNames, job.SendAsNames,
            job.Paths, job.Fields.get(), crc, job.Sender, ReportHeaderValue(job.Report, u"computer name"), version,
            s.ReadSettingText("BugTrAssignTo"), s.ReadSettingText("BugTrArea"), s.ReadSettingText("BugTrProject"));
    case THttpDeliveryKind::Bugzilla:
    case THttpDeliveryKind::Mantis: {
        auto deliver = kind == THttpDeliveryKind::Bugzilla ? BugzillaDelivery : MantisDelivery;
        return deliver(http, s.ReadSettingText("BugTrTitle"), s.ReadSettingText("BugTrDescr"), job.FieldNames,
                       job.SendAsNames, job.Paths, crc, ReportHeaderValue(job.Report, u"operating system"), version,
                       s.ReadSettingText("BugTrAssignTo"), s.ReadSettingText("BugTrArea"),
                       s.ReadSettingText("BugTrProject"));
    }
    case THttpDeliveryKind::Upload:
        return http.Upload(job.Sender, job.Fields.get(), job.FieldNames, job.SendAsNames, job.Paths);
    }
    return false;
}

// With exchanger set, the mail goes without a configured server: port 25, no TLS or SSL, no
// account, and an empty server name. Otherwise all of these come from the settings.
bool RealSmtp(TDeliveryJob& job, bool exchanger)
{
    IZXSettings& s = *job.Settings;
    if (exchanger)
        return SendViaSmtp(job.Sender, job.Recipients, job.Subject, s, job.Progress.get(), false, false, 25, u"", u"",
                           "", job.SendAsNames, job.Paths, job.Body);
    return SendViaSmtp(job.Sender, job.Recipients, job.Subject, s, job.Progress.get(), s.ReadSettingBool("SmtpTls"),
                       s.ReadSettingBool("SmtpSsl"), static_cast<uint16_t>(s.ReadSettingInt("SmtpPort")),
                       s.ReadSettingText("SmtpPassword"), s.ReadSettingText("SmtpAccount"),
                       s.ReadSettingAnsi("SmtpServer"), job.SendAsNames, job.Paths, job.Body);
}

} // namespace

// DeliverBugReport tests each entry before calling it, so a table with an empty entry merely skips
// that way of sending. The mailto entry passes the report itself as the text, not the mail body,
// as such a link carries no attachments.
TDeliveryTransports StandardDeliveryTransports()
{
    TDeliveryTransports t;
    t.Http = RealHttp;
    t.Smtp = RealSmtp;
    t.Mapi = [](TDeliveryJob& job) {
        return SendViaMapi(job.Recipients, job.Subject, job.Body, job.Silent, job.SendAsNames, job.Paths);
    };
    t.Mailto = [](TDeliveryJob& job) { return OpenMailtoLink(job.Recipients, job.Subject, job.Report); };
    t.FailureMessage = [](THandlerWindow, const std::u16string& text) {
        OS_MessageBox("", WideToUtf8(text), MB_ICONERROR);
    };
    return t;
}

// Returns a reference, so entries can be replaced for the whole process. A running delivery works
// on its own copy and doesn't notice; make changes before deliveries start.
TDeliveryTransports& DeliveryTransports()
{
    static TDeliveryTransports transports = StandardDeliveryTransports();
    return transports;
}

// Only these exact values of ScrShotDepth have a mode of their own; a depth of 8, for example,
// gives 0. Depth 0 does not get here from DeliverBugReport, which leaves the screenshot out in
// that case.
int32_t PngModeOfDepth(int32_t depth)
{
    switch (depth) {
    case 4:
        return 1;
    case 51200:
        return 2;
    case 102400:
        return 3;
    case 204800:
        return 4;
    case 307200:
        return 5;
    default:
        return 0;
    }
}

// Sets up the progress window, then turns the attachments into three parallel lists: index i in
// paths, sendAsNames and fieldNames describes the same file, so entries must be added to all three
// together. Attachments with the same zip name become one archive in the temporary folder, listed
// at the place of its first existing member.
void PrepareDeliveryFiles(IZXSettings& settings, IZXAttachments& attachments, TDAUnicodeString& paths,
                          TDAUnicodeString& sendAsNames, TDAUnicodeString& fieldNames, THandlerWindow window,
                          bool silent, bool inThread, std::shared_ptr<IProgressAlert>& progress)
{
    progress = CreateProgressWindow(settings.ReadSettingText("SendBoxTitle"), settings.ModuleHandle(), u"ZXISEND32");
    progress->AddProgressArea(settings.ReadSettingText("PrepAttMsg"), 100);
    const bool smtpServer = settings.ReadSettingBool("MailAsSmtpServer");
    const bool smtp = smtpServer || settings.ReadSettingBool("MailAsSmtpClient");
    // These steps exist only for SMTP and HTTP. A delivery by MAPI alone shows just the
    // preparation step.
    if (smtp || AnyOf(settings, {"UploadViaHttp", "FogBugz", "BugZilla", "Mantis"})) {
        if (smtpServer)
            progress->AddProgressArea(settings.ReadSettingText("MxLookMsg"), 100);
        progress->AddProgressArea(settings.ReadSettingText("ConnMsg"), 100);
        if (smtp)
            progress->AddProgressArea(settings.ReadSettingText("SendMailMsg"), 100);
        if (attachments.AttachmentCount() > 0)
            progress->AddProgressArea(settings.ReadSettingText("SendAttMsg"), 100);
        progress->AddProgressArea(settings.ReadSettingText("SendFinalMsg"), 100);
    }
    // A silent delivery still shows the window when AutoSendBox is on. On a delivery thread the
    // window gets no parent.
    if (!silent || settings.ReadSettingBool("AutoSendBox"))
        progress->ShowAlert(inThread ? 0 : window, !inThread);

    paths.clear();
    sendAsNames.clear();
    fieldNames.clear();
    std::vector<TAttachmentItem> items;
    for (int32_t i = 0; i < attachments.AttachmentCount(); ++i) {
        TAttachmentItem item;
        if (attachments.AttachmentAt(i, item.File, item.SendAs, item.ZipName, item.FieldName)) {
            item.File = AbsolutePath(item.File);
            items.push_back(item);
        }
    }
    TDAUnicodeString zipsDone;
    const std::u16string temp = ReporterTempFolder();
    for (size_t i = 0; i < items.size(); ++i) {
        const TAttachmentItem& item = items[i];
        // A missing file is dropped and the delivery goes on with the rest.
        if (!FileExists(item.File))
            continue;
        if (item.ZipName.empty()) {
            paths.push_back(item.File);
            sendAsNames.push_back(item.SendAs);
            fieldNames.push_back(item.FieldName);
            continue;
        }
        bool done = false;
        for (const std::u16string& z : zipsDone)
            done = done || SameTextW(z, item.ZipName);
        if (done)
            continue;
        // Noted before the archive is written, so a failed archive is not tried again for each of
        // its other members.
        zipsDone.push_back(item.ZipName);
        TDAUnicodeString sources, members;
        // Starting at i is enough, since an earlier existing file with this zip name would have
        // built the archive already. With A in logs.zip, B without a zip and C in logs.zip, the
        // archive is made at A from A and C, B is sent alone, and C is skipped.
        for (size_t k = i; k < items.size(); ++k) {
            if (SameTextW(items[k].ZipName, item.ZipName) && FileExists(items[k].File)) {
                sources.push_back(items[k].File);
                members.push_back(items[k].SendAs.empty() ? FileNamePartW(items[k].File) : items[k].SendAs);
            }
        }
        if (temp.empty())
            continue;
        const std::u16string archive = temp + FileNamePartW(item.ZipName);
        // The third argument is the highest index in sources, so 1 for two files.
        if (WriteZipArchive(archive, sources, static_cast<int32_t>(sources.size()) - 1, members)) {
            paths.push_back(archive);
            // The archive goes out under the zip name, which also serves as its field name; the
            // field names of its members are not used.
            sendAsNames.push_back(item.ZipName);
            fieldNames.push_back(item.ZipName);
        }
    }
}

// Tries the enabled ways in a fixed order, HTTP, SMTP, MAPI and then mailto, each only if nothing
// before it succeeded. Returns 1 for success, 0 for failure, and passes on a 2 from MAPI. An empty
// report or missing settings give 0 at once.
uint8_t DeliverBugReport(const std::u16string& report, const std::shared_ptr<INVBitmap>& screenshot,
                         THandlerWindow window, bool silent, bool background,
                         const std::shared_ptr<IZXSettings>& settings, bool inThread, TSendThreadSlot* sendThread)
{
    if (report.empty() || !settings)
        return 0;
    // The 1 returned here means that a thread has taken over, not that the report was delivered.
    // The record shares ownership of the screenshot and the settings, so the caller may drop its
    // own references.
    if (background && !inThread) {
        auto record = std::make_unique<TSendBugReportExRec>();
        record->BugReport = report;
        record->Screenshot = screenshot;
        record->Silent = silent;
        record->Settings = settings;
        // The record may already be moved into the lambda when starting the thread throws, so the
        // code below must use the parameters and not the record.
        try {
            std::thread thread([r = std::move(record)]() mutable { DeliveryThreadProc(std::move(r)); });
            if (sendThread)
                sendThread->Store(std::move(thread));
            else
                thread.detach();
            return 1;
        } catch (const std::system_error&) {
            // No thread: the delivery goes on here.
        }
    }
    IZXSettings& s = *settings;
    const TDeliveryTransports transports = DeliveryTransports();

    TDeliveryJob job;
    job.Settings = settings;
    job.Report = report;
    job.Window = window;
    job.Silent = silent;
    job.Subject = s.ReadSettingText("MailSubj");
    job.Body = s.ReadSettingText("MailBody");
    job.Recipients = s.ReadSettingText("MailAddr");
    job.Sender = s.ReadSettingText("MailFrom");
    // Without a sender, one is made from an address of the recipient list. The list is copied
    // first, so job.Recipients keeps its text whatever the calls do to the copy.
    if (job.Sender.empty() && !job.Recipients.empty()) {
        std::u16string list = job.Recipients;
        CountMailAddresses(list);
        job.Sender = u"zorExcept " + Utf8ToWide(MailAddressForHeader(ItemW(list, 1, u','), false));
    }
    ExpandWithReport(s, job.Subject, report);
    ExpandWithReport(s, job.Body, report);

    std::u16string bugRepFile, screenshotFile;
    bool deleteBugRepFile = false;
    // The settings object may be the exception itself. If it isn't, this is null and the saved and
    // sent marks are left alone.
    auto* exception = dynamic_cast<IZXExceptionEx*>(settings.get());
    // Only these ways use the prepared files. With mailto alone no files are made and job.Progress
    // stays null.
    if (AnyOf(s, {"MailAsSmtpServer", "MailAsSmtpClient", "UploadViaHttp", "FogBugz", "BugZilla", "Mantis",
                  "MailViaMapi"})) {
        auto attachments = std::make_shared<TIZXAttachments>();
        const std::u16string temp = ReporterTempFolder();
        if (s.ReadSettingBool("AttachBugRep")) {
            const std::u16string configured = s.ReadSettingText("BugRepFile");
            bugRepFile = AbsolutePath(configured);
            // Only a bare file name gets the fallback folder. For "bugreport.txt" and a program
            // "game" it is "%userappdata%/game/bugreport.txt", with the placeholder expanded
            // afterwards.
            if (!FileExists(bugRepFile) && configured.find(u'\\') == std::u16string::npos &&
                configured.find(u'/') == std::u16string::npos) {
                std::u16string fallback =
                    u"%userappdata%/" + StripExtension(FileNamePartW(ModuleFileName(0))) + u"/" + configured;
                ExpandWithReport(s, fallback, report);
                bugRepFile = fallback;
            }
            if (!temp.empty()) {
                std::u16string copy = temp + FileNamePartW(bugRepFile);
                const bool copied =
                    s.ReadSettingBool("AttachBugRepFile") && FileExists(bugRepFile) && CopyWholeFile(bugRepFile, copy);
                // A copied report file already contains this report if the exception was saved, so
                // the report is added only when it wasn't. Without a copy, an old file of the same
                // name is removed first, so that the attachment holds this report alone.
                bool needsReport = true;
                if (copied)
                    needsReport = !(exception && exception->WasSaved());
                else
                    DeleteFile(copy);
                if (needsReport && !StoreBugReport(copy, report, window, s, true)) {
                    // If the first name can't be written, one more attempt is made with the tick
                    // count in front. If that fails as well, no report file is attached.
                    copy = temp + Utf8ToWide(std::to_string(TickCount64())) + FileNamePartW(bugRepFile);
                    if (!StoreBugReport(copy, report, window, s, true))
                        DeleteFile(copy);
                }
                if (FileExists(copy))
                    attachments->AddAttachment(copy, s.ReadSettingText("BugRepSendAs"), s.ReadSettingText("BugRepZip"),
                                               u"BugReport");
                // The original may go only if its content reached the copy, and it is deleted only
                // after a successful delivery.
                deleteBugRepFile = copied && s.ReadSettingBool("DelBugRepFile") && FileExists(copy);
            }
        }
        const int32_t depth = s.ReadSettingInt("ScrShotDepth");
        if (screenshot && depth != 0 && !temp.empty()) {
            screenshotFile = UniqueTempName(temp, u"screenShot", u".png");
            DeleteFile(screenshotFile);
            // A failed write clears the name, so the cleanup further down has nothing to delete.
            if (screenshot->WritePngFile(screenshotFile, PngModeOfDepth(depth)))
                attachments->AddAttachment(screenshotFile, s.ReadSettingText("ScrShotSendAs"),
                                           s.ReadSettingText("ScrShotZip"), u"ScreenShot");
            else
                screenshotFile.clear();
        }
        // Merged into the local list behind the report and the screenshot, which leaves the list
        // in the settings unchanged.
        if (auto extra = s.AddAttachs()) {
            for (int32_t i = 0; i < extra->AttachmentCount(); ++i) {
                TAttachmentItem item;
                if (extra->AttachmentAt(i, item.File, item.SendAs, item.ZipName, item.FieldName))
                    attachments->AddAttachment(item.File, item.SendAs, item.ZipName, item.FieldName);
            }
        }
        PrepareDeliveryFiles(s, *attachments, job.Paths, job.SendAsNames, job.FieldNames, window, silent, inThread,
                             job.Progress);
    }

    auto baseFields = s.AddFields();
    // Works on a copy, because the mail values added below belong to this delivery only and must
    // not end up in the settings. Empty values are not added.
    job.Fields = baseFields ? baseFields->CopyFields() : nullptr;
    if (job.Fields) {
        const std::pair<const char16_t*, const std::u16string*> entries[] = {{u"MailFrom", &job.Sender},
                                                                             {u"MailSubject", &job.Subject},
                                                                             {u"MailBody", &job.Body},
                                                                             {u"MailAddr", &job.Recipients}};
        for (const auto& [name, value] : entries)
            if (!value->empty())
                job.Fields->PutField(name, *value);
    }

    uint8_t outcome = 0;
    const std::string httpServer = s.ReadSettingAnsi("HttpServer");
    const bool upload = s.ReadSettingBool("UploadViaHttp");
    if (AnyOf(s, {"FogBugz", "BugZilla", "Mantis", "UploadViaHttp"}) && !httpServer.empty() && transports.Http) {
        std::string server = httpServer;
        // Trackers get the address without its last slash, so "host/bugs/" becomes "host/bugs";
        // with UploadViaHttp on, the address is used as configured.
        if (!upload && !server.empty() && server.back() == '/')
            server.pop_back();
        // Only the first enabled kind is tried. If FogBugz fails, neither the other trackers nor
        // the upload take over; the chain goes on with mail.
        THttpDeliveryKind kind = s.ReadSettingBool("FogBugz")    ? THttpDeliveryKind::FogBugz
                                 : s.ReadSettingBool("BugZilla") ? THttpDeliveryKind::Bugzilla
                                 : s.ReadSettingBool("Mantis")   ? THttpDeliveryKind::Mantis
                                                                 : THttpDeliveryKind::Upload;
        TWinHttp http(server, job.Progress, settings.get(), s.ReadSettingText("BugTrPassword"),
                      s.ReadSettingText("BugTrAccount"), s.ReadSettingText("HttpPassword"),
                      s.ReadSettingText("HttpAccount"), false, static_cast<uint16_t>(s.ReadSettingInt("HttpPort")),
                      s.ReadSettingBool("HttpSsl"));
        outcome = transports.Http(kind, http, job) ? 1 : 0;
    }
    if (outcome == 0 && transports.Smtp) {
        // MailAsSmtpServer wins when both are on, and a failure there does not lead to the client
        // way. Both need a recipient.
        if (s.ReadSettingBool("MailAsSmtpServer")) {
            if (!job.Recipients.empty())
                outcome = transports.Smtp(job, true) ? 1 : 0;
        } else if (s.ReadSettingBool("MailAsSmtpClient")) {
            if (!job.Recipients.empty() && !s.ReadSettingText("SmtpServer").empty())
                outcome = transports.Smtp(job, false) ? 1 : 0;
        }
    }
    // Closed before MAPI, the mailto link or the failure message can come up.
    if (job.Progress)
        job.Progress->CloseAlert();
    const bool mapi = s.ReadSettingBool("MailViaMapi");
    // The screenshot stays while MAPI is still to be tried, because job.Paths names the file.
    if (!screenshotFile.empty() && (outcome == 1 || !mapi))
        DeleteFile(screenshotFile);
    if (outcome == 0) {
        if (mapi && transports.Mapi)
            outcome = static_cast<uint8_t>(transports.Mapi(job));
        // Ends the chain without the mailto link, the failure message or the sent mark.
        if (outcome == 2)
            return 2;
        // Needs a user, so silent deliveries skip it. Opening the link doesn't show that a mail
        // was sent, so the outcome stays 0 and the report file is kept.
        if (outcome == 0 && s.ReadSettingBool("MailViaMailto") && !silent) {
            deleteBugRepFile = false;
            if (transports.Mailto)
                transports.Mailto(job);
        }
        if (outcome == 0 && !silent && transports.FailureMessage)
            transports.FailureMessage(window, s.ReadSettingText("SendFailMsg"));
    }
    if (outcome == 1) {
        if (exception)
            exception->SetWasSent(true);
        if (deleteBugRepFile && s.ReadSettingBool("DelBugRepFile"))
            DeleteFile(bugRepFile);
    }
    return outcome;
}

// Takes ownership of the record and frees it at the end. Passing true for inThread keeps
// DeliverBugReport from starting another thread, and the window is 0 because the record holds
// none.
uint32_t DeliveryThreadProc(std::unique_ptr<TSendBugReportExRec> record)
{
    if (record)
        DeliverBugReport(record->BugReport, record->Screenshot, 0, record->Silent, true, record->Settings, true,
                         nullptr);
    return 0;
}

// Writes the report to a temporary file, hands it to the lp command through the mail command hook,
// and deletes the file whether or not that worked. Without a hook nothing is printed and the
// result is false.
bool PrintReportText(const std::u16string& report, THandlerWindow /*window*/, IZXSettings* settings)
{
    // Keeps the main settings alive while the raw pointer is in use.
    std::shared_ptr<IZXModuleSettings> own;
    if (!settings) {
        own = MainSettings();
        settings = own.get();
    }
    const std::u16string temp = ReporterTempFolder();
    if (temp.empty() || report.empty())
        return false;
    const std::u16string file = UniqueTempName(temp, u"print", u".txt");
    if (!WriteWholeFile(file, WideToUtf8(report)))
        return false;
    const std::u16string title = settings ? settings->ReadSettingText("PrintBtnTxt") : u"bug report";
    const TMailCommandHook hook = MailCommandHook();
    const bool printed = hook && hook({"lp", "-s", "-t", WideToUtf8(title), WideToUtf8(file)}) == 0;
    DeleteFile(file);
    return printed;
}

// Puts the delivery functions into the shared slots, through which other code can call them
// without including this module.
void LinkDelivery()
{
    TZorSlots& slots = ZorSlots();
    slots.DeliverBugReport =
        [](const std::u16string& text, const std::shared_ptr<INVBitmap>& image, THandlerWindow window, bool silent,
           bool background, const std::shared_ptr<IZXSettings>& settings, bool inThread, TSendThreadSlot* sendThread) {
            // The slot knows only success or not: 0 and 2 both become false, while a delivery
            // handed to a thread already counts as true.
            return DeliverBugReport(text, image, window, silent, background, settings, inThread, sendThread) == 1;
        };
    slots.PrintReportText = [](const std::u16string& text, THandlerWindow window, IZXSettings* settings) {
        return PrintReportText(text, window, settings);
    };
}
