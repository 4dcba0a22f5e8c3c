/*
 * Runs the HTTP client of the report delivery against fake servers on this machine and checks what
 * arrives there as well as what the client returns. Covered are the splitting of the server text,
 * the multipart upload, authentication, redirects, proxies and TLS, then the reply parser and the
 * XML search without a network. In the network tests a fake server starts first, the waits are
 * shortened, and the client is built with the fake's port. The helpers take requests apart on
 * their own, so that a mistake in the client can't hide behind its own code.
 */
#include "crashreport/delivery/zorHttp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>

#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/delivery/zorMail.h"
#include "crashreport/diagnostics/support/zorCrypt.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/ZorFakeServer.h"
#include "tests/crashreport/ZorSettingsSupport.h"
#include "tests/support/EnvOverride.h"

namespace {

// Head is the header text without the blank line after it; Content holds the raw bytes up to the
// line break before the next boundary.
struct TFormPart {
    std::string Head, Content;
};

// The parts of a multipart body; false when it doesn't end with the
// closing boundary exactly.
bool ParseMultipart(const std::string& body, std::vector<TFormPart>& parts)
{
    // The line break before a boundary belongs to the delimiter, not to the content, so even the
    // first boundary must have one in front.
    const std::string delimiter = std::string("\r\n--") + MailBoundary;
    size_t at = body.find(delimiter);
    if (at != 0)
        return false;
    for (;;) {
        at += delimiter.size();
        // Two dashes and a line break close the body. Bytes after them make the result false,
        // which catches a body longer than the form.
        if (body.compare(at, 4, "--\r\n") == 0)
            return at + 4 == body.size();
        // A missing blank line gives npos, and the search from there gives npos too, so one test
        // below covers both.
        const size_t headEnd = body.find("\r\n\r\n", at);
        const size_t next = body.find(delimiter, headEnd);
        if (headEnd == std::string::npos || next == std::string::npos)
            return false;
        // The 2 skips the line break after the boundary, the 4 the blank line that ends the
        // headers. An empty file gives an empty Content.
        parts.push_back({body.substr(at + 2, headEnd - at - 2), body.substr(headEnd + 4, next - headEnd - 4)});
        // Stays on the delimiter found, so the next round can tell whether it is the closing one.
        at = next;
    }
}

// Gives lower-case hex, 32 characters, because Digest authentication hashes the hex text of the
// inner digests, not their bytes.
std::string Md5(const std::string& text)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        // Two digits and the ending zero.
        char b[3];
        snprintf(b, sizeof(b), "%02x", d[i]);
        hex += b;
    }
    return hex;
}

// Reads one parameter of an authentication header, with or without quotes; a missing name gives an
// empty text. From nc=00000001, cnonce="ab" the name "nc" gives 00000001 and "cnonce" gives ab.
std::string Param(const std::string& header, const std::string& name)
{
    const size_t at = header.find(name + "=");
    if (at == std::string::npos)
        return "";
    size_t start = at + name.size() + 1;
    if (header[start] == '"')
        return header.substr(start + 1, header.find('"', start + 1) - start - 1);
    // Without a comma the count is still larger than what is left, so substr takes the rest of the
    // header.
    return header.substr(start, header.find(',', start) - start);
}

// Takes the place of the function that opens redirect targets, so that tests record the addresses
// and open nothing. The stored function points at this object, so the destructor must put the old
// one back before the list goes away.
class TOpenerRecorder {
public:
    TOpenerRecorder() : Saved(HttpUrlOpener())
    {
        HttpUrlOpener() = [this](const std::string& url) { Opened.push_back(url); };
    }
    ~TOpenerRecorder() { HttpUrlOpener() = Saved; }
    std::vector<std::string> Opened;

private:
    THttpOpener Saved;
};

} // namespace

TEST(ZorHttpTest, ServerTextGivesHostPathAndPort)
{
    // The Ssl flag, not the scheme in the text, decides on encryption and the default port: the
    // https address with Ssl false gets port 80. A port in the text or in the argument replaces
    // the default.
    struct TCase {
        std::string Server;
        bool Ssl;
        uint16_t Port;
        std::string Host, Path;
        uint16_t WantPort;
    } cases[] = {
        {"https://example.org/bugs/upload", false, 0, "example.org", "/bugs/upload", 80},
        {"bugs.test", true, 0, "bugs.test", "", 443},
        {"http://bugs.test:8080/x/", false, 0, "bugs.test", "/x/", 8080},
        {"bugs.test/a", false, 81, "bugs.test", "/a", 81},
    };
    for (const TCase& c : cases) {
        TWinHttp http(c.Server, nullptr, nullptr, u"", u"", u"", u"", true, c.Port, c.Ssl);
        EXPECT_EQ(http.Host, c.Host) << c.Server;
        EXPECT_EQ(http.Path, c.Path) << c.Server;
        EXPECT_EQ(http.Port, c.WantPort) << c.Server;
        EXPECT_EQ(http.Ssl, c.Ssl) << c.Server;
    }
}

TEST(ZorHttpTest, UploadSendsTheFormWithExactLength)
{
    TSettingsModule module(GameSettingsResource());
    auto settings = module.Settings();
    TTempFolder folder;
    std::string file;
    // Since 7 is odd, i * 7 runs through all 256 byte values, including zero and line breaks. Any
    // treatment of the file as text would change it.
    for (int i = 0; i < 5000; ++i)
        file.push_back(static_cast<char>(i * 7));
    folder.WriteFile("report.txt", file);
    folder.WriteFile("empty.txt", "");
    TFakeHttpServer server([](const TFakeHttpRequest&) { return HttpReply(200, "thanks"); });
    TShortWaits waits(3000);
    // The form works on a copy of the settings' fields. The first value fits iso-8859-1 and goes
    // out as it is; the Cyrillic one doesn't and needs utf-8 in base64.
    auto fields = settings->AddFields()->CopyFields();
    fields->PutField(u"MailFrom", u"J\u00fcrgen <j@x.test>");
    fields->PutField(u"Note", u"\u041e\u0448\u0438\u0431\u043a\u0430");
    {
        TWinHttp http("http://127.0.0.1/upload.php", nullptr, settings.get(), u"", u"", u"", u"", false, server.Port(),
                      false);
        // The three lists belong together by position: field name, file name sent, path on disk.
        // "gone.txt" is never written.
        EXPECT_TRUE(http.Upload(u"Ann <a@x.test>", fields.get(), {u"BugReport", u"Empty", u"Missing"},
                                {u"bugreport.txt", u"empty.txt", u"gone.txt"},
                                {Utf8ToWide(folder.Path() + "report.txt"), Utf8ToWide(folder.Path() + "empty.txt"),
                                 Utf8ToWide(folder.Path() + "gone.txt")}));
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u); // nothing sent past the announced length
    const TFakeHttpRequest& r = requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, "/upload.php");
    EXPECT_EQ(r.Header("Content-Type"), std::string("multipart/form-data; boundary=") + MailBoundary);
    EXPECT_EQ(r.Header("From"), "Ann <a@x.test>");
    std::vector<TFormPart> parts;
    ASSERT_TRUE(ParseMultipart(r.Body, parts));
    // Two fields and two files: the empty file keeps its part, the missing one gets none, and the
    // upload still succeeds.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].Head, "Content-Disposition: form-data; name=\"MailFrom\"\r\nContent-Type: text/plain; "
                             "charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8bit");
    // One byte for the u with dots, as the announced charset demands; utf-8 would need two.
    EXPECT_EQ(parts[0].Content, "J\xfcrgen <j@x.test>");
    EXPECT_NE(parts[1].Head.find("charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64"), std::string::npos);
    EXPECT_EQ(Base64DecodeStr(parts[1].Content), WideToUtf8(u"\u041e\u0448\u0438\u0431\u043a\u0430"));
    EXPECT_EQ(parts[2].Head, "Content-Disposition: form-data; name=\"BugReport\"; filename=\"bugreport.txt\"\r\n"
                             "Content-Type: application/octet-stream");
    EXPECT_EQ(parts[2].Content, file);
    EXPECT_EQ(parts[3].Content, "");
}

TEST(ZorHttpTest, AuthenticationIsRetriedOnce)
{
    struct TCase {
        const char* Name;
        std::string Challenge;
        std::string Password; // the server's
        bool WantOk;
    } cases[] = {
        {"basic", "Basic realm=\"bugs\"", "pw", true},
        {"basic refused", "Basic realm=\"bugs\"", "other", false},
        {"digest", "Digest realm=\"bugs\", qop=\"auth\", nonce=\"abc123\", opaque=\"xyz\"", "pw", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHttpServer server([&c](const TFakeHttpRequest& r) {
            const std::string auth = r.Header("Authorization");
            bool ok = false;
            // Basic sends "user:password" in base64, so the server can compare the whole header.
            if (auth == "Basic " + Base64EncodeStr("user:" + c.Password)) {
                ok = true;
            } else if (auth.rfind("Digest ", 0) == 0) {
                // Computes the Digest answer from the server's side: one hash over user, realm and
                // password, one over method and path, then both joined with the nonce, the
                // counter, the client's nonce and "auth". The opaque value must come back
                // unchanged.
                const std::string ha1 = Md5("user:bugs:" + c.Password), ha2 = Md5("GET:" + Param(auth, "uri"));
                ok = Param(auth, "response") ==
                         Md5(ha1 + ":abc123:" + Param(auth, "nc") + ":" + Param(auth, "cnonce") + ":auth:" + ha2) &&
                     Param(auth, "opaque") == "xyz";
            }
            return ok ? HttpReply(200, "in") : HttpReply(401, "no", "WWW-Authenticate: " + c.Challenge + "\r\n");
        });
        TShortWaits waits(3000);
        // The password stands before the user name in the argument list.
        TWinHttp http("127.0.0.1/x", nullptr, nullptr, u"", u"", u"pw", u"user", true, server.Port(), false);
        std::string reply;
        EXPECT_EQ(http.Get("/x/api", reply), c.WantOk);
        // The first request gets the 401, the second carries the credentials. With the wrong
        // password the second 401 ends it, so the count is the same.
        EXPECT_EQ(server.Requests().size(), 2u);
        if (c.WantOk) {
            EXPECT_EQ(reply, "in");
        }
    }
    // Without an account a 401 is final.
    TFakeHttpServer server([](const TFakeHttpRequest&) { return HttpReply(401, "", "WWW-Authenticate: Basic\r\n"); });
    TShortWaits waits(3000);
    TWinHttp http("127.0.0.1", nullptr, nullptr, u"", u"", u"", u"", true, server.Port(), false);
    std::string reply;
    EXPECT_FALSE(http.Get("/", reply));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ZorHttpTest, RedirectsCountAndOnlyWebTargetsOpen)
{
    // A redirect counts as success and its target is remembered in every row. The opener gets it
    // just for a web address and when Suppress is false; the file and script targets must not
    // reach it.
    struct TCase {
        std::string Location;
        bool Suppress;
        size_t WantOpened;
    } cases[] = {{"https://bugs.test/case/12", false, 1},
                 {"file:///etc/passwd", false, 0},
                 {"http://bugs.test/", true, 0},
                 {"JavaScript:alert(1)", false, 0}};
    for (const TCase& c : cases) {
        // Must exist before the request, or the redirect would go to the real opener.
        TOpenerRecorder opener;
        TFakeHttpServer server(
            [&c](const TFakeHttpRequest&) { return HttpReply(302, "moved", "Location: " + c.Location + "\r\n"); });
        TShortWaits waits(3000);
        TWinHttp http("127.0.0.1", nullptr, nullptr, u"", u"", u"", u"", c.Suppress, server.Port(), false);
        std::string reply;
        EXPECT_TRUE(http.Get("/", reply)) << c.Location;
        EXPECT_EQ(LastHttpRedirect(), c.Location);
        EXPECT_EQ(opener.Opened.size(), c.WantOpened) << c.Location;
    }
}

// The proxy of the environment gets every request for a host elsewhere: the
// host's name is never looked up here, so the proxy on this machine is the
// only server spoken to.
TEST(ZorHttpTest, ProxiesFromTheEnvironmentCarryTheRequests)
{
    // 407 refuses the tunnel for the secure request; plain requests are answered by the proxy
    // itself.
    TFakeHttpServer proxy([](const TFakeHttpRequest& r) {
        return r.Method == "CONNECT" ? HttpReply(407, "no tunnel") : HttpReply(200, "via proxy");
    });
    TShortWaits waits(3000);
    TEnvOverride environment;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/";
    environment.Set("http_proxy", proxyUrl);
    environment.Set("https_proxy", proxyUrl);
    // Both spellings are cleared, since a value set on the machine could exempt the host from the
    // proxy.
    environment.Unset("no_proxy");
    environment.Unset("NO_PROXY");
    std::string reply;
    {
        TWinHttp http("bugs.proxied.test/x", nullptr, nullptr, u"", u"", u"", u"", true, 8080, false);
        // (Else the name would be looked up.)
        ASSERT_EQ(http.ProxyServer(), "127.0.0.1:" + std::to_string(proxy.Port()));
        EXPECT_TRUE(http.Get("/x/api", reply));
        EXPECT_EQ(reply, "via proxy");
    }
    {
        // A secure request asks for a tunnel; a refused tunnel is no connection.
        TWinHttp http("bugs.proxied.test", nullptr, nullptr, u"", u"", u"", u"", true, 0, true);
        ASSERT_EQ(http.ProxyServer(), "127.0.0.1:" + std::to_string(proxy.Port()));
        EXPECT_FALSE(http.Get("/", reply));
    }
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "GET");
    // A plain request names the full address, as the proxy has to know the host. The path alone
    // would do for a direct server.
    EXPECT_EQ(requests[0].Path, "http://bugs.proxied.test:8080/x/api");
    EXPECT_EQ(requests[0].Header("Host"), "bugs.proxied.test:8080");
    EXPECT_EQ(requests[1].Method, "CONNECT");
    // With port 0 and Ssl the client fills in 443, and the tunnel request names host and port
    // without a path.
    EXPECT_EQ(requests[1].Path, "bugs.proxied.test:443");

    // This machine's own servers are reached without the proxy.
    TFakeHttpServer direct([](const TFakeHttpRequest&) { return HttpReply(200, "direct"); });
    TWinHttp http("127.0.0.1", nullptr, nullptr, u"", u"", u"", u"", true, direct.Port(), false);
    EXPECT_EQ(http.ProxyServer(), "");
    EXPECT_TRUE(http.Get("/", reply));
    EXPECT_EQ(reply, "direct");
    // Still the two earlier requests, so the direct one didn't pass through the proxy.
    EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST(ZorHttpTest, TlsChecksTheCertificate)
{
    if (TestCertificate().CertFile.empty())
        GTEST_SKIP() << "the openssl command is missing";
    TFakeHttpServer server([](const TFakeHttpRequest&) { return HttpReply(200, "secure"); }, true);
    TShortWaits waits(3000);
    std::string reply;
    {
        // The same server and arguments as below, but the test certificate isn't trusted yet, so
        // the request must fail.
        TWinHttp http("127.0.0.1", nullptr, nullptr, u"", u"", u"", u"", true, server.Port(), true);
        EXPECT_FALSE(http.Get("/", reply));
    }
    // Has to stand before the second client's request, which succeeds through this trust alone.
    TTrustTestCertificate trust;
    TWinHttp http("127.0.0.1", nullptr, nullptr, u"", u"", u"", u"", true, server.Port(), true);
    EXPECT_TRUE(http.Get("/", reply));
    EXPECT_EQ(reply, "secure");
    // The kept connection serves the next request.
    EXPECT_TRUE(http.Get("/again", reply));
}

TEST(ZorHttpTest, ReplyParsing)
{
    // Want is 1 for a complete reply, 0 when more bytes are needed and -1 when the reply can't be
    // used. The same short body gives 0 while the connection is open and -1 once it is closed.
    // Without a length the close itself marks the end of the body.
    struct TCase {
        const char* Name;
        std::string Raw;
        bool Closed;
        int32_t Want;
        std::string Body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcEXTRA", false, 1, "abc"},
        {"short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", false, 0, ""},
        {"short and closed", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, -1, ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x\r\nde\r\n0\r\n\r\n", false, 1,
         "abcde"},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, 1, "all of it"},
        {"not http", "SMTP 220\r\n\r\n", false, -1, ""},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false, -1, ""},
    };
    for (const TCase& c : cases) {
        THttpResponse response;
        size_t consumed = 0;
        EXPECT_EQ(ParseHttpResponse(c.Raw, c.Closed, response, consumed), c.Want) << c.Name;
        // Body is compared for complete replies alone; for the others the table leaves it empty.
        if (c.Want == 1) {
            EXPECT_EQ(response.Body, c.Body) << c.Name;
        }
    }
}

TEST(ZorHttpTest, XmlElementTextFindsWhatTheTrackersRead)
{
    // Entities are decoded in one pass: "&amp;lt;" becomes "&lt;" and not "<". Their names count
    // in either case.
    EXPECT_EQ(DecodeXmlEntities("a &amp;lt; b &LT; c &quot;&apos;&gt;"), "a &lt; b < c \"'>");
    EXPECT_EQ(XmlEscaped(u"<a & \"b\">'"), "&lt;a &amp; &quot;b&quot;&gt;&apos;");
    EXPECT_EQ(EncodedFormName(u"screenshot.png"), "screenshot.png");
    // The letter is the bytes D0 B1 in utf-8, which is "0LE=" in base64. Plain ASCII names stay as
    // they are.
    EXPECT_EQ(EncodedFormName(u"\u0431"), "=?UTF-8?B?0LE=?=");

    const std::string fog = "<response><token><![CDATA[abc]]></token><projects>"
                            "<project><sProject>Alpha</sProject><ixProject>1</ixProject></project>"
                            "<project><sProject><![CDATA[Beta]]></sProject></project></projects></response>";
    const std::string rpc = "<methodResponse><params><param><value><struct>"
                            "<member><name>version</name><value><string>4.4</string></value></member>"
                            "<member><name>id</name><value><int>77</int></value></member>"
                            "</struct></value></param></params></methodResponse>";
    const std::string products =
        "<struct><member><name>products</name><value><array><data>"
        "<value><struct><member><name>name</name><value><string>Game</string></value></member>"
        "<member><name>id</name><value><int>3</int></value></member></struct></value>"
        "<value><struct><member><name>name</name><value><string>Tools</string></value></member>"
        "</struct></value></data></array></value></member></struct>";
    const std::string soap = "<SOAP-ENV:Body><ns1:r><return xsi:type=\"xsd:string\"> 1.2.3 </return></ns1:r>"
                             "<return>plain</return></SOAP-ENV:Body>";
    // Path items are split by "|" and may skip levels: "<params>|<value>" passes over "<param>".
    // Without Match the child's text comes back; with it, the inner text of the element whose
    // child matches, where "beta" finds "Beta". Member looks the child up as a named member and
    // gives its value, here "Game".
    struct TCase {
        const char* Name;
        std::string Xml, Path, Match, Child;
        int32_t Depth;
        bool Member, WantFound;
        std::string WantText;
    } cases[] = {
        {"cdata", fog, "<response>|<token>", "", "", 0, false, true, "abc"},
        {"child", fog, "<project>", "", "sProject", 0, false, true, "Alpha"},
        {"match", fog, "<project>", "beta", "sProject", 0, false, true, "<sProject><![CDATA[Beta]]></sProject>"},
        {"missing", fog, "<response>|<error", "", "", 0, false, false, ""},
        {"value", rpc, "<methodResponse>|<params>|<value>", "", "", 0, false, true, ""},
        {"member by name", rpc, "<member>", "id", "name", 0, false, true,
         "<name>id</name><value><int>77</int></value>"},
        {"member match", products, "<member>|<member>", "", "name", 0, true, true, "Game"},
        {"attributes need an open item", soap, "<return>", "", "", 0, false, true, "plain"},
        {"open item", soap, "<return", "", "", 0, false, true, "1.2.3"},
        {"depth", rpc, "<params>|<member>", "version", "name", 1, false, true, ""},
    };
    for (const TCase& c : cases) {
        std::string text;
        EXPECT_EQ(XmlElementText(c.Xml, c.Path, &text, nullptr, c.Match, c.Child, c.Depth, c.Member), c.WantFound)
            << c.Name;
        // These two rows give long texts, so a tag that must be inside is checked and WantText
        // isn't used.
        if (std::string(c.Name) == "value" || std::string(c.Name) == "depth") {
            EXPECT_NE(text.find("<struct>"), std::string::npos) << c.Name;
        } else {
            EXPECT_EQ(text, c.WantText) << c.Name;
        }
    }
    TDAUnicodeString list;
    // The list collects the child of every matching element, where the single text takes the
    // first. CDATA is unwrapped here too, so "Beta" arrives bare.
    EXPECT_TRUE(XmlElementText(fog, "<project>", nullptr, &list, "", "sProject"));
    EXPECT_EQ(list, (TDAUnicodeString{u"Alpha", u"Beta"}));
    list.clear();
    // The outer member is "products", the inner ones belong to its entries. The id member adds
    // nothing, as just values named "name" are taken.
    EXPECT_TRUE(XmlElementText(products, "<member>|<member>", nullptr, &list, "", "name", 0, true));
    EXPECT_EQ(list, (TDAUnicodeString{u"Game", u"Tools"}));
    // Damaged texts end the search, never the program.
    for (const char* bad : {"<a><b></a></b>", "<", "<a", "</x>", "<![CDATA[", "<a/><a></a>"}) {
        std::string text;
        XmlElementText(bad, "<a>|<b>", &text, nullptr);
    }
}
