// zorMail: mail helpers, the SMTP client and the mail program stand-ins.
// Normal context.
#include "crashreport/delivery/zorMail.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "crashreport/assistants/zorNVPrgrAlert.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/delivery/zorDns.h"
#include "crashreport/diagnostics/support/zorCrypt.h"
#include "crashreport/diagnostics/support/zorStrings.h"

// Delivers a report by mail in three ways: over an SMTP session of its own, through xdg-email, or
// as a mailto link handed to xdg-open. For SMTP, the files are opened once, and every connection
// then greets, secures and authenticates while the session object is built. After that the
// envelope and head, the attachments and the end of the message must follow in this order, with
// flags in the session object recording how far it got. With no server given, each recipient gets
// a separate connection to the exchanger looked up for the address, and the same open files are
// sent again. The two desktop routes share one replaceable hook that runs the program and reports
// its exit code.
extern char** environ;

// A standard Base64 line contains neither '-' nor '_', so an encoded part can't be mistaken for
// this boundary.
const char MailBoundary[] = "----=_zorExcept_7F3A9C21E5B84D06A"; // 33 characters
static_assert(sizeof(MailBoundary) == 34);

namespace {

// A set bit means "escape this byte": all 256 start set and the bytes of keep are cleared. The
// terminating zero ends keep, so byte 0 stays in the set.
TZorCharSet EscapeAllBut(const char* keep)
{
    TZorCharSet set = TZorCharSet::Range(0, 255);
    for (const char* p = keep; *p; ++p)
        set.Bits.reset(static_cast<unsigned char>(*p));
    return set;
}

const char* const DecimalDigits = "0123456789";
const char* const Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// CR or LF inside an address or file name would end the header or SMTP command early and turn the
// rest into a line of its own, so both are removed.
std::string WithoutLineBreaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// The text is encoded as UTF-8 first and then as Base64, which keeps the header pure ASCII.
std::string EncodedWord(const std::u16string& text)
{
    return "=?UTF-8?B?" + Base64EncodeStr(WideToUtf8(text)) + "?=";
}

std::string Latin1(const std::u16string& text)
{
    return WideToAnsiTrunc(text);
}

// Without a CRLF, find gives npos and the whole reply counts as the line; an empty reply gives an
// empty text.
std::string FirstLineTrimmed(const std::string& reply)
{
    std::string line = reply.substr(0, reply.find("\r\n"));
    TrimA(line);
    return line;
}

} // namespace

// Keeps only '.', '@', digits and letters, so '&', '?' and '=' inside a subject or body can't be
// read as parts of the link.
const TZorCharSet MailtoEscapeSet = EscapeAllBut((std::string(".@") + DecimalDigits + Letters).c_str());
// For the Q encoding of a subject: '=', '?', '_' and the space have a meaning there, so everything
// but digits and letters is escaped. "A b" becomes "A=20b".
const TZorCharSet HeaderEscapeSet = EscapeAllBut((std::string(DecimalDigits) + Letters).c_str());

// Decides between the Latin-1 and the UTF-8 form. "é" is 233 and fits; "€" is 8364 and makes the
// text wide, as does any surrogate half.
bool NeedsWideForm(const std::u16string& text)
{
    for (char16_t c : text)
        if (c > 255)
            return true;
    return false;
}

// Changes the caller's text: semicolons become commas before the list is tidied and counted. Items
// fetched afterwards with ItemW, numbered from 1, must come from this changed text, otherwise
// count and items may not match.
int32_t CountMailAddresses(std::u16string& recipients)
{
    for (char16_t& c : recipients)
        if (c == u';')
            c = u',';
    TidyItemsW(recipients, u',');
    return ItemCountW(recipients, u',');
}

std::string MailAddressForHeader(const std::u16string& address, bool withName)
{
    const size_t open = address.find(u'<');
    if (open == std::u16string::npos)
        return WithoutLineBreaks("<" + Latin1(address) + ">");
    const std::string bracketed = Latin1(address.substr(open));
    if (!withName)
        return WithoutLineBreaks(bracketed);
    std::u16string name = address.substr(0, open);
    while (!name.empty() && name.back() <= u' ')
        name.pop_back();
    if (!name.empty() && NeedsWideForm(name))
        return WithoutLineBreaks(EncodedWord(name) + " " + bracketed);
    return WithoutLineBreaks(Latin1(name) + " " + bracketed);
}

// Each byte in the set becomes the prefix and two uppercase hex digits, so one character can give
// several escapes: "é" in UTF-8 with '%' becomes "%C3%A9". The reserve covers the worst case of
// three characters per byte.
std::string EscapeBytes(const std::string& bytes, const TZorCharSet& set, char prefix)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // The unsigned type matters: with a negative char, the shift below would index outside the hex
    // table.
    for (unsigned char c : bytes) {
        if (set.Contains(c)) {
            out.push_back(prefix);
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string MimeTypeOfFile(const std::u16string& name)
{
    const std::u16string ext = LowStrW(FileExtPartW(name));
    if (ext == u".txt" || ext == u".zbr" || ext == u".ini")
        return "text/plain";
    if (ext == u".jpg" || ext == u".jpeg")
        return "image/jpeg";
    if (ext == u".png")
        return "image/png";
    if (ext == u".zip")
        return "application/zip";
    return "application/octet-stream";
}

// Formats in UTC, independent of the machine's time zone: 0 gives "1 Jan 1970 00:00:00 UT". The
// month names are spelled out here because a locale must not change them.
std::string SmtpDateText(time_t when)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm t{};
    gmtime_r(&when, &t);
    char text[64];
    snprintf(text, sizeof(text), "%d %s %04d %02d:%02d:%02d UT", t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900,
             t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// The id is the time in steps of 100 ns, as 16 hex digits; 250 ns, for instance, add 2 steps. Two
// calls within the same step give the same id.
std::string SmtpMessageId(time_t when, uint32_t nanoseconds)
{
    const uint64_t fileTime = (static_cast<uint64_t>(when) + 11644473600ull) * 10000000ull + nanoseconds / 100;
    char text[40];
    snprintf(text, sizeof(text), "<%016llx@zorExcept>", static_cast<unsigned long long>(fileTime));
    return text;
}

// An explicit port wins over everything. With port 0, ssl gives 465, startTls with credentials
// 587, and startTls without credentials still 25.
uint16_t SmtpPortFor(uint16_t port, bool ssl, bool startTls, bool hasCredentials)
{
    if (port != 0)
        return port;
    if (ssl)
        return 465;
    if (startTls && hasCredentials)
        return 587;
    return 25;
}

// SMTP ends the message at a line holding a single dot, so a dot at the start of a line is doubled
// and the receiver removes it again. CR, LF and CRLF all come out as CRLF: "a\n.b" becomes
// "a\r\n..b".
std::string DotStuffed(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a CRLF pair, which would otherwise count as a second line break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out.push_back('.');
        lineStart = false;
        out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Delivery files

TDeliveryFiles::~TDeliveryFiles()
{
    CloseDeliveryFiles(*this);
}

// Setting each handle to -1 makes a second call harmless, which matters because SendViaSmtp closes
// explicitly and the destructor closes again.
void CloseDeliveryFiles(TDeliveryFiles& files)
{
    for (int& h : files.Handles) {
        if (h >= 0)
            close(h);
        h = -1;
    }
}

// Opens what it can and carries on past files it can't. Of three paths with the second missing,
// Handles has -1 in the middle, Opened is 2 and the result is true. It is false only when paths
// were given and none opened.
bool OpenDeliveryFiles(IProgressAlert* progress, const IZXSettings& settings, const TDAUnicodeString& paths,
                       bool exchanger, bool mail, TDeliveryFiles& files)
{
    CloseDeliveryFiles(files);
    // Handles and Sizes keep one slot per path, even for files that fail, because SmtpConnection
    // pairs them with the send-as names by index.
    files.Handles.assign(paths.size(), -1);
    files.Sizes.assign(paths.size(), 0);
    files.Opened = 0;
    if (progress) {
        progress->ClearProgressAreas();
        progress->AddProgressArea(settings.ReadSettingText("PrepAttMsg"), 500);
        if (exchanger)
            progress->AddProgressArea(settings.ReadSettingText("MxLookMsg"), 500);
        if (mail) {
            progress->AddProgressArea(settings.ReadSettingText("ConnMsg"), 500);
            progress->AddProgressArea(settings.ReadSettingText("SendMailMsg"), 100);
        } else {
            progress->AddProgressArea(settings.ReadSettingText("ConnMsg"), 5000);
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        // O_CLOEXEC keeps the descriptor from being inherited by programs started while the files
        // are open.
        const int fd = open(WideToUtf8(paths[i]).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0)
            continue;
        // Directories and devices have no usable fixed length, and Sizes holds 32 bits, so a file
        // of 4 GiB or more is left out as well.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > UINT32_MAX) {
            close(fd);
            continue;
        }
        files.Handles[i] = fd;
        files.Sizes[i] = static_cast<uint32_t>(st.st_size);
        ++files.Opened;
        if (progress)
            progress->AddProgressArea(settings.ReadSettingText("SendAttMsg"), files.Sizes[i] / 16);
    }
    if (progress) {
        progress->AddProgressArea(settings.ReadSettingText("SendFinalMsg"), 1000);
        progress->NextProgressArea();
    }
    return files.Opened > 0 || paths.empty();
}

// ---------------------------------------------------------------------------
// TSmtp

bool TSmtp::Transmit(const std::string& text)
{
    return Stream.Send(text);
}

// Collects bytes until the last complete line closes the reply. After "250-A\r\n" the fourth
// character is '-', so it reads on; once "250 B\r\n" follows, the space there ends the reply. On
// failure, Reply keeps what had arrived.
bool TSmtp::ReadReply()
{
    Reply.clear();
    char buffer[4096];
    // The wait is passed to each Receive call, so it doesn't limit the reply as a whole.
    const int wait = DeliveryWaits().ReplyMs;
    for (;;) {
        const long n = Stream.Receive(buffer, sizeof(buffer), wait);
        if (n <= 0)
            return false;
        Reply.append(buffer, static_cast<size_t>(n));
        if (Reply.size() >= 2 && Reply.compare(Reply.size() - 2, 2, "\r\n") == 0) {
            // The search starts before the final CRLF to find the one ending the line before. For
            // "250-A\r\n250 B\r\n" that is at 5, so the last line starts at 7 and is 5 characters
            // long.
            const size_t previous = Reply.size() > 2 ? Reply.rfind("\r\n", Reply.size() - 3) : std::string::npos;
            const size_t last = previous == std::string::npos ? 0 : previous + 2;
            const size_t length = Reply.size() - 2 - last;
            // "250 text", or a bare code.
            if ((length > 3 && Reply[last + 3] == ' ') || length == 3)
                return true;
        }
        // Bounds the memory at about 1 MiB for a server that never finishes its reply.
        if (Reply.size() > (1u << 20))
            return false;
    }
}

// Sends one line and waits for its reply, so commands and replies stay paired. Only the
// three-digit code counts, and Reply keeps the server's text for the capability checks and error
// messages.
bool TSmtp::Command(const std::string& text, const char* expected)
{
    if (!Transmit(text + "\r\n") || !ReadReply())
        return false;
    return Reply.compare(0, 3, expected) == 0;
}

std::string TSmtp::FirstReplyLine() const
{
    return FirstLineTrimmed(Reply);
}

// Runs the whole session setup. A failed step sets Error and returns before ReadyForEnvelope is
// true, which makes BeginMessage refuse; callers therefore need no separate check after
// construction.
TSmtp::TSmtp(const std::string& server, uint16_t port, bool ssl, bool startTls, const std::u16string& account,
             const std::u16string& password)
    : Server(server)
{
    const bool credentials = !account.empty() || !password.empty();
    Port = SmtpPortFor(port, ssl, startTls, credentials);
    const TDeliveryWaits waits = DeliveryWaits();
    switch (Stream.Connect(server, Port, waits.ConnectMs)) {
    case TNetStream::TConnectResult::NotFound:
        Error = u"Server not found (" + Utf8ToWide(ErrorCodeTextA(EHOSTUNREACH)) + u")";
        return;
    case TNetStream::TConnectResult::NoConnection:
        Error = u"No connection to server";
        return;
    case TNetStream::TConnectResult::Connected:
        break;
    }
    // With ssl the TLS handshake comes before the server's greeting, unlike STARTTLS, which is
    // negotiated after it.
    if (ssl && !Stream.StartTls(server, waits.ReplyMs)) {
        Error = u"SSL failed";
        return;
    }
    std::string name = WideToAnsiTrunc(ComputerName());
    if (name.empty())
        name = "localhost";
    // HELO is the fallback for servers that don't know EHLO. Whichever succeeds leaves its reply
    // in Reply, and the checks for STARTTLS and AUTH read it there.
    auto hello = [&] { return Command("EHLO " + name, "250") || Command("HELO " + name, "250"); };
    // The 220 greeting has to be consumed before the first command; otherwise it would be taken
    // for the answer to EHLO.
    if (!ReadReply() || Reply.compare(0, 3, "220") != 0 || !hello()) {
        Error = u"HELO failed (" + Utf8ToWide(FirstReplyLine()) + u")";
        return;
    }
    Greeted = true;
    // Capability names may come in any letter case. The "250-" and "250 " variants are both needed
    // because the keyword may stand on a middle line or on the last one.
    const std::string upper = UpStrA(Reply);
    StartTlsOffered = !ssl && (upper.find("250-STARTTLS\r\n") != std::string::npos ||
                               upper.find("250 STARTTLS\r\n") != std::string::npos);
    const bool authOffered = upper.find("250-AUTH") != std::string::npos || upper.find("250 AUTH") != std::string::npos;
    // Credentials never travel in clear: a server that offers STARTTLS is
    // asked for it whenever an account is given.
    if (StartTlsOffered && (startTls || credentials || (!account.empty() && !authOffered))) {
        // The hello is repeated after the handshake because capabilities announced before TLS no
        // longer apply. The AUTH search below thus reads the list received over the secured
        // connection.
        const bool started = Command("STARTTLS", "220") && Stream.StartTls(server, waits.ReplyMs);
        if (!started || !hello()) {
            Error = Stream.Secure() ? u"2nd HELO failed (" + Utf8ToWide(FirstReplyLine()) + u")" : u"TLS failed";
            return;
        }
    }
    TlsPassed = true;
    ReadyForEnvelope = true;
    // Works on a copy with '-' and '=' as spaces, so "250-AUTH LOGIN", "250 AUTH LOGIN" and
    // "250-AUTH=LOGIN" all match one search.
    std::string reply = Reply;
    for (char& c : reply)
        if (c == '-' || c == '=')
            c = ' ';
    const std::string upperReply = UpStrA(reply);
    const size_t auth = upperReply.find("250 AUTH");
    if (auth == std::string::npos)
        return;
    const size_t end = upperReply.find("\r\n", auth);
    // The space added at the end lets " LOGIN " match when it is the last word, without also
    // matching a longer word that merely contains it.
    const std::string line = upperReply.substr(auth, end == std::string::npos ? std::string::npos : end - auth) + " ";
    // Without credentials or a LOGIN offer the session stays ready, and the message goes out
    // unauthenticated.
    if (line.find(" LOGIN ") == std::string::npos || !credentials)
        return;
    // Taken back until the server accepts the login, so that every return in between leaves the
    // session unusable for a message.
    ReadyForEnvelope = false;
    // AUTH LOGIN sends account and password merely Base64-encoded, which anyone on the path could
    // decode, so it is refused without TLS.
    if (!Stream.Secure()) {
        Error = u"Authentication failed (no secure connection)";
        return;
    }
    // The server prompts twice with 334, first for the account and then for the password, and 235
    // confirms the login. The order is fixed by the protocol.
    if (!Command("AUTH LOGIN", "334") || !Command(Base64EncodeStr(WideToUtf8(account)), "334") ||
        !Command(Base64EncodeStr(WideToUtf8(password)), "235")) {
        Error = u"Authentication failed (" + Utf8ToWide(FirstReplyLine()) + u")";
        return;
    }
    ReadyForEnvelope = true;
}

// Sends the envelope, then the head and the text part, and leaves the message open for
// SendAttachment and EndMessage. It needs a constructor that ran through to ReadyForEnvelope.
bool TSmtp::BeginMessage(const std::u16string& sender, const std::u16string& recipients, const std::u16string& body,
                         const std::u16string& subject)
{
    if (!ReadyForEnvelope)
        return false;
    if (!Command("MAIL FROM:" + MailAddressForHeader(sender, false), "250"))
        return false;
    std::u16string list = recipients;
    const int32_t count = CountMailAddresses(list);
    int32_t accepted = 0;
    for (int32_t i = 1; i <= count; ++i)
        if (Command("RCPT TO:" + MailAddressForHeader(ItemW(list, i, u','), false), "250"))
            ++accepted;
    // One accepted recipient is enough: with three addresses and one refused, the message still
    // goes to the other two.
    if (accepted == 0 || !Command("DATA", "354"))
        return false;
    // From here on the server reads everything as message text until the lone dot. SendAttachment,
    // EndMessage and the destructor rely on this flag to know it.
    DataStarted = true;

    const std::string subjectText = NeedsWideForm(subject)
                                        ? EncodedWord(subject)
                                        : "=?ISO-8859-1?Q?" + EscapeBytes(Latin1(subject), HeaderEscapeSet, '=') + "?=";
    std::string charset, encoding, bodyText;
    if (NeedsWideForm(body)) {
        charset = "utf-8";
        encoding = "base64";
        // In lines, as the attachments: a line of a mail stays below 1000 characters.
        const std::string bytes = WideToUtf8(body);
        // 255 is divisible by 3, so full pieces encode to 340 characters without padding and the
        // lines decode as one stream. 600 bytes give lines of 340, 340 and 120 characters. A UTF-8
        // character may be split between two lines, which is harmless once they are joined.
        for (size_t at = 0; at < bytes.size(); at += 255)
            bodyText += Base64EncodeStr(bytes.substr(at, 255)) + "\r\n";
    } else {
        charset = "iso-8859-1";
        encoding = "8bit";
        // Only this form needs dot stuffing, since standard Base64 contains no dot.
        bodyText = DotStuffed(Latin1(body));
        if (bodyText.size() < 2 || bodyText.compare(bodyText.size() - 2, 2, "\r\n") != 0)
            bodyText += "\r\n"; // the boundary that follows must start a line
    }
    // Date and Message-ID come from a single clock reading, so they agree with each other.
    const auto now = std::chrono::system_clock::now();
    const time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto nanos = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() % 1000000000);
    std::string head;
    head += "To: " + MailAddressForHeader(ItemW(list, 1, u','), true) + "\r\n";
    head += "From: " + MailAddressForHeader(sender, true) + "\r\n";
    head += "Subject: " + subjectText + "\r\n";
    head += "Date: " + SmtpDateText(seconds) + "\r\n";
    head += "Message-ID: " + SmtpMessageId(seconds, nanos) + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += std::string("Content-Type: multipart/mixed; boundary=\"") + MailBoundary + "\"\r\n";
    head += "\r\nThis is a multi-part message in MIME format.\r\n\r\n";
    head += std::string("--") + MailBoundary + "\r\n";
    head += "Content-Type: text/plain; charset=\"" + charset + "\"\r\n";
    head += "Content-Transfer-Encoding: " + encoding + "\r\n\r\n";
    head += bodyText;
    // No reply is read here: inside DATA the server answers only after the terminating dot.
    return Transmit(head);
}

bool TSmtp::SendAttachment(int handle, uint32_t size, IProgressAlert* progress, const std::u16string& sendAs)
{
    // Moves the progress on in its destructor, so every return path, early ones included, uses up
    // the one area added for this file.
    struct TNext {
        IProgressAlert* P;
        ~TNext()
        {
            if (P)
                P->NextProgressArea();
        }
    } next{progress};
    if (!DataStarted || DataEnded || handle < 0)
        return false;
    // The same handle is sent once per recipient on the exchanger route, so each pass has to start
    // at the beginning again.
    if (lseek(handle, 0, SEEK_SET) != 0)
        return false;
    const std::string name = NeedsWideForm(sendAs) ? EncodedWord(sendAs) : WithoutLineBreaks(Latin1(sendAs));
    std::string out = std::string("--") + MailBoundary + "\r\n";
    out += "Content-Type: " + MimeTypeOfFile(sendAs) + "; name=\"" + name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    // With a size of 0 the loop is skipped, so an empty file yields just the part's headers, and
    // the division by size below is never reached.
    uint32_t done = 0;
    char piece[255];
    while (done < size) {
        const size_t want = std::min<uint32_t>(255, size - done);
        size_t got = 0;
        // read may return fewer bytes than asked for. The piece is filled first, because a short
        // one in the middle would put Base64 padding inside the data.
        while (got < want) {
            const ssize_t n = read(handle, piece + got, want - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // The file became shorter than its recorded size, or reading failed. What is already
        // encoded goes out, the incomplete piece is dropped, and false stops the caller from
        // ending the message normally.
        if (got < want) {
            Transmit(out + "\r\n");
            return false;
        }
        out += Base64EncodeBuf(piece, want) + "\r\n";
        done += static_cast<uint32_t>(want);
        // Thousandths of the file: 5,000,000 of 10,000,000 bytes gives 500. The 64-bit product is
        // needed because done * 1000 passes 32 bits from about 4.3 million bytes.
        if (progress)
            progress->SetProgressPosition(static_cast<int32_t>(uint64_t{done} * 1000 / size));
        // Lines go out in batches: the bytes on the wire are the same.
        if (out.size() >= 16384) {
            Transmit(out);
            out.clear();
        }
    }
    Transmit(out);
    return true;
}

// Closes the multipart body, ends DATA and says goodbye; true needs the server's 250 for the
// message and its 221 for QUIT. Each flag is set before its command, so the destructor doesn't
// repeat a step that failed here.
bool TSmtp::EndMessage()
{
    bool ok = true;
    if (DataStarted && !DataEnded) {
        DataEnded = true;
        // Command adds a CRLF, so the server receives the dot alone on its line, the end mark of
        // DATA.
        ok = Transmit(std::string("--") + MailBoundary + "--\r\n") && Command("\r\n.", "250");
    }
    if (ok && Greeted && !QuitSent) {
        QuitSent = true;
        ok = Command("QUIT", "221");
    }
    return ok;
}

// Winds up a session left early, for example after a failed attachment. After a successful
// EndMessage both flags are set and only the stream is closed.
TSmtp::~TSmtp()
{
    if (Stream.Connected()) {
        // An open DATA must be ended first, or RSET and QUIT would be read as message text.
        if (DataStarted && !DataEnded) {
            DataEnded = true;
            Command("\r\n.", "250");
        }
        if (Greeted && !QuitSent) {
            QuitSent = true;
            Command("RSET", "250");
            Command("QUIT", "221");
        }
    }
    Stream.Close();
}

// ---------------------------------------------------------------------------

namespace {

// Delivers one message over one connection. The next() calls after lookup, connection and message
// start, plus the one in each SendAttachment, must keep the order in which the progress areas were
// added.
bool SmtpConnection(const std::u16string& sender, const std::u16string& recipients, const std::u16string& subject,
                    IProgressAlert* progress, bool startTls, bool ssl, uint16_t port, const std::u16string& password,
                    const std::u16string& account, std::string server, const TDAUnicodeString& sendAsNames,
                    TDeliveryFiles& files, const std::u16string& body, bool exchanger)
{
    auto next = [&] {
        if (progress)
            progress->NextProgressArea();
    };
    // On this route recipients holds a single address, and the server is looked up from it.
    if (exchanger) {
        server = FindMailExchanger(WideToAnsiTrunc(recipients));
        next();
    }
    TSmtp smtp(server, port, ssl, startTls, account, password);
    next();
    const std::u16string from = sender.empty() ? recipients : sender;
    const bool begun = smtp.BeginMessage(from, recipients, body, subject);
    next();
    if (!begun)
        return false;
    for (size_t i = 0; i < files.Handles.size(); ++i) {
        if (files.Handles[i] < 0)
            continue;
        // A file without a matching send-as name is still sent, with an empty name and thus as
        // application/octet-stream.
        const std::u16string name = i < sendAsNames.size() ? sendAsNames[i] : std::u16string();
        if (!smtp.SendAttachment(files.Handles[i], files.Sizes[i], progress, name))
            return false;
    }
    return smtp.EndMessage();
}

} // namespace

// An empty server selects direct delivery to each recipient's exchanger. There the result is true
// as soon as one recipient's delivery succeeds; with a given server, one connection carries all
// recipients.
bool SendViaSmtp(const std::u16string& sender, const std::u16string& recipients, const std::u16string& subject,
                 const IZXSettings& settings, IProgressAlert* progress, bool startTls, bool ssl, uint16_t port,
                 const std::u16string& password, const std::u16string& account, const std::string& server,
                 const TDAUnicodeString& sendAsNames, const TDAUnicodeString& paths, const std::u16string& body)
{
    const bool exchanger = server.empty();
    TDeliveryFiles files;
    bool result = false;
    if (OpenDeliveryFiles(progress, settings, paths, exchanger, true, files)) {
        if (!exchanger) {
            result = SmtpConnection(sender, recipients, subject, progress, startTls, ssl, port, password, account,
                                    server, sendAsNames, files, body, false);
        } else {
            std::u16string list = recipients;
            const int32_t count = CountMailAddresses(list);
            if (progress) {
                // Starts at 2 because OpenDeliveryFiles has already added the areas for the first
                // recipient.
                for (int32_t n = 2; n <= count; ++n) {
                    progress->AddProgressArea(settings.ReadSettingText("MxLookMsg"), 500);
                    progress->AddProgressArea(settings.ReadSettingText("ConnMsg"), 5000);
                    progress->AddProgressArea(settings.ReadSettingText("SendMailMsg"), 100);
                    for (size_t i = 0; i < files.Handles.size(); ++i)
                        if (files.Handles[i] >= 0)
                            progress->AddProgressArea(settings.ReadSettingText("SendAttMsg"), files.Sizes[i] / 16);
                    progress->AddProgressArea(settings.ReadSettingText("SendFinalMsg"), 1000);
                }
            }
            for (int32_t n = 1; n <= count; ++n) {
                if (SmtpConnection(sender, ItemW(list, n, u','), subject, progress, startTls, ssl, port, password,
                                   account, "", sendAsNames, files, body, true))
                    result = true;
                if (progress)
                    progress->SelectProgressArea(5 * n + 1);
            }
        }
    }
    if (progress)
        progress->CloseAlert();
    CloseDeliveryFiles(files);
    return result;
}

// ---------------------------------------------------------------------------
// The mail program stand-ins

int RunMailCommand(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    // The pointers borrow from argv, which outlives the call, and the null pointer marks the end
    // of the list for posix_spawnp.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait before the child has ended; the wait is then repeated so
    // that the child is still reaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns a reference to the one shared hook, so assigning to it redirects both desktop routes.
// Both treat an empty hook as a failure.
TMailCommandHook& MailCommandHook()
{
    static TMailCommandHook hook = RunMailCommand;
    return hook;
}

// Returns 1 when the mail program exited with 0, which says nothing about whether the mail was
// sent, and 0 otherwise.
int32_t SendViaMapi(const std::u16string& recipients, const std::u16string& subject, const std::u16string& body,
                    bool /*silent*/, const TDAUnicodeString& /*sendAsNames*/, const TDAUnicodeString& paths)
{
    std::u16string list = recipients;
    const int32_t count = CountMailAddresses(list);
    std::vector<std::string> argv{"xdg-email", "--utf8", "--subject", WideToUtf8(subject), "--body", WideToUtf8(body)};
    for (const std::u16string& path : paths) {
        argv.push_back("--attach");
        argv.push_back(WideToUtf8(path));
    }
    for (int32_t i = 1; i <= count; ++i) {
        std::u16string item = ItemW(list, i, u',');
        const size_t open = item.find(u'<'), close = item.find(u'>');
        if (open != std::u16string::npos)
            item = item.substr(open + 1,
                               close == std::u16string::npos || close < open ? std::u16string::npos : close - open - 1);
        argv.push_back(WithoutLineBreaks(WideToUtf8(item)));
    }
    const TMailCommandHook hook = MailCommandHook();
    return hook && hook(argv) == 0 ? 1 : 0;
}

// CountMailAddresses is called only to normalise the separators; its count isn't needed. The
// commas between the addresses are escaped too, as "%2C".
std::string MailtoLink(const std::u16string& recipients, const std::u16string& subject, const std::u16string& body)
{
    std::u16string list = recipients;
    CountMailAddresses(list);
    std::string link = "mailto:" + EscapeBytes(WideToUtf8(list), MailtoEscapeSet, '%') +
                       "?subject=" + EscapeBytes(WideToUtf8(subject), MailtoEscapeSet, '%') +
                       "&body=" + EscapeBytes(WideToUtf8(body), MailtoEscapeSet, '%');
    constexpr size_t limit = 32766;
    if (link.size() > limit) {
        // The cut must not split an escape such as "%C3". A '%' as the last or last but one
        // character kept would lose hex digits, so the cut moves back to just before it.
        if (link[limit - 1] == '%')
            link.resize(limit - 1);
        else if (link[limit - 2] == '%')
            link.resize(limit - 2);
        else
            link.resize(limit);
    }
    return link;
}

bool OpenMailtoLink(const std::u16string& recipients, const std::u16string& subject, const std::u16string& body)
{
    const TMailCommandHook hook = MailCommandHook();
    return hook && hook({"xdg-open", MailtoLink(recipients, subject, body)}) == 0;
}
