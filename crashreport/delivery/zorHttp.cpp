// zorHttp: the HTTP client, the multipart form upload and the XML reading.
// Normal context.
#include "crashreport/delivery/zorHttp.h"

#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "crashreport/assistants/zorNVPrgrAlert.h"
#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/delivery/zorMail.h"
#include "crashreport/diagnostics/support/zorCrypt.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

// Guards RedirectTarget, which is shared by all connections: ReadResponse writes it and
// LastHttpRedirect copies it.
std::mutex RedirectLock;
std::string RedirectTarget;

// Three sends cover the longest useful course: a kept connection turns out closed, the new one is
// answered with 401, and the third send carries the authorization.
constexpr int MaxSendAttempts = 3;

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 characters stay as they
// are.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

std::string Trimmed(std::string text)
{
    TrimA(text);
    return text;
}

// Lower-case hex is required: the Digest calculation hashes these digits again as text, so upper
// case would give another result than the server's.
std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// The parameters of a "Digest" challenge.
std::map<std::string, std::string> DigestChallenge(const std::string& value)
{
    std::map<std::string, std::string> params;
    // Starts at the first space, behind the scheme's name. A challenge without a space has no
    // parameters.
    size_t at = value.find(' ');
    while (at != std::string::npos && at < value.size()) {
        while (at < value.size() && (value[at] == ' ' || value[at] == ','))
            ++at;
        const size_t equals = value.find('=', at);
        if (equals == std::string::npos)
            break;
        const std::string key = Lower(Trimmed(value.substr(at, equals - at)));
        std::string content;
        at = equals + 1;
        // A quoted value may contain commas: realm="a,b", qop=auth gives the realm a,b and the qop
        // auth. If the closing quote is missing, the rest of the text is the value.
        if (at < value.size() && value[at] == '"') {
            const size_t close = value.find('"', at + 1);
            content = value.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? value.size() : close + 1;
        } else {
            const size_t comma = value.find(',', at);
            content = Trimmed(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            // Without a further comma this becomes npos, which ends the outer loop.
            at = comma;
        }
        params[key] = content;
    }
    return params;
}

// Parsed URL of a proxy variable: host and port.
bool ProxyFromEnvironment(bool ssl, const std::string& host, std::string& proxyHost, uint16_t& proxyPort)
{
    if (host == "127.0.0.1" || Lower(host) == "localhost")
        return false; // a proxy can't reach this machine's own servers
    // The lower-case variable wins; the upper-case one is read when the first is unset or empty.
    const char* names[] = {ssl ? "https_proxy" : "http_proxy", ssl ? "HTTPS_PROXY" : "HTTP_PROXY"};
    std::string value;
    for (const char* name : names)
        if (const char* v = getenv(name); v && *v) {
            value = v;
            break;
        }
    if (value.empty())
        return false;
    // A no_proxy that is set but empty still hides NO_PROXY.
    const char* noProxy = getenv("no_proxy") ? getenv("no_proxy") : getenv("NO_PROXY");
    if (noProxy) {
        const std::string list = noProxy;
        size_t start = 0;
        while (start <= list.size()) {
            const size_t end = std::min(list.find(',', start), list.size());
            std::string item = Lower(Trimmed(list.substr(start, end - start)));
            // With the leading dot removed, ".example.com" and "example.com" mean the same hosts.
            if (!item.empty() && item[0] == '.')
                item.erase(0, 1);
            const std::string h = Lower(host);
            if (item == "*" ||
                (!item.empty() &&
                 (h == item || (h.size() > item.size() && h.compare(h.size() - item.size(), item.size(), item) == 0 &&
                                h[h.size() - item.size() - 1] == '.'))))
                return false;
            start = end + 1;
        }
    }
    const size_t scheme = value.find("://");
    if (scheme != std::string::npos)
        value.erase(0, scheme + 3);
    value = value.substr(0, value.find('/'));
    const size_t at = value.rfind('@');
    if (at != std::string::npos)
        value.erase(0, at + 1);
    const size_t colon = value.rfind(':');
    proxyPort = 80;
    if (colon != std::string::npos) {
        // Text that isn't a number gives port 0, and the final test then reports no proxy.
        proxyPort = static_cast<uint16_t>(atoi(value.c_str() + colon + 1));
        value.erase(colon);
    }
    proxyHost = value;
    return !proxyHost.empty() && proxyPort != 0;
}

// ---------------------------------------------------------------------------
// A small XML tree: elements with their raw content. Text, comments,
// processing instructions and CDATA are content only.

struct TXmlNode {
    std::string Name; // lower case
    bool HasAttributes = false;
    // Offsets into the parsed text, the end not included. They mean something only together with
    // the very string given to ParseXml.
    size_t ContentStart = 0, ContentEnd = 0;
    // Indexes into the node list, since its elements move when it grows.
    std::vector<int32_t> Children;
};

// Limits the stack of open elements, the document included. An element met at the limit is
// recorded but not opened, so what lies inside it is attached to the same parent.
constexpr size_t XmlMaxDepth = 256;

// A forgiving parser: elements without a closing tag and stray closing tags are accepted, and a
// tag without '>' ends the parsing with the nodes found so far.
std::vector<TXmlNode> ParseXml(const std::string& xml)
{
    std::vector<TXmlNode> nodes(1); // 0: the document
    nodes[0].ContentEnd = xml.size();
    std::vector<int32_t> open{0};
    size_t at = 0;
    while (at < xml.size()) {
        const size_t lt = xml.find('<', at);
        if (lt == std::string::npos)
            break;
        // Must come before the search for '>', because a CDATA section may contain both angle
        // brackets as plain text. An unclosed section swallows the rest.
        if (xml.compare(lt, 9, "<![CDATA[") == 0) {
            const size_t end = xml.find("]]>", lt + 9);
            at = end == std::string::npos ? xml.size() : end + 3;
            continue;
        }
        if (xml.compare(lt, 4, "<!--") == 0) {
            const size_t end = xml.find("-->", lt + 4);
            at = end == std::string::npos ? xml.size() : end + 3;
            continue;
        }
        const size_t gt = xml.find('>', lt + 1);
        if (gt == std::string::npos)
            break;
        if (xml[lt + 1] == '?' || xml[lt + 1] == '!') {
            at = gt + 1;
            continue;
        }
        if (xml[lt + 1] == '/') {
            const std::string name = Lower(Trimmed(xml.substr(lt + 2, gt - lt - 2)));
            // Close the innermost open element of that name and any left open inside it.
            for (size_t k = open.size(); k-- > 1;) {
                // In "<a><b></a>" the closing tag ends both elements at its own position. A tag
                // that matches nothing open is ignored, and the document at index 0 is never
                // closed.
                if (nodes[open[k]].Name == name) {
                    for (size_t j = open.size(); j-- > k;)
                        nodes[open[j]].ContentEnd = lt;
                    open.resize(k);
                    break;
                }
            }
            at = gt + 1;
            continue;
        }
        size_t nameEnd = lt + 1;
        while (nameEnd < gt && xml[nameEnd] != ' ' && xml[nameEnd] != '\t' && xml[nameEnd] != '\r' &&
               xml[nameEnd] != '\n' && xml[nameEnd] != '/')
            ++nameEnd;
        TXmlNode node;
        node.Name = Lower(xml.substr(lt + 1, nameEnd - lt - 1));
        const bool selfClosing = xml[gt - 1] == '/';
        // Whatever stands between the name and the end of the tag, apart from the closing slash,
        // counts as attributes.
        node.HasAttributes = Trimmed(xml.substr(nameEnd, gt - nameEnd - (selfClosing ? 1 : 0))).size() > 0;
        node.ContentStart = gt + 1;
        // Provisional for a normal element: it reaches to the end of the text until a closing tag
        // sets the real end.
        node.ContentEnd = selfClosing ? gt + 1 : xml.size();
        const auto index = static_cast<int32_t>(nodes.size());
        nodes[open.back()].Children.push_back(index);
        nodes.push_back(std::move(node));
        if (!selfClosing && open.size() < XmlMaxDepth)
            open.push_back(index);
        at = gt + 1;
    }
    return nodes;
}

// Nested tags stay in the result as raw text. A text that begins with a CDATA mark loses nine
// characters in front and three behind: "<![CDATA[ab]]>" has 14 characters and leaves the 2 of
// "ab".
std::string NodeText(const std::string& xml, const TXmlNode& node)
{
    std::string text = xml.substr(node.ContentStart, node.ContentEnd - node.ContentStart);
    TrimA(text);
    if (text.compare(0, 9, "<![CDATA[") == 0 && text.size() >= 12)
        text = text.substr(9, text.size() - 12);
    return text;
}

// The topmost descendants of the node with that name.
void FindElements(const std::vector<TXmlNode>& nodes, int32_t from, const std::string& name, bool complete,
                  std::vector<int32_t>& found)
{
    // Children are pushed in reverse, so that the stack hands them out in document order.
    std::vector<int32_t> stack(nodes[from].Children.rbegin(), nodes[from].Children.rend());
    while (!stack.empty()) {
        const int32_t n = stack.back();
        stack.pop_back();
        // With complete set, an element with attributes is no match, but the search still goes on
        // inside it. A match is not searched further.
        if (nodes[n].Name == name && (!complete || !nodes[n].HasAttributes)) {
            found.push_back(n);
            continue;
        }
        stack.insert(stack.end(), nodes[n].Children.rbegin(), nodes[n].Children.rend());
    }
}

// One step of a path. Complete is set when the step was written with its closing '>', and then
// elements with attributes don't match.
struct TPathItem {
    std::string Name;
    bool Complete;
};

} // namespace

// ---------------------------------------------------------------------------

std::string THttpResponse::Header(const std::string& name) const
{
    for (const auto& [key, value] : Headers)
        if (Lower(key) == Lower(name))
            return value;
    return {};
}

// A server may offer several authorization schemes in separate headers of one name, where Header
// would show just the first.
std::vector<std::string> THttpResponse::AllHeaders(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : Headers)
        if (Lower(key) == Lower(name))
            values.push_back(value);
    return values;
}

// Returns 1 for a complete response, 0 when more bytes are needed and -1 when it can't become one.
// Each call parses from the start, so the caller appends to raw and calls again; consumed is set
// only with 1.
int32_t ParseHttpResponse(const std::string& raw, bool closed, THttpResponse& response, size_t& consumed)
{
    const size_t headEnd = raw.find("\r\n\r\n");
    // A head that doesn't end within 1 MiB is refused. A connection closed before the first byte
    // gives 0 instead of -1, since nothing malformed has arrived.
    if (headEnd == std::string::npos)
        return raw.size() > (1u << 20) || (closed && !raw.empty()) ? -1 : 0;
    // Drops what an earlier, incomplete pass has filled in; headers and chunks would otherwise be
    // doubled.
    response = THttpResponse();
    size_t at = raw.find("\r\n");
    const std::string status = raw.substr(0, at);
    // The shortest accepted line is like "HTTP/1.1 200", 12 characters with the space at index 8
    // and the status from index 9.
    if (status.compare(0, 5, "HTTP/") != 0 || status.size() < 12 || status[8] != ' ')
        return -1;
    response.Status = atoi(status.c_str() + 9);
    if (response.Status < 100 || response.Status > 999)
        return -1;
    // HTTP/1.1 keeps connections open unless told otherwise, HTTP/1.0 closes them; a Connection
    // header overrides either default below.
    response.KeepAlive = status.compare(0, 8, "HTTP/1.0") != 0;
    // Here at stands on the line break before the next header; the break at headEnd belongs to the
    // last one and ends the loop.
    while (at < headEnd) {
        const size_t next = raw.find("\r\n", at + 2);
        const std::string line = raw.substr(at + 2, next - at - 2);
        at = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        response.Headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    const std::string connection = Lower(response.Header("Connection"));
    if (connection == "close")
        response.KeepAlive = false;
    else if (connection == "keep-alive")
        response.KeepAlive = true;
    size_t body = headEnd + 4;
    // Tested before Content-Length, because chunked coding takes precedence when a response has
    // both.
    if (Lower(response.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
        for (;;) {
            const size_t lineEnd = raw.find("\r\n", body);
            if (lineEnd == std::string::npos)
                return closed ? -1 : 0;
            char* end = nullptr;
            const std::string sizeText = raw.substr(body, lineEnd - body);
            // The number ends at the first character that isn't a hex digit, so a chunk extension
            // is ignored: "1a;x" means 26 bytes.
            const unsigned long long size = strtoull(sizeText.c_str(), &end, 16);
            // The limit of 1 GiB per chunk also keeps the position sums below from overflowing.
            if (end == sizeText.c_str() || size > (1ull << 30))
                return -1;
            if (size == 0) {
                // The search begins at the break of the size line itself. Without trailers the
                // blank line follows at once and is found right there; otherwise the trailers are
                // skipped.
                const size_t trailerEnd = raw.find("\r\n\r\n", lineEnd);
                if (trailerEnd == std::string::npos && raw.compare(lineEnd, 4, "\r\n\r\n") != 0)
                    return closed ? -1 : 0;
                consumed = trailerEnd == std::string::npos ? lineEnd + 4 : trailerEnd + 4;
                return 1;
            }
            // The chunk must have arrived together with the line break behind it.
            if (raw.size() < lineEnd + 2 + size + 2)
                return closed ? -1 : 0;
            response.Body.append(raw, lineEnd + 2, size);
            body = lineEnd + 2 + size + 2;
        }
    }
    const std::string lengthText = response.Header("Content-Length");
    if (!lengthText.empty()) {
        char* end = nullptr;
        const unsigned long long length = strtoull(lengthText.c_str(), &end, 10);
        if (end == lengthText.c_str() || length > (1ull << 30))
            return -1;
        // The difference can't go below zero, because the blank line found above lies entirely
        // inside raw.
        if (raw.size() - body < length)
            return closed ? -1 : 0;
        response.Body = raw.substr(body, length);
        consumed = body + length;
        return 1;
    }
    // These statuses have no body. Without this case the code would wait for the server to close a
    // connection that may stay open.
    if (response.Status == 204 || response.Status == 304 || response.Status / 100 == 1) {
        consumed = body;
        return 1;
    }
    // Neither chunks nor a length: only the end of the connection marks the end of the body, so it
    // can't be used again.
    if (!closed)
        return 0;
    response.Body = raw.substr(body);
    response.KeepAlive = false;
    consumed = raw.size();
    return 1;
}

// Makes a single pass and doesn't look again at what it has written: "&amp;lt;" becomes "&lt;" and
// not "<". Numeric references and unknown entities are copied unchanged.
std::string DecodeXmlEntities(const std::string& text)
{
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : entities) {
                const size_t n = strlen(entity);
                if (StartsWithNoCase(text.substr(i, n), entity)) {
                    out.push_back(c);
                    i += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

std::string XmlEscaped(const std::u16string& text)
{
    std::string out;
    // Going byte by byte is enough: the five special characters are ASCII, and the bytes of longer
    // UTF-8 characters are all above that range.
    for (char c : WideToUtf8(text)) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Follows the path through descendants of any depth, not just direct children. Without a list the
// first match ends the search, and text may be null to ask merely whether one exists; with a list
// all matches are appended.
bool XmlElementText(const std::string& xml, const std::string& path, std::string* text, TDAUnicodeString* list,
                    const std::string& matchValue, const std::string& childTag, int32_t depth, bool memberMatch)
{
    std::vector<TPathItem> items;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('|', start), path.size());
        std::string item = Trimmed(path.substr(start, end - start));
        // Brackets are optional: "a|<b>" gives a step "a" that allows attributes and a step "b"
        // that doesn't. Empty steps are dropped.
        const bool complete = !item.empty() && item.back() == '>';
        if (!item.empty() && item[0] == '<')
            item.erase(0, 1);
        if (complete)
            item.pop_back();
        if (!item.empty())
            items.push_back({Lower(item), complete});
        start = end + 1;
    }
    if (items.empty())
        return false;
    const std::vector<TXmlNode> nodes = ParseXml(xml);
    const std::string child = Lower(childTag);
    bool found = false;
    // The matched element of each level, outermost first; it must shrink again whenever the walk
    // leaves an element, as depth is an index into it.
    std::vector<int32_t> chain;

    // Depth-first along the path; returns true to stop.
    std::function<bool(int32_t, size_t)> walk = [&](int32_t from, size_t level) -> bool {
        std::vector<int32_t> elements;
        FindElements(nodes, from, items[level].Name, items[level].Complete, elements);
        for (const int32_t e : elements) {
            chain.push_back(e);
            if (level + 1 < items.size()) {
                if (walk(e, level + 1))
                    return true;
                chain.pop_back();
                continue;
            }
            std::string value;
            bool counts = true;
            if (!child.empty()) {
                std::vector<int32_t> children;
                FindElements(nodes, e, child, false, children);
                // An element that lacks the wanted child is no match at all, even if no value is
                // asked for.
                if (children.empty()) {
                    counts = false;
                } else {
                    value = NodeText(xml, nodes[children[0]]);
                    if (memberMatch) {
                        // The child's text must equal its own tag name, and the value comes from
                        // the first "<string>" behind it: for the child "name",
                        // "<name>name</name><string>Foo</string>" gives "Foo".
                        counts = Lower(value) == child;
                        // The "<string>" after the child.
                        std::vector<int32_t> strings;
                        FindElements(nodes, e, "string", false, strings);
                        value.clear();
                        bool after = false;
                        for (const int32_t s : strings)
                            if (nodes[s].ContentStart > nodes[children[0]].ContentEnd) {
                                value = NodeText(xml, nodes[s]);
                                after = true;
                                break;
                            }
                        counts = counts && after;
                    }
                }
            } else {
                value = NodeText(xml, nodes[e]);
            }
            if (counts && !matchValue.empty())
                counts = Lower(value) == Lower(matchValue);
            if (counts) {
                found = true;
                std::string result = value;
                // With a value to match, depth picks the element whose text is returned: 1 is the
                // first step of the path, 2 the second, 0 the last element itself. Out of range,
                // the matched value is returned.
                if (!matchValue.empty() && depth > 0 && static_cast<size_t>(depth) <= chain.size())
                    result = NodeText(xml, nodes[chain[static_cast<size_t>(depth) - 1]]);
                else if (!matchValue.empty() && depth == 0)
                    result = NodeText(xml, nodes[e]);
                if (list) {
                    list->push_back(Utf8ToWide(result));
                } else {
                    if (text)
                        *text = result;
                    return true;
                }
            }
            chain.pop_back();
        }
        return false;
    };
    // The walk's own result isn't enough: with a list it runs to the end and returns false even
    // after matches.
    walk(0, 0);
    return found;
}

// Text that needs the wide form is written as a MIME encoded word, UTF-8 in Base64, so that the
// header line itself stays ASCII.
std::string EncodedFormName(const std::u16string& text)
{
    if (NeedsWideForm(text))
        return "=?UTF-8?B?" + Base64EncodeStr(WideToUtf8(text)) + "?=";
    return WideToAnsiTrunc(text);
}

// Returns a copy made under the lock. It holds the target of the latest redirect of any
// connection, and is empty before the first one.
std::string LastHttpRedirect()
{
    std::lock_guard<std::mutex> lock(RedirectLock);
    return RedirectTarget;
}

THttpOpener& HttpUrlOpener()
{
    // Returned by reference so that it can be replaced; ReadResponse skips an empty opener.
    static THttpOpener opener = [](const std::string& url) { RunMailCommand({"xdg-open", url}); };
    return opener;
}

// ---------------------------------------------------------------------------
// TWinHttp

TWinHttp::TWinHttp(const std::string& server, std::shared_ptr<IProgressAlert> progress, IZXSettings* settings,
                   const std::u16string& trackerPassword, const std::u16string& trackerAccount,
                   const std::u16string& httpPassword, const std::u16string& httpAccount, bool suppressRedirectBrowsing,
                   uint16_t port, bool ssl)
    : Port(port), Ssl(ssl), TrackerAccount(trackerAccount), TrackerPassword(trackerPassword),
      ProgressWindow(std::move(progress)), SettingsObject(settings), HttpAccount(httpAccount),
      HttpPassword(httpPassword), SuppressRedirect(suppressRedirectBrowsing)
{
    std::string rest = server;
    // The scheme is cut off without being looked at: the ssl argument alone decides about TLS.
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    const size_t slash = rest.find('/');
    Host = rest.substr(0, slash);
    Path = slash == std::string::npos ? "" : rest.substr(slash);
    // A port written in the server text counts when none is given.
    const size_t colon = Host.rfind(':');
    // "host:8080/up" with port 0 gives host "host", port 8080 and path "/up". A port given as
    // argument wins, but the written one must be removed from the host all the same.
    if (colon != std::string::npos) {
        if (Port == 0)
            Port = static_cast<uint16_t>(atoi(Host.c_str() + colon + 1));
        Host.erase(colon);
    }
    if (Port == 0)
        Port = Ssl ? 443 : 80;
    if (!ProgressWindow) {
        ProgressWindow = std::make_shared<TIProgressAlert>(u"", 0, u"", nullptr);
        ProgressWindow->AddProgressArea(u"", 1000);
    }
    // Needs the final host, as the exceptions of no_proxy are matched against it. The choice holds
    // for the life of the object.
    ProxyFromEnvironment(Ssl, Host, ProxyHost, ProxyPort);
}

TWinHttp::~TWinHttp()
{
    Stream.Close();
    // Closes the window even when the caller supplied it, so the window must not be expected to
    // outlive this object.
    if (ProgressWindow)
        ProgressWindow->CloseAlert();
}

bool TWinHttp::EnsureConnected()
{
    // Remembered for SendRequest and ReadResponse: a failure on a kept connection may only mean
    // that the server has closed it, while one on a new connection is final.
    ConnectionReused = Stream.Connected();
    if (ConnectionReused)
        return true;
    // Bytes left over from the old connection would be taken for the start of the next reply.
    Pending.clear();
    const TDeliveryWaits waits = DeliveryWaits();
    const std::string target = ProxyHost.empty() ? Host : ProxyHost;
    const uint16_t port = ProxyHost.empty() ? Port : ProxyPort;
    if (Stream.Connect(target, port, waits.ConnectMs) != TNetStream::TConnectResult::Connected) {
        LastError = u"No connection to server";
        return false;
    }
    // TLS has to run end to end, so the proxy is first asked for a tunnel to the real server.
    // Plain requests need none; SendRequest gives the proxy the full address instead.
    if (!ProxyHost.empty() && Ssl) {
        const std::string where = Host + ":" + std::to_string(Port);
        std::string raw;
        THttpResponse response;
        size_t consumed = 0;
        bool ok = Stream.Send("CONNECT " + where + " HTTP/1.1\r\nHost: " + where + "\r\n\r\n");
        char buffer[4096];
        while (ok && raw.find("\r\n\r\n") == std::string::npos) {
            const long n = Stream.Receive(buffer, sizeof(buffer), waits.ReplyMs);
            ok = n > 0;
            if (ok)
                raw.append(buffer, static_cast<size_t>(n));
        }
        // Only the head is parsed, and as if the connection were closed, so that a reply without a
        // length counts as complete.
        if (!ok || ParseHttpResponse(raw.substr(0, raw.find("\r\n\r\n") + 4) + "", true, response, consumed) != 1 ||
            response.Status / 100 != 2) {
            LastError = u"No connection to server";
            Stream.Close();
            return false;
        }
    }
    // Gets the name of the real server even behind a proxy, since the tunnel ends there.
    if (Ssl && !Stream.StartTls(Host, waits.ReplyMs)) {
        LastError = u"TLS failed";
        Stream.Close();
        return false;
    }
    return true;
}

// Sends nothing yet. It clears the extra headers, so AddHeader must come after it and before
// SendRequest.
bool TWinHttp::OpenRequest(const std::string& path, const std::string& verb)
{
    Verb = verb;
    RequestPath = path.empty() ? "/" : path;
    ExtraHeaders.clear();
    RequestOpen = true;
    RequestLog.push_back(verb + " " + RequestPath);
    return true;
}

bool TWinHttp::AddHeader(const std::string& line)
{
    // A line break inside the text would end the header early and let the rest count as further
    // headers or as body.
    if (!RequestOpen || line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
        return false;
    ExtraHeaders.push_back(line);
    return true;
}

// Built anew for each send, because a Digest answer depends on the verb, the path and a counter.
// Until a 401 has chosen a scheme it is empty.
std::string TWinHttp::AuthorizationLine()
{
    if (AuthScheme == "Basic")
        return "Authorization: Basic " + Base64EncodeStr(WideToUtf8(HttpAccount) + ":" + WideToUtf8(HttpPassword)) +
               "\r\n";
    if (AuthScheme != "Digest")
        return {};
    const std::string user = WideToUtf8(HttpAccount);
    const std::string realm = DigestParams["realm"], nonce = DigestParams["nonce"];
    // The first hash covers user, realm and password, the second verb and path; the server
    // computes both itself and compares the final response.
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + WideToUtf8(HttpPassword));
    const std::string ha2 = Md5Hex(Verb + ":" + RequestPath);
    std::string line = "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                       "\", uri=\"" + RequestPath + "\", algorithm=MD5";
    if (Lower(DigestParams["qop"]).find("auth") != std::string::npos) {
        unsigned char random[8];
        RAND_bytes(random, sizeof(random));
        std::string cnonce;
        for (unsigned char b : random)
            cnonce += IntToHexTextA(b, 2);
        char nc[16];
        // The counter goes up with each request, as the server may refuse a count it has already
        // seen for the same nonce.
        snprintf(nc, sizeof(nc), "%08x", ++DigestCount);
        line += ", qop=auth, nc=" + std::string(nc) + ", cnonce=\"" + cnonce + "\", response=\"" +
                Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2) + "\"";
    } else {
        // The older form for servers that send no qop: just the nonce stands between the two
        // hashes.
        line += ", response=\"" + Md5Hex(ha1 + ":" + nonce + ":" + ha2) + "\"";
    }
    if (DigestParams.count("opaque"))
        line += ", opaque=\"" + DigestParams["opaque"] + "\"";
    return line + "\r\n";
}

// Sends the head and the first bytes together. The length announced includes restLength, and the
// caller must then write exactly that many bytes with WriteBody, or the server waits or misreads
// the next request.
bool TWinHttp::SendRequest(const std::string& firstBytes, uint64_t restLength)
{
    RetrySend = false;
    if (!RequestOpen)
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureConnected())
            return false;
        const bool defaultPort = Port == (Ssl ? 443 : 80);
        const std::string hostField = Host + (defaultPort ? "" : ":" + std::to_string(Port));
        const std::string target = (!ProxyHost.empty() && !Ssl) ? "http://" + hostField + RequestPath : RequestPath;
        std::string head =
            Verb + " " + target + " HTTP/1.1\r\nHost: " + hostField + "\r\nUser-Agent: zorExcept/4.0\r\n";
        const uint64_t total = firstBytes.size() + restLength;
        // A POST with an empty body still states the length 0, so that the server doesn't wait for
        // one.
        if (total > 0 || Verb != "GET")
            head += "Content-Length: " + std::to_string(total) + "\r\n";
        for (const std::string& line : ExtraHeaders)
            head += line + "\r\n";
        head += AuthorizationLine();
        head += "\r\n";
        if (Stream.Send(head + firstBytes))
            return true;
        // A kept connection the server has closed meanwhile: once more on a new one.
        const bool reused = ConnectionReused;
        Stream.Close();
        if (!reused)
            break;
    }
    LastError = u"Sending failed";
    return false;
}

bool TWinHttp::WriteBody(const std::string& bytes)
{
    if (Stream.Send(bytes))
        return true;
    LastError = u"Sending failed";
    return false;
}

bool TWinHttp::ReadResponse(std::string& reply)
{
    reply.clear();
    THttpResponse response;
    size_t consumed = 0;
    int32_t state = 0;
    // Starts with bytes that arrived behind the previous response on this connection.
    std::string raw = Pending;
    Pending.clear();
    char buffer[16384];
    const int wait = DeliveryWaits().ReplyMs;
    bool closed = false;
    while ((state = ParseHttpResponse(raw, closed, response, consumed)) == 0) {
        if (closed)
            break;
        const long n = Stream.Receive(buffer, sizeof(buffer), wait);
        if (n < 0) {
            state = -1;
            break;
        }
        // The loop then parses once more with closed set, which lets a body without a length end
        // here.
        if (n == 0)
            closed = true;
        else
            raw.append(buffer, static_cast<size_t>(n));
    }
    if (state != 1) {
        Stream.Close();
        // A kept connection closed by the server before it answered: send again.
        if (AuthScheme.empty() && ConnectionReused && raw.empty())
            RetrySend = true;
        LastError = u"No reply from server";
        return false;
    }
    // Whatever follows the response belongs to the next one. A connection that won't be kept is
    // closed now, so that EnsureConnected opens a new one.
    if (response.KeepAlive && !closed)
        Pending = raw.substr(consumed);
    else
        Stream.Close();
    LastStatus = response.Status;
    switch (response.Status) {
    case 200:
        if (AuthRequested)
            AuthAccepted = true;
        reply = DecodeXmlEntities(response.Body);
        return true;
    case 301:
    case 302:
    case 303: {
        const std::string location = response.Header("Location");
        if (location.empty())
            return false;
        {
            // The lock is held for the assignment only: an opener that calls LastHttpRedirect
            // would otherwise block for ever.
            std::lock_guard<std::mutex> lock(RedirectLock);
            RedirectTarget = location;
        }
        // Only web addresses reach the opener. A relative path or another scheme is merely
        // remembered.
        const bool web = StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://");
        if (!SuppressRedirect && web) {
            const THttpOpener opener = HttpUrlOpener();
            if (opener)
                opener(location);
        }
        reply = DecodeXmlEntities(response.Body);
        // A redirect counts as success. The client doesn't follow it itself.
        return true;
    }
    case 401: {
        if (AuthRequested)
            AuthAccepted = false;
        AuthRequested = true;
        // The credentials are tried once per object. A second 401 means they were refused, and
        // sending them again would change nothing.
        if (!ServerAuthTried && !HttpAccount.empty()) {
            ServerAuthTried = true;
            std::string basic, digest;
            for (const std::string& challenge : response.AllHeaders("WWW-Authenticate")) {
                if (StartsWithNoCase(challenge, "Digest "))
                    digest = challenge;
                else if (StartsWithNoCase(challenge, "Basic"))
                    basic = challenge;
            }
            // Digest is preferred when both are offered, because Basic sends the password in
            // readable form.
            if (!digest.empty()) {
                AuthScheme = "Digest";
                DigestParams = DigestChallenge(digest);
            } else if (!basic.empty()) {
                AuthScheme = "Basic";
            }
            // Tells Get and PostForm to send the whole request again, now with the authorization
            // line.
            RetrySend = !AuthScheme.empty();
        }
        LastError = u"Authorization required (401)";
        return false;
    }
    default:
        LastError = u"HTTP status " + Utf8ToWide(std::to_string(response.Status));
        return false;
    }
}

bool TWinHttp::Get(const std::string& path, std::string& reply)
{
    if (!OpenRequest(path, "GET"))
        return false;
    for (int attempt = 0; attempt < MaxSendAttempts; ++attempt) {
        if (SendRequest("", 0) && ReadResponse(reply))
            return true;
        // SendRequest clears the flag at its start, so it speaks of this attempt alone.
        if (!RetrySend)
            break;
    }
    return false;
}

bool TWinHttp::SendFileBody(int handle, uint32_t size, bool base64)
{
    // Rewinding makes it possible to send the same open file again when PostForm repeats the
    // request.
    if (handle < 0 || lseek(handle, 0, SEEK_SET) != 0)
        return false;
    // 1536 is a multiple of 3, so a full piece becomes exactly 2048 Base64 characters without
    // padding, and the encoded pieces can simply be joined.
    const size_t pieceSize = base64 ? 1536 : 2048;
    std::string piece(pieceSize, '\0');
    uint32_t done = 0;
    while (done < size) {
        const size_t want = std::min<size_t>(pieceSize, size - done);
        size_t got = 0;
        // A read may return less than asked for. Pieces are filled completely, or padding would
        // appear in the middle of the Base64 text.
        while (got < want) {
            const ssize_t n = read(handle, piece.data() + got, want - got);
            // A file that has become shorter than its recorded size fails here, since the
            // announced length can no longer be met.
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        if (!WriteBody(base64 ? Base64EncodeBuf(piece.data(), want) : piece.substr(0, want)))
            return false;
        done += static_cast<uint32_t>(want);
        // Progress in thousandths. The product needs 64 bits: in 32 it would overflow after about
        // 4.29 million bytes.
        if (ProgressWindow)
            ProgressWindow->SetProgressPosition(static_cast<int32_t>(uint64_t{done} * 1000 / size));
    }
    return true;
}

// Builds the fields and the part heads before sending, because the total length must stand in the
// request's head; the files themselves are then streamed piece by piece.
bool TWinHttp::PostForm(const std::string& path, const std::u16string& sender, std::string& reply, IZXFields* fields,
                        const TDAUnicodeString& fieldNames, const TDAUnicodeString& sendAsNames,
                        const std::vector<uint32_t>& sizes, const std::vector<int>& handles)
{
    const std::string boundary = MailBoundary;
    std::string fieldParts;
    if (fields) {
        for (int32_t i = 0; i < fields->FieldCount(); ++i) {
            const std::u16string name = fields->FieldNameAt(i);
            const std::u16string content = fields->FieldContent(name);
            const bool wide = NeedsWideForm(content);
            // The line break before the boundary belongs to the delimiter and not to the content
            // before it, so the parts end without one.
            fieldParts += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + EncodedFormName(name) +
                          "\"\r\nContent-Type: text/plain; charset=\"" + (wide ? "utf-8" : "iso-8859-1") +
                          "\"\r\nContent-Transfer-Encoding: " + (wide ? "base64" : "8bit") + "\r\n\r\n" +
                          (wide ? Base64EncodeStr(WideToUtf8(content)) : WideToAnsiTrunc(content));
        }
    }
    // Runs parallel to the handles. A negative handle is left out both here and in the sending
    // loop; the two must agree, or the length would be wrong.
    std::vector<std::string> fileHeads(handles.size());
    uint64_t rest = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] < 0)
            continue;
        const std::u16string field = i < fieldNames.size() ? fieldNames[i] : u"";
        const std::u16string sendAs = i < sendAsNames.size() ? sendAsNames[i] : u"";
        fileHeads[i] = "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + EncodedFormName(field) +
                       "\"; filename=\"" + EncodedFormName(sendAs) +
                       "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        // Adds the part's head and the recorded file size, the same size that SendFileBody gets
        // later.
        rest += fileHeads[i].size() + (i < sizes.size() ? sizes[i] : 0);
    }
    const std::string end = "\r\n--" + boundary + "--\r\n";
    rest += end.size();

    if (!OpenRequest(path, "POST") || !AddHeader("Content-Type: multipart/form-data; boundary=" + boundary))
        return false;
    if (!sender.empty())
        AddHeader("From: " + MailAddressForHeader(sender, true));
    // Kept so that each repeated attempt starts the progress display from the same place.
    const int32_t area = ProgressWindow ? ProgressWindow->CurrentArea() : 0;
    const int32_t position = ProgressWindow ? ProgressWindow->Position() : 0;
    for (int attempt = 0; attempt < MaxSendAttempts; ++attempt) {
        if (ProgressWindow) {
            ProgressWindow->SelectProgressArea(area);
            ProgressWindow->SetProgressPosition(position);
        }
        bool ok = SendRequest(fieldParts, rest);
        for (size_t i = 0; ok && i < handles.size(); ++i) {
            if (handles[i] < 0)
                continue;
            ok = WriteBody(fileHeads[i]) && SendFileBody(handles[i], i < sizes.size() ? sizes[i] : 0, false);
            if (ProgressWindow)
                ProgressWindow->NextProgressArea();
        }
        ok = ok && WriteBody(end);
        if (ok && ReadResponse(reply))
            return true;
        if (!RetrySend)
            break;
    }
    return false;
}

bool TWinHttp::Upload(const std::u16string& sender, IZXFields* fields, const TDAUnicodeString& fieldNames,
                      const TDAUnicodeString& sendAsNames, const TDAUnicodeString& paths)
{
    if (!SettingsObject)
        return false;
    TDeliveryFiles files;
    if (!OpenDeliveryFiles(ProgressWindow.get(), *SettingsObject, paths, false, false, files))
        return false;
    if (ProgressWindow)
        ProgressWindow->NextProgressArea();
    std::string reply;
    const bool ok = PostForm(Path, sender, reply, fields, fieldNames, sendAsNames, files.Sizes, files.Handles);
    // Closed only now, after success or failure, because the repeated attempts inside PostForm
    // read from these handles again.
    CloseDeliveryFiles(files);
    return ok;
}
