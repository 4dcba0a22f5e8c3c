/*
 * Tests the delivery of a bug report, from the choice of transports through the prepared
 * attachments to real sending against servers on this machine. TDeliveryFixture replaces the
 * global transports with fakes that note the call in Calls, keep the job in Jobs and answer with a
 * result set by the test, so a test can compare the order of attempts and look at the files handed
 * over. An outcome of 0 means not delivered, 1 sent and 2 cancelled. The last two tests use the
 * standard transports and check what a fake SMTP or HTTP server received.
 */
#include "crashreport/delivery/zorDelivery.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crashreport/assistants/zorNVPrgrAlert.h"
#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/report/zorBugReportFile.h"
#include "crashreport/delivery/zorHttp.h"
#include "crashreport/delivery/zorMail.h"
#include "crashreport/diagnostics/screenshot/zorBitmap.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/ZorFakeServer.h"
#include "tests/crashreport/ZorFakeSmtp.h"
#include "tests/crashreport/ZorSettingsSupport.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/TestSupport.h"

namespace {

// Reads the file as raw bytes, so zip and PNG data compare exactly. A file that can't be opened
// gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The switches of all the transports in the chain. The fixture turns them off, so that a test runs
// just those it turns on.
const char* const ChainKeys[] = {"FogBugz",          "BugZilla",         "Mantis",      "UploadViaHttp",
                                 "MailAsSmtpServer", "MailAsSmtpClient", "MailViaMapi", "MailViaMailto"};

struct TDeliveryFixture {
    TSlotsGuard Slots;
    TSettingsModule Module{GameSettingsResource()};
    std::shared_ptr<TIZXException> Exception = TIZXException::Create(ModuleSettings(Module.Handle));
    TTempFolder Temp;
    TEnvOverride Env;
    // Member initialisers run before the constructor's body, so this copy is taken before the
    // fakes go in.
    TDeliveryTransports Saved = DeliveryTransports();
    std::vector<std::string> Calls;
    std::vector<TDeliveryJob> Jobs;
    bool HttpResult = false, SmtpResult = false, MailtoResult = true;
    int32_t MapiResult = 0;
    // Runs inside the transport's call, when the job's files are sure to be there to read; a test
    // sets it when it needs their contents.
    std::function<void(TDeliveryJob&)> Inspect;

    TDeliveryFixture()
    {
        // Both folders lie in the test's own temporary folder, so files written there don't mix
        // with those of the user or of another test.
        Env.Set("XDG_RUNTIME_DIR", Temp.Path());
        Env.Set("XDG_DATA_HOME", Temp.Path() + "data");
        Exception->WriteSettingText("BugRepFile", Utf8ToWide(Temp.Path() + "bugreport.txt"));
        Exception->WriteSettingText("HttpServer", u"bugs.test/");
        Exception->WriteSettingText("SmtpServer", u"mail.test");
        Exception->WriteSettingBool("AppendBugReps", true);
        for (const char* key : ChainKeys)
            Exception->WriteSettingBool(key, false);
        const char* const kinds[] = {"FogBugz", "Bugzilla", "Mantis", "Upload"};
        auto& t = DeliveryTransports();
        // The array is captured by copy because the lambda outlives this constructor. It is
        // indexed by the kind's number, so its names must stay in the order of THttpDeliveryKind.
        t.Http = [this, kinds](THttpDeliveryKind kind, TWinHttp& http, TDeliveryJob& job) {
            Calls.push_back(std::string("http:") + kinds[static_cast<int>(kind)] + ":" + http.Host + http.Path);
            // The comma operator records the job first and then returns the result the test has
            // set; the fakes below do the same.
            return Record(job), HttpResult;
        };
        t.Smtp = [this](TDeliveryJob& job, bool exchanger) {
            Calls.push_back(exchanger ? "smtp:exchanger" : "smtp:server");
            return Record(job), SmtpResult;
        };
        t.Mapi = [this](TDeliveryJob& job) {
            Calls.push_back("mapi");
            return Record(job), MapiResult;
        };
        t.Mailto = [this](TDeliveryJob& job) {
            Calls.push_back("mailto");
            return Record(job), MailtoResult;
        };
        t.FailureMessage = [this](THandlerWindow, const std::u16string& text) {
            Calls.push_back("message:" + WideToUtf8(text));
        };
    }
    ~TDeliveryFixture() { DeliveryTransports() = Saved; }
    // Lets the test look at the job first and then keeps a copy, which can still be checked after
    // the delivery has returned.
    void Record(TDeliveryJob& job)
    {
        if (Inspect)
            Inspect(job);
        Jobs.push_back(job);
    }
    // Delivers on the calling thread, with no background thread and no slot, so Calls and Jobs are
    // complete when it returns.
    uint8_t Deliver(bool silent, std::shared_ptr<INVBitmap> image = nullptr)
    {
        return DeliverBugReport(u"the report\r\n", image, 0, silent, false, Exception, false, nullptr);
    }
};

} // namespace

// Each case turns on some transports, sets their answers and states the calls expected in order. A
// tracker or upload comes first, then SMTP, the mail program and mailto, and the chain stops at
// the first one that sends or is cancelled. The server setting is "bugs.test/": the trackers get
// it without the slash, an upload keeps it. MailAsSmtpServer sends straight to the recipient's
// exchanger, MailAsSmtpClient to the configured server. A silent delivery leaves out both mailto
// and the failure message.
TEST(ZorDeliveryTest, ChainOfTransports)
{
    struct TCase {
        const char* Name;
        std::vector<const char*> On;
        bool Http, Smtp;
        int32_t Mapi;
        bool Silent;
        std::vector<std::string> WantCalls;
        uint8_t WantOutcome;
    } cases[] = {
        {"mailto only",
         {"MailViaMailto"},
         false,
         false,
         0,
         false,
         {"mailto", "message:Sorry, sending the bug report didn't work."},
         0},
        {"tracker precedence",
         {"FogBugz", "BugZilla", "MailViaMapi"},
         true,
         false,
         0,
         false,
         {"http:FogBugz:bugs.test"},
         1},
        {"upload keeps the slash", {"UploadViaHttp"}, true, false, 0, false, {"http:Upload:bugs.test/"}, 1},
        {"failing tracker, then mail",
         {"BugZilla", "MailAsSmtpClient"},
         false,
         true,
         0,
         false,
         {"http:Bugzilla:bugs.test", "smtp:server"},
         1},
        {"everything fails",
         {"Mantis", "MailAsSmtpServer", "MailViaMapi", "MailViaMailto"},
         false,
         false,
         0,
         false,
         {"http:Mantis:bugs.test", "smtp:exchanger", "mapi", "mailto",
          "message:Sorry, sending the bug report didn't work."},
         0},
        {"silent failure",
         {"Mantis", "MailAsSmtpServer", "MailViaMapi", "MailViaMailto"},
         false,
         false,
         0,
         true,
         {"http:Mantis:bugs.test", "smtp:exchanger", "mapi"},
         0},
        {"mail program takes it", {"MailViaMapi", "MailViaMailto"}, false, false, 1, false, {"mapi"}, 1},
        {"mail program cancelled", {"MailViaMapi", "MailViaMailto"}, false, false, 2, false, {"mapi"}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeliveryFixture f;
        // With DelBugRepFile on, this file shows the outcome on disk: it must be gone after
        // outcome 1 and still be there after 0 or 2.
        f.Temp.WriteFile("bugreport.txt", "earlier report\r\n\r\n");
        f.Exception->WriteSettingBool("DelBugRepFile", true);
        for (const char* key : c.On)
            f.Exception->WriteSettingBool(key, true);
        f.HttpResult = c.Http;
        f.SmtpResult = c.Smtp;
        f.MapiResult = c.Mapi;
        EXPECT_EQ(f.Deliver(c.Silent), c.WantOutcome);
        EXPECT_EQ(f.Calls, c.WantCalls);
        EXPECT_EQ(f.Exception->WasSent(), c.WantOutcome == 1);
        // The bug report file goes after a successful delivery of its copy.
        EXPECT_EQ(access((f.Temp.Path() + "bugreport.txt").c_str(), F_OK) == 0, c.WantOutcome != 1);
        // A mailto call carries no files: the report travels as text in the job, and no progress
        // box is made.
        if (std::string(c.Name) == "mailto only") {
            ASSERT_EQ(f.Jobs.size(), 1u);
            EXPECT_TRUE(f.Jobs[0].Paths.empty());
            EXPECT_EQ(f.Jobs[0].Progress, nullptr);
            EXPECT_EQ(f.Jobs[0].Report, u"the report\r\n");
        }
    }
}

TEST(ZorDeliveryTest, MailTextsAndFields)
{
    TDeliveryFixture f;
    f.Exception->WriteSettingBool("MailViaMapi", true);
    f.Exception->WriteSettingText("MailAddr", u"Bugs <bugs@x.test>; other@y.test");
    // With no sender set, the address of the first recipient is borrowed and the name becomes
    // zorExcept. The result must also be in the job's MailFrom field, while MailAddr keeps both
    // recipients.
    f.Exception->WriteSettingText("MailFrom", u"");
    f.MapiResult = 1;
    EXPECT_EQ(f.Deliver(true), 1);
    ASSERT_EQ(f.Jobs.size(), 1u);
    const TDeliveryJob& job = f.Jobs[0];
    EXPECT_EQ(job.Sender, u"zorExcept <bugs@x.test>");
    EXPECT_EQ(job.Subject, u"bug report");
    EXPECT_EQ(job.Fields->FieldContent(u"MailFrom"), u"zorExcept <bugs@x.test>");
    EXPECT_EQ(job.Fields->FieldContent(u"MailAddr"), u"Bugs <bugs@x.test>; other@y.test");
    ASSERT_EQ(job.SendAsNames.size(), 1u);
    EXPECT_EQ(job.SendAsNames[0], u"bugreport.txt");
    EXPECT_EQ(job.FieldNames[0], u"BugReport");
}

// The attached file is a copy of the bug report file, and the current report is added to it only
// if it was not saved there already. In the "saved" case the file on disk holds just the earlier
// report, so a second copy being added would show up. With AttachBugRepFile off, the current
// report goes alone.
TEST(ZorDeliveryTest, CopyOfTheBugReportFileHoldsTheCurrentReport)
{
    struct TCase {
        const char* Name;
        bool AttachFile, Saved;
        bool WantOld, WantNew;
    } cases[] = {{"not saved", true, false, true, true},
                 {"saved", true, true, true, false},
                 {"report only", false, true, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeliveryFixture f;
        f.Temp.WriteFile("bugreport.txt", "earlier report\r\n\r\n");
        f.Exception->WriteSettingBool("MailViaMapi", true);
        f.Exception->WriteSettingBool("AttachBugRepFile", c.AttachFile);
        f.Exception->SetWasSaved(c.Saved);
        std::string attached;
        f.Inspect = [&](TDeliveryJob& job) {
            ASSERT_EQ(job.Paths.size(), 1u);
            attached = ReadAll(WideToUtf8(job.Paths[0]));
        };
        f.MapiResult = 1;
        f.Deliver(true);
        EXPECT_EQ(attached.find("earlier report") != std::string::npos, c.WantOld) << attached;
        EXPECT_EQ(attached.find("the report") != std::string::npos, c.WantNew) << attached;
    }
}

TEST(ZorDeliveryTest, ZipGroupsIgnoreLetterCase)
{
    TDeliveryFixture f;
    f.Temp.WriteFile("a.log", "first log");
    f.Temp.WriteFile("b.log", "second log");
    f.Temp.WriteFile("c.txt", "loose");
    TIZXAttachments attachments;
    // The two log files name the same archive in different letter case, with a loose file between
    // them. They must share one archive that takes the first spelling and the first place in the
    // list; the missing file is passed over.
    attachments.AddAttachment(Utf8ToWide(f.Temp.Path() + "a.log"), u"a.log", u"Logs.zip", u"A");
    attachments.AddAttachment(Utf8ToWide(f.Temp.Path() + "missing.log"), u"m.log", u"Logs.zip", u"M");
    attachments.AddAttachment(Utf8ToWide(f.Temp.Path() + "c.txt"), u"c.txt", u"", u"C");
    attachments.AddAttachment(Utf8ToWide(f.Temp.Path() + "b.log"), u"b.log", u"logs.ZIP", u"B");
    TDAUnicodeString paths, sendAs, fields;
    std::shared_ptr<IProgressAlert> progress;
    PrepareDeliveryFiles(*f.Exception, attachments, paths, sendAs, fields, 0, true, false, progress);
    ASSERT_TRUE(progress);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(sendAs, (TDAUnicodeString{u"Logs.zip", u"c.txt"}));
    // An archive's field is named after the archive, while a loose file keeps the field it was
    // added with.
    EXPECT_EQ(fields, (TDAUnicodeString{u"Logs.zip", u"C"}));
    // One archive with both members (the writer itself is checked against Python's reader elsewhere).
    const std::string zip = ReadAll(WideToUtf8(paths[0]));
    // A zip without a comment ends in a directory record of 22 bytes that starts with PK 05 06.
    // Its total number of entries is at offset 10, and 2 shows that the missing file left no
    // entry.
    ASSERT_GE(zip.size(), 22u);
    EXPECT_EQ(zip.compare(zip.size() - 22, 4, "PK\x05\x06"), 0);
    EXPECT_EQ(static_cast<uint8_t>(zip[zip.size() - 22 + 10]), 2);
    EXPECT_NE(zip.find("a.log"), std::string::npos);
    EXPECT_NE(zip.find("b.log"), std::string::npos);
}

TEST(ZorDeliveryTest, ScreenshotDepthChoosesTheMode)
{
    // A depth of 4 means 4 bits of grey and the listed sizes choose modes 2 to 5. Other values,
    // such as 8, give mode 0, and depth 0 below attaches no screenshot.
    struct TDepth {
        int32_t Depth, Mode;
    } depths[] = {{4, 1}, {51200, 2}, {102400, 3}, {204800, 4}, {307200, 5}, {8, 0}, {0, 0}};
    for (const TDepth& d : depths)
        EXPECT_EQ(PngModeOfDepth(d.Depth), d.Mode) << d.Depth;

    for (int32_t depth : {0, 4}) {
        TDeliveryFixture f;
        f.Exception->WriteSettingBool("MailViaMapi", true);
        // Without the report as an attachment, the screenshot is the only file that can be in the
        // job.
        f.Exception->WriteSettingBool("AttachBugRep", false);
        f.Exception->WriteSettingInt("ScrShotDepth", depth);
        auto image = std::make_shared<TINVBitmap>(8, 6);
        std::string png;
        f.Inspect = [&](TDeliveryJob& job) {
            if (!job.Paths.empty())
                png = ReadAll(WideToUtf8(job.Paths[0]));
        };
        f.MapiResult = 1;
        f.Deliver(true, image);
        ASSERT_EQ(f.Jobs.size(), 1u);
        if (depth == 0) {
            EXPECT_TRUE(f.Jobs[0].Paths.empty());
            continue;
        }
        ASSERT_EQ(f.Jobs[0].SendAsNames, TDAUnicodeString{u"screenshot.png"});
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // The bit depth is at offset 24 of a PNG: 8 bytes of signature, 8 of chunk length and
        // type, then 4 each for width and height.
        EXPECT_EQ(png[24], 4); // grey, 4 bits
        // The mail program may still read it: it stays until the temporary folder is cleared.
        EXPECT_EQ(access(WideToUtf8(f.Jobs[0].Paths[0]).c_str(), F_OK), 0);
    }
}

TEST(ZorDeliveryThreadTest, BackgroundDeliveryRunsOnItsThread)
{
    TDeliveryFixture f;
    f.Exception->WriteSettingBool("MailViaMapi", true);
    f.MapiResult = 1;
    TSendThreadSlot slot;
    EXPECT_EQ(DeliverBugReport(u"report", nullptr, 0, true, true, f.Exception, false, &slot), 1);
    // The delivery thread writes Calls through the fake, so it has to be finished before the test
    // reads them.
    slot.WaitAndClose();
    EXPECT_EQ(f.Calls, std::vector<std::string>{"mapi"});
    EXPECT_TRUE(f.Exception->WasSent());
    // An empty report is refused with 0.
    EXPECT_EQ(DeliverBugReport(u"", nullptr, 0, true, true, f.Exception, false, &slot), 0);
}

TEST(ZorDeliveryTest, PrintingGoesToTheSpooler)
{
    TDeliveryFixture f;
    std::vector<std::string> argv;
    std::string printed;
    auto saved = MailCommandHook();
    int exitCode = 0;
    MailCommandHook() = [&](const std::vector<std::string>& a) {
        argv = a;
        // The text has to be read during the call, because the file is gone once PrintReportText
        // returns.
        printed = ReadAll(a.back());
        return exitCode;
    };
    EXPECT_TRUE(PrintReportText(u"line one\r\nline two", 0, f.Exception.get()));
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[0], "lp");
    EXPECT_EQ(argv[3], "print bug report");
    EXPECT_EQ(printed, "line one\r\nline two");
    EXPECT_NE(access(argv.back().c_str(), F_OK), 0); // the spool copy is the spooler's
    exitCode = -1;                                   // no spooler
    EXPECT_FALSE(PrintReportText(u"x", 0, f.Exception.get()));
    MailCommandHook() = saved;
}

// ---------------------------------------------------------------------------
// The whole road with the real transports, against servers on this machine.

namespace {

// Something like a desktop: flat panels, a gradient and some text-like specks.
std::shared_ptr<TINVBitmap> DesktopPicture(int32_t w, int32_t h)
{
    auto bitmap = std::make_shared<TINVBitmap>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The gradient adds 0 to 63 to the lowest byte and starts again every 64 rows; 0xA0 +
            // 0x3F is 0xDF, so it never carries into the next colour.
            uint32_t rgb = y < 24 ? 0x203040u : (x < w / 4 ? 0xE0E0E0u : 0x3060A0u + (static_cast<uint32_t>(y) & 0x3F));
            // The middle third in both directions is white with black specks, each 3 pixels wide
            // and 5 high because of the whole-number divisions.
            if (x > w / 3 && x < w * 2 / 3 && y > h / 3 && y < h * 2 / 3)
                rgb = ((x / 3 + y / 5) % 7 == 0) ? 0x000000u : 0xFFFFFFu;
            bitmap->SetPixel(x, y, rgb);
        }
    return bitmap;
}

} // namespace

TEST(ZorDeliveryTest, RealMailCarriesTheZippedReport)
{
    TDeliveryFixture f;
    f.Saved = DeliveryTransports();
    DeliveryTransports() = StandardDeliveryTransports();
    // Declared before the server, so the script and the record outlive the handler that uses them.
    TSmtpScript script;
    TSmtpRecord record;
    TFakeTcpServer server(SmtpHandler(script, record));
    TShortWaits waits(3000);
    f.Exception->WriteSettingBool("MailAsSmtpClient", true);
    f.Exception->WriteSettingText("SmtpServer", u"127.0.0.1");
    // The server picks its own port, so the setting must follow it.
    f.Exception->WriteSettingInt("SmtpPort", server.Port());
    f.Exception->WriteSettingText("MailAddr", u"bugs@x.test");
    // Naming an archive here makes the report travel inside report.zip instead of as a plain text
    // file.
    f.Exception->WriteSettingText("BugRepZip", u"report.zip");
    EXPECT_EQ(f.Deliver(true), 1);
    ASSERT_EQ(record.Messages.size(), 1u);
    const std::string zip = AttachmentOf(record.Messages[0], nullptr, "report.zip");
    ASSERT_FALSE(zip.empty());
    TTempFolder folder;
    folder.WriteFile("report.zip", zip);
    int status = 0;
    // Python's own zip reader tests the archive as it came out of the mail, so damage by the
    // packing or by the mail encoding would show.
    const std::string out = RunProgram("python3", "-m zipfile -t '" + folder.Path() + "report.zip'", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(f.Exception->WasSent());
}

TEST(ZorDeliveryTest, RealUploadCarriesTheScreenshot)
{
    TDeliveryFixture f;
    f.Saved = DeliveryTransports();
    DeliveryTransports() = StandardDeliveryTransports();
    TFakeHttpServer server([](const TFakeHttpRequest&) { return HttpReply(200, "ok"); });
    TShortWaits waits(3000);
    f.Exception->WriteSettingBool("UploadViaHttp", true);
    // The address carries a scheme and a path but no port; the port comes from its own setting
    // below.
    f.Exception->WriteSettingText("HttpServer", u"http://127.0.0.1/upload.php");
    f.Exception->WriteSettingInt("HttpPort", server.Port());
    // This depth is also the limit in bytes: the PNG of the 640 x 480 picture must arrive with at
    // most 51200.
    f.Exception->WriteSettingInt("ScrShotDepth", 51200);
    EXPECT_EQ(f.Deliver(true, DesktopPicture(640, 480)), 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].Body;
    const std::string png = FormFilePart(body, "ScreenShot", "screenshot.png");
    EXPECT_EQ(png.compare(0, 4, "\x89PNG"), 0);
    EXPECT_LE(png.size(), 51200u);
    // The report text must arrive beside the screenshot, as a file part of the same form.
    EXPECT_NE(body.find("name=\"BugReport\"; filename=\"bugreport.txt\""), std::string::npos);
}
