// zorTrackers: FogBugz, Bugzilla and Mantis. Normal context.
#include "crashreport/delivery/zorTrackers.h"

#include <mutex>

#include "crashreport/assistants/zorNVPrgrAlert.h"
#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/delivery/zorHttp.h"
#include "crashreport/delivery/zorMail.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

// Guards LastIssue, which MantisDelivery writes and LastMantisIssueId reads, possibly from another
// thread.
std::mutex IssueLock;
std::u16string LastIssue;

// A delivery can run without a progress display, so a null Progress() is skipped here rather than
// at every call.
void Position(TWinHttp& http, int32_t position)
{
    if (http.Progress())
        http.Progress()->SetProgressPosition(position);
}

void NextArea(TWinHttp& http)
{
    if (http.Progress())
        http.Progress()->NextProgressArea();
}

std::string Utf8(const std::u16string& text)
{
    return WideToUtf8(text);
}

std::u16string Wide(const std::string& utf8)
{
    return Utf8ToWide(utf8);
}

// The search result is dropped, so callers see a missing element and an empty one alike, as an
// empty text.
std::string FirstText(const std::string& xml, const std::string& path)
{
    std::string text;
    XmlElementText(xml, path, &text, nullptr);
    return text;
}

// The content of the named member's value element of that type (XML-RPC).
std::string MemberValue(const std::string& xml, const std::string& name, const std::string& type)
{
    std::string member;
    if (!XmlElementText(xml, "<member>", &member, nullptr, name, "name"))
        return {};
    // The search for the type is limited to the member found above. With "faultString" and
    // "string" it gives the fault's text; a value of another type gives an empty one.
    return FirstText(member, "<" + type + ">");
}

// The texts of the names of an XML-RPC list of structs.
TDAUnicodeString StructNames(const std::string& xml)
{
    TDAUnicodeString names;
    XmlElementText(xml, "<member>", nullptr, &names, "", "name", 0, true);
    return names;
}

// The opened delivery files and a guard that closes them.
struct TOpenFiles {
    TDeliveryFiles Files;
    // Fails without settings, because OpenDeliveryFiles takes them by reference. The two false
    // arguments say that this is neither exchanger nor mail delivery, so the HTTP weights apply to
    // the progress areas.
    bool Open(TWinHttp& http, const TDAUnicodeString& paths)
    {
        if (!http.Settings())
            return false;
        return OpenDeliveryFiles(http.Progress(), *http.Settings(), paths, false, false, Files);
    }
};

// ---------------------------------------------------------------------------
// FogBugz

std::string FogBugzArgument(const std::u16string& value)
{
    // Every UTF-8 byte except ASCII letters and digits is escaped, even "-" and ".". A space
    // becomes "%20" and "é", the bytes C3 A9, becomes "%C3%A9".
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned char: a negative char shifted right by 4 would index outside
    // the hex table.
    for (unsigned char c : Utf8(value)) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Sends one API command as a GET. Argument values are escaped here, but the command and the
// argument names go in as they are and must be plain text. The result is cleared first, so a
// failed command can't leave the previous answer in it. An error element in the reply goes to
// LastError, and an empty response counts as a failure.
bool FogBugzCommand(TWinHttp& http, const std::string& command,
                    const std::vector<std::pair<std::string, std::u16string>>& arguments, std::string& result)
{
    std::string url = http.Path + http.Script + "?cmd=" + command;
    for (const auto& [name, value] : arguments)
        url += "&" + name + "=" + FogBugzArgument(value);
    std::string reply;
    result.clear();
    if (!http.Get(url, reply))
        return false;
    std::string error;
    if (XmlElementText(reply, "<error", &error, nullptr)) {
        http.LastError = Wide(error);
        return false;
    }
    return XmlElementText(reply, "<response>", &result, nullptr) && !result.empty();
}

// Finds the API script, logs on, loads the lists that the delivery matches its values against and
// logs off. ServerUsable marks the work as done: a later call with the same client returns the
// remembered LoggedOn without any request, also when the logon had failed. A list command that
// fails just leaves its list empty.
bool FogBugzConnect(TWinHttp& http)
{
    if (http.ServerUsable)
        return http.LoggedOn;
    std::string reply;
    if (http.Get(http.Path + "/api.xml", reply)) {
        // The server's lowest supported API version must be below 9. A reply without that element
        // reads as 0 and passes; the empty script check below then decides.
        http.ServerUsable = atoi(FirstText(reply, "<minversion>").c_str()) < 9;
        http.ServerVersion = Wide(FirstText(reply, "<version>"));
        const std::string url = FirstText(reply, "<url>");
        // Cuts the last character, the "?" that ends the address in the reply, because
        // FogBugzCommand adds its own: "api.asp?" becomes "api.asp", and "/api.asp" with the slash
        // added below.
        http.Script = url.empty() ? "" : url.substr(0, url.size() - 1);
    }
    if (!http.ServerUsable || http.Script.empty())
        return false;
    Position(http, 111);
    http.Script = "/" + http.Script;
    std::string result;
    std::u16string token;
    if (FogBugzCommand(http, "logon", {{"email", http.TrackerAccount}, {"password", http.TrackerPassword}}, result)) {
        Position(http, 222);
        token = Wide(FirstText(result, "<token>"));
        http.LoggedOn = !token.empty();
    }
    if (!http.LoggedOn)
        return false;
    TTrackerLists& lists = http.Lists;
    if (FogBugzCommand(http, "listProjects", {{"fWrite", u"1"}, {"token", token}}, result)) {
        Position(http, 333);
        XmlElementText(result, "<project>", nullptr, &lists.Projects, "", "sProject");
        // The other lists serve to refine a project, so they aren't fetched when the server names
        // none.
        if (!lists.Projects.empty()) {
            if (FogBugzCommand(http, "listAreas", {{"fWrite", u"1"}, {"token", token}}, result)) {
                Position(http, 444);
                // Both lists are read from the same area elements, so entry i of AreaProjects is
                // the project of entry i of Areas. MatchInProject depends on that pairing.
                XmlElementText(result, "<area>", nullptr, &lists.Areas, "", "sArea");
                XmlElementText(result, "<area>", nullptr, &lists.AreaProjects, "", "sProject");
            }
            if (FogBugzCommand(http, "listCategories", {{"token", token}}, result))
                XmlElementText(result, "<category>", nullptr, &lists.Categories, "", "sCategory");
            Position(http, 555);
            if (FogBugzCommand(http, "listPriorities", {{"token", token}}, result))
                XmlElementText(result, "<priority>", nullptr, &lists.Priorities, "", "sPriority");
            Position(http, 666);
            if (FogBugzCommand(http, "listPeople", {{"token", token}}, result))
                XmlElementText(result, "<person>", nullptr, &lists.Users, "", "sFullName");
            Position(http, 777);
        }
        FogBugzCommand(http, "logoff", {{"token", token}}, result);
        Position(http, 888);
    }
    return http.ServerUsable && http.LoggedOn;
}

// ---------------------------------------------------------------------------
// Bugzilla

const char XmlRpcHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>";
// Closes what RpcHead leaves open, starting with the struct. Members therefore go between head and
// tail.
const char XmlRpcTail[] = "</struct></value></param></params></methodCall>";

// An empty value produces no member at all, so optional values can be passed without a check. The
// value is inserted as it is and must already be XML-escaped. With array set, the single value is
// wrapped as a list of one, as for the bug id of an attachment.
std::string RpcMember(const std::string& name, const std::string& type, const std::string& value, bool array = false)
{
    if (value.empty())
        return {};
    return "<member><name>" + name + "</name><value>" + (array ? "<array><data><value>" : "") + "<" + type + ">" +
           value + "</" + type + ">" + (array ? "</value></data></array>" : "") + "</value></member>";
}

// Ends inside the open parameter struct: the caller appends members and then XmlRpcTail. The
// credentials are ordinary members of that same struct.
std::string RpcHead(TWinHttp& http, const std::string& method, bool logon)
{
    std::string body = XmlRpcHead + method + "</methodName><params><param><value><struct>";
    if (logon)
        body += RpcMember("Bugzilla_login", "string", XmlEscaped(http.TrackerAccount)) +
                RpcMember("Bugzilla_password", "string", XmlEscaped(http.TrackerPassword));
    return body;
}

// A reply counts when its first parameter has content. Otherwise the server's fault text goes to
// LastError; without one, LastError keeps what it held before.
bool RpcReplyCounts(TWinHttp& http, const std::string& reply)
{
    std::string value;
    if (XmlElementText(reply, "<methodResponse>|<params>|<value>", &value, nullptr) && !value.empty())
        return true;
    const std::string fault = MemberValue(reply, "faultString", "string");
    if (!fault.empty())
        http.LastError = Wide(fault);
    return false;
}

// Sends the request in parts: the head, a file as Base64 (when given) and
// the tail, announcing the whole length first; again while the client asks
// for a retry.
bool SendStreamed(TWinHttp& http, const std::string& path, const std::string& head, int handle, uint32_t size,
                  const std::string& tail, std::string& reply)
{
    // Base64 turns each started group of 3 bytes into 4 characters: 10 bytes give 4 * (12 / 3) =
    // 16. The sum is done in 64 bits, since a file near 4 GiB grows beyond 32 bits.
    const uint64_t base64 = handle >= 0 ? 4ull * ((uint64_t{size} + 2) / 3) : 0;
    IProgressAlert* progress = http.Progress();
    // Remembered so that each attempt starts the progress display from the same place instead of
    // adding to the failed one.
    const int32_t area = progress ? progress->CurrentArea() : 0;
    const int32_t position = progress ? progress->Position() : 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (progress) {
            progress->SelectProgressArea(area);
            progress->SetProgressPosition(position);
        }
        // The head goes out with the request; the second argument announces the bytes still to
        // come. It must equal what SendFileBody and WriteBody send, or the server waits for more
        // or cuts the body short.
        bool ok = http.OpenRequest(path, "POST") && http.AddHeader("Content-Type: text/xml") &&
                  http.SendRequest(head, base64 + tail.size());
        if (ok && handle >= 0)
            ok = http.SendFileBody(handle, size, true);
        ok = ok && http.WriteBody(tail);
        if (ok && http.ReadResponse(reply))
            return true;
        // Other failures end the loop at once; with RetrySend set there are at most three attempts
        // in all.
        if (!http.RetrySend)
            break;
    }
    return false;
}

// A call without a file, hence the handle -1. True needs both the transport to work and the reply
// to carry a value rather than a fault.
bool BugzillaCall(TWinHttp& http, const std::string& method, bool logon, const std::string& members, std::string& reply)
{
    return SendStreamed(http, http.Path + http.Script, RpcHead(http, method, logon) + members, -1, 0, XmlRpcTail,
                        reply) &&
           RpcReplyCounts(http, reply);
}

// The legal values of a field of "Bug.fields".
TDAUnicodeString BugzillaFieldValues(const std::string& reply, const std::string& field)
{
    TDAUnicodeString fieldStructs;
    XmlElementText(reply, "<member>|<struct>", nullptr, &fieldStructs);
    for (const std::u16string& s : fieldStructs) {
        // XmlElementText collects lists as UTF-16 but searches UTF-8, so each struct is converted
        // back before it is searched.
        const std::string text = Utf8(s);
        std::string name;
        XmlElementText(text, "<member>", &name, nullptr, "", "name", 0, true);
        if (!SameTextA(name, field))
            continue;
        std::string values;
        XmlElementText(text, "<member>", &values, nullptr, "values", "name");
        // The first struct with the wanted name decides, even if it has no values; the caller sees
        // an empty list either way and can try another name.
        TDAUnicodeString legal;
        XmlElementText(values, "<struct>|<member>", nullptr, &legal, "", "name", 0, true);
        return legal;
    }
    return {};
}

// Asks for the version without credentials to see whether the server can be used, then logs on and
// loads the lists. As with FogBugz, ServerUsable makes later calls return the remembered LoggedOn
// without a request.
bool BugzillaConnect(TWinHttp& http)
{
    if (http.ServerUsable)
        return http.LoggedOn;
    http.Script = "/xmlrpc.cgi";
    std::string reply;
    if (BugzillaCall(http, "Bugzilla.version", false, "", reply)) {
        http.ServerVersion = Wide(MemberValue(reply, "version", "string"));
        http.ServerUsable = !http.ServerVersion.empty();
    }
    if (!http.ServerUsable)
        return false;
    Position(http, 167);
    // The version call is repeated with credentials, so that its success stands for the logon.
    // With an empty account or password there is no attempt and LoggedOn isn't changed.
    if (!http.TrackerAccount.empty() && !http.TrackerPassword.empty())
        http.LoggedOn = BugzillaCall(http, "Bugzilla.version", true, "", reply);
    Position(http, 333);
    if (!http.LoggedOn)
        return false;
    TTrackerLists& lists = http.Lists;
    if (BugzillaCall(http, "Product.get_enterable_products", false, "", reply)) {
        Position(http, 500);
        // The first reply's struct content holds the product ids as a member, which is just the
        // parameter that Product.get takes, so it is passed on unparsed.
        const std::string ids = FirstText(reply, "<struct>");
        if (BugzillaCall(http, "Product.get", false, ids, reply)) {
            Position(http, 667);
            TDAUnicodeString products;
            XmlElementText(reply, "<member>|<struct>", nullptr, &products);
            for (const std::u16string& product : products) {
                const std::string text = Utf8(product);
                std::string name;
                XmlElementText(text, "<member>", &name, nullptr, "", "name", 0, true);
                if (name.empty())
                    continue;
                lists.Projects.push_back(Wide(name));
                std::string components, versions;
                XmlElementText(text, "<member>", &components, nullptr, "components", "name");
                XmlElementText(text, "<member>", &versions, nullptr, "versions", "name");
                // The components of all products share one flat list, with the product's name
                // beside each. Product A with x and y and product B with z give Areas x, y, z and
                // AreaProjects A, A, B. Versions are kept the same way.
                for (const std::u16string& c : StructNames(FirstText(components, "<array>"))) {
                    lists.Areas.push_back(c);
                    lists.AreaProjects.push_back(Wide(name));
                }
                for (const std::u16string& v : StructNames(FirstText(versions, "<array>"))) {
                    lists.Versions.push_back(v);
                    lists.VersionProjects.push_back(Wide(name));
                }
            }
        }
    }
    if (!lists.Projects.empty() && BugzillaCall(http, "Bug.fields", false, "", reply)) {
        lists.Priorities = BugzillaFieldValues(reply, "priority");
        lists.Severities = BugzillaFieldValues(reply, "bug_severity");
        // The field can be listed under either name; the second is tried when the first gave
        // nothing. The platform below works alike.
        if (lists.Severities.empty())
            lists.Severities = BugzillaFieldValues(reply, "severity");
        lists.OperatingSystems = BugzillaFieldValues(reply, "op_sys");
        lists.Platforms = BugzillaFieldValues(reply, "rep_platform");
        if (lists.Platforms.empty())
            lists.Platforms = BugzillaFieldValues(reply, "platform");
        Position(http, 833);
    }
    return http.ServerUsable && http.LoggedOn;
}

// ---------------------------------------------------------------------------
// Mantis

const char MantisScript[] = "/api/soap/mantisconnect.php";
// Closes the body and the envelope but not the method element, which the caller has to close
// first.
const char SoapTail[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Ends inside the open method element. The account and password come first because they are the
// first parameters of the Mantis methods that need a logon; the other parameters must follow them.
std::string SoapHead(TWinHttp& http, const std::string& method, bool logon)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                       "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><ns1:" +
                       method + " xmlns:ns1=\"ns1\">";
    if (logon)
        body += "<username xsi:type=\"xsd:string\">" + XmlEscaped(http.TrackerAccount) +
                "</username><password xsi:type=\"xsd:string\">" + XmlEscaped(http.TrackerPassword) + "</password>";
    return body;
}

// An empty return element counts as a failure, so a list call that finds nothing looks like a
// failed one to the caller, but without a new LastError.
bool MantisReplyCounts(TWinHttp& http, const std::string& reply, std::string& result)
{
    if (XmlElementText(reply, "<return", &result, nullptr) && !result.empty())
        return true;
    const std::string fault = FirstText(reply, "<faultstring");
    if (!fault.empty())
        http.LastError = Wide(fault);
    return false;
}

// The method element is closed after the parameters; the references follow beside it in the body,
// where href attributes among the parameters can point to them. The result is cleared first, so a
// failure leaves it empty unless a reply was read.
bool MantisCall(TWinHttp& http, const std::string& method, bool logon, const std::string& parameters,
                const std::string& references, std::string& result)
{
    std::string reply;
    result.clear();
    return SendStreamed(http, http.Path + MantisScript + std::string("/") + method,
                        SoapHead(http, method, logon) + parameters + "</ns1:" + method + ">" + references, -1, 0,
                        SoapTail, reply) &&
           MantisReplyCounts(http, reply, result);
}

std::string ProjectIdParameter(const std::u16string& id)
{
    return "<project_id xsi:type=\"xsd:integer\">" + XmlEscaped(id) + "</project_id>";
}

// The version call needs no account and decides ServerUsable; the project list is the first call
// with credentials and doubles as the logon test. Later calls return the remembered LoggedOn
// without a request.
bool MantisConnect(TWinHttp& http)
{
    if (http.ServerUsable)
        return http.LoggedOn;
    http.Script = MantisScript;
    std::string result;
    if (MantisCall(http, "mc_version", false, "", "", result)) {
        http.ServerVersion = Wide(result);
        http.ServerUsable = !result.empty();
    }
    if (!http.ServerUsable)
        return false;
    Position(http, 50);
    TTrackerLists& lists = http.Lists;
    if (!MantisCall(http, "mc_projects_get_user_accessible", true, "", "", result))
        return false;
    http.LoggedOn = true;
    Position(http, 100);
    // The result is the content of the return element, a row of sibling items; the added outer
    // element gives the search a single root.
    XmlElementText("<r>" + result + "</r>", "<item", nullptr, &lists.Projects, "", "name");
    XmlElementText("<r>" + result + "</r>", "<item", nullptr, &lists.ProjectIds, "", "id");
    // Stays empty when no level named "developer" is found; the user lists are then requested
    // without an access parameter.
    std::string access;
    if (MantisCall(http, "mc_enum_access_levels", true, "", "", result)) {
        std::string item;
        if (XmlElementText("<r>" + result + "</r>", "<item", &item, nullptr, "developer", "name"))
            access = "<access xsi:type=\"xsd:integer\">" + FirstText(item, "<id") + "</access>";
    }
    Position(http, 150);
    // A project needs both its name and its id, so the shorter list limits the loop.
    const int32_t n = static_cast<int32_t>(std::min(lists.Projects.size(), lists.ProjectIds.size()));
    // Spreads positions 150 to 850 over three steps per project. With 4 projects a step is 700 / 4
    // / 3 = 58, so i = 1 and k = 2 give 58 * 5 + 150 = 440. Above 233 projects the step rounds to
    // 0 and the position stays at 150. With n = 0 the loop doesn't run, so nothing divides by it.
    auto step = [&](int32_t i, int32_t k) { Position(http, 700 / n / 3 * (3 * i + k) + 150); };
    for (int32_t i = 0; i < n; ++i) {
        const std::u16string& project = lists.Projects[i];
        const std::string parameter = ProjectIdParameter(lists.ProjectIds[i]);
        TDAUnicodeString found;
        if (MantisCall(http, "mc_project_get_categories", true, parameter, "", result))
            XmlElementText("<r>" + result + "</r>", "<item", nullptr, &found);
        for (const std::u16string& c : found) {
            lists.Areas.push_back(c);
            lists.AreaProjects.push_back(project);
        }
        step(i, 1);
        // Without this, a failed version call would file the project's categories as its versions.
        found.clear();
        if (MantisCall(http, "mc_project_get_versions", true, parameter, "", result))
            XmlElementText("<r>" + result + "</r>", "<item", nullptr, &found, "", "name");
        for (const std::u16string& v : found) {
            lists.Versions.push_back(v);
            lists.VersionProjects.push_back(project);
        }
        step(i, 2);
        if (MantisCall(http, "mc_project_get_users", true, parameter + access, "", result)) {
            TDAUnicodeString names, ids;
            XmlElementText("<r>" + result + "</r>", "<item", nullptr, &names, "", "name");
            XmlElementText("<r>" + result + "</r>", "<item", nullptr, &ids, "", "id");
            // Users without a matching id are left out, which keeps Users, UserIds and
            // UserProjects at the same length and in the same order.
            for (size_t k = 0; k < names.size() && k < ids.size(); ++k) {
                lists.Users.push_back(names[k]);
                lists.UserIds.push_back(ids[k]);
                lists.UserProjects.push_back(project);
            }
        }
        step(i, 3);
    }
    if (MantisCall(http, "mc_enum_priorities", true, "", "", result)) {
        // Names and ids are read from the same items, so MatchInList can find a name and return
        // the id at its index.
        XmlElementText("<r>" + result + "</r>", "<item", nullptr, &lists.Priorities, "", "name");
        XmlElementText("<r>" + result + "</r>", "<item", nullptr, &lists.PriorityIds, "", "id");
    }
    Position(http, 900);
    if (MantisCall(http, "mc_enum_severities", true, "", "", result)) {
        XmlElementText("<r>" + result + "</r>", "<item", nullptr, &lists.Severities, "", "name");
        XmlElementText("<r>" + result + "</r>", "<item", nullptr, &lists.SeverityIds, "", "id");
    }
    Position(http, 950);
    return http.ServerUsable && http.LoggedOn;
}

} // namespace

// Replaces the value by the list's own spelling, or by the id at the same index. Without a match
// it becomes the first entry and the result is false, so a caller that ignores the result gets a
// default. With names Feature, Bug and ids 3, 7, "Bug" gives "7" and true, an unknown name "3" and
// false. An empty list leaves the value alone; a missing id gives an empty text.
bool MatchInList(std::u16string& value, const TDAUnicodeString& list, const TDAUnicodeString* ids)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (SameTextW(value, list[i])) {
            value = ids ? (i < ids->size() ? (*ids)[i] : u"") : list[i];
            return true;
        }
    }
    if (!list.empty())
        value = ids ? (ids->empty() ? u"" : (*ids)[0]) : list[0];
    return false;
}

// Like MatchInList, but limited to entries whose project matches. With the list ui, core, net and
// the projects A, B, B, the value "ui" in project B becomes "core", the first entry of B, and the
// result is false. A project without entries leaves the value unchanged.
bool MatchInProject(std::u16string& value, const TDAUnicodeString& list, const TDAUnicodeString& projects,
                    const std::u16string& project, const TDAUnicodeString* ids)
{
    // The index of the project's first entry, its default; -1 while none has been seen.
    int64_t first = -1;
    for (size_t i = 0; i < list.size() && i < projects.size(); ++i) {
        if (!SameTextW(projects[i], project))
            continue;
        if (first < 0)
            first = static_cast<int64_t>(i);
        if (SameTextW(value, list[i])) {
            value = ids ? (i < ids->size() ? (*ids)[i] : u"") : list[i];
            return true;
        }
    }
    if (first >= 0)
        value = ids ? (static_cast<size_t>(first) < ids->size() ? (*ids)[first] : u"") : list[first];
    return false;
}

// Returns a copy made under the lock. It is empty until a Mantis issue has been created in this
// process, and each further issue replaces it.
std::u16string LastMantisIssueId()
{
    std::lock_guard<std::mutex> lock(IssueLock);
    return LastIssue;
}

// Opens the files before any request, so unreadable files cost no logon. Then it matches the
// values against the server's lists, posts the new case with all files in one form and logs off.
bool FogBugzDelivery(TWinHttp& http, const std::u16string& title, const std::u16string& description,
                     const TDAUnicodeString& fieldNames, const TDAUnicodeString& sendAsNames,
                     const TDAUnicodeString& paths, IZXFields* fields, const std::u16string& callstackCrc,
                     const std::u16string& sender, const std::u16string& computerName, const std::u16string& version,
                     const std::u16string& assignTo, const std::u16string& area, const std::u16string& project)
{
    TOpenFiles open;
    if (!open.Open(http, paths) || !FogBugzConnect(http))
        return false;
    std::string result;
    // A session of its own: the token of FogBugzConnect is local to it and has been logged off
    // there.
    if (!FogBugzCommand(http, "logon", {{"email", http.TrackerAccount}, {"password", http.TrackerPassword}}, result))
        return false;
    const std::u16string token = Wide(FirstText(result, "<token>"));
    if (token.empty())
        return false;
    // Opened files are named without gaps: of three paths with the second not opened, the first
    // becomes File1 and the third File2. The highest number thus agrees with the count sent as
    // nFileCount.
    TDAUnicodeString names = fieldNames;
    names.resize(paths.size());
    int32_t number = 0;
    for (size_t i = 0; i < open.Files.Handles.size(); ++i)
        if (open.Files.Handles[i] >= 0)
            names[i] = u"File" + Wide(std::to_string(++number));
    NextArea(http);

    const TTrackerLists& lists = http.Lists;
    std::u16string projectValue = project, areaValue = area;
    // An unknown project isn't replaced by the first one that MatchInList filled in; both project
    // and area are sent empty instead.
    if (!MatchInList(projectValue, lists.Projects)) {
        projectValue.clear();
        areaValue.clear();
    } else if (!MatchInProject(areaValue, lists.Areas, lists.AreaProjects, projectValue)) {
        // An area unknown in this project gives way to the project's "not spam" area and, if that
        // is missing too, to an empty one. The default left by the first search is overwritten on
        // purpose of this order.
        areaValue = u"not spam";
        if (!MatchInProject(areaValue, lists.Areas, lists.AreaProjects, projectValue))
            areaValue.clear();
    }
    std::u16string category = u"bug";
    MatchInList(category, lists.Categories);
    // Cleared without a match, as otherwise the case would go to the first user of the list.
    std::u16string person = assignTo;
    if (!MatchInList(person, lists.Users))
        person.clear();

    std::shared_ptr<IZXFields> own;
    // Works on a copy so that the entries below don't end up in the settings; "own" keeps it alive
    // until the form is posted. Fields passed in by the caller are changed directly.
    if (!fields && http.Settings()) {
        own = http.Settings()->AddFields()->CopyFields();
        fields = own.get();
    }
    if (fields) {
        const std::pair<const char16_t*, std::u16string> entries[] = {
            {u"cmd", u"new"},
            {u"token", token},
            {u"sTitle", title},
            {u"sEvent", description},
            {u"sProject", projectValue},
            {u"sArea", areaValue},
            {u"sCategory", category},
            {u"sPersonAssignedTo", person},
            {u"sVersion", version},
            {u"sComputer", computerName},
            {u"sCustomerEmail", sender},
            {u"ixMailbox", sender},
            {u"sScoutDescription", callstackCrc},
            {u"nFileCount", Wide(std::to_string(open.Files.Opened))},
        };
        for (const auto& [name, value] : entries) {
            // A configured field of the same name is removed first, so that the value given here
            // replaces it.
            fields->RemoveField(name);
            fields->PutField(name, value);
        }
    }
    std::string reply;
    // A completed transfer isn't enough: the reply must also name the new case, since an error
    // also arrives as a normal reply.
    const bool ok = http.PostForm(http.Path + http.Script, u"", reply, fields, names, sendAsNames, open.Files.Sizes,
                                  open.Files.Handles) &&
                    PosTextA("<case ixBug=", reply) > 0;
    // Logs off whether or not the post worked. Its outcome isn't part of the result, which was
    // settled above.
    FogBugzCommand(http, "logoff", {{"token", token}}, result);
    return ok;
}

// Creates the bug first, because each attachment needs its id, and then sends the files one
// request at a time.
bool BugzillaDelivery(TWinHttp& http, const std::u16string& title, const std::u16string& description,
                      const TDAUnicodeString& /*fieldNames*/, const TDAUnicodeString& sendAsNames,
                      const TDAUnicodeString& paths, const std::u16string& callstackCrc,
                      const std::u16string& operatingSystem, const std::u16string& version,
                      const std::u16string& assignTo, const std::u16string& area, const std::u16string& project)
{
    TOpenFiles open;
    if (!open.Open(http, paths) || !BugzillaConnect(http))
        return false;
    const TTrackerLists& lists = http.Lists;
    std::u16string priority = u"P2", severity = u"normal", platform = u"PC";
    std::u16string product = project, component = area, versionValue = version, os = operatingSystem;
    // The product must be matched first: component and version are searched under the product's
    // final name, which may be the list's first entry rather than the requested one.
    MatchInList(product, lists.Projects);
    MatchInProject(component, lists.Areas, lists.AreaProjects, product);
    MatchInProject(versionValue, lists.Versions, lists.VersionProjects, product);
    // Falls back in two steps, to "other" and then to the first system the server lists; with an
    // empty list "other" is sent.
    if (!MatchInList(os, lists.OperatingSystems)) {
        os = u"other";
        MatchInList(os, lists.OperatingSystems);
    }
    MatchInList(priority, lists.Priorities);
    MatchInList(severity, lists.Severities);
    MatchInList(platform, lists.Platforms);
    // Empty values vanish in RpcMember, so without an assignee the request simply has no
    // assigned_to member.
    const std::string members =
        RpcMember("product", "string", XmlEscaped(product)) + RpcMember("component", "string", XmlEscaped(component)) +
        RpcMember("summary", "string", XmlEscaped(title)) + RpcMember("version", "string", XmlEscaped(versionValue)) +
        RpcMember("description", "string", XmlEscaped(description)) + RpcMember("op_sys", "string", XmlEscaped(os)) +
        RpcMember("alias", "string", XmlEscaped(callstackCrc)) + RpcMember("priority", "string", XmlEscaped(priority)) +
        RpcMember("severity", "string", XmlEscaped(severity)) + RpcMember("platform", "string", XmlEscaped(platform)) +
        RpcMember("assigned_to", "string", XmlEscaped(assignTo));
    std::string reply;
    const bool created = BugzillaCall(http, "Bug.create", true, members, reply);
    NextArea(http);
    const std::string id = created ? MemberValue(reply, "id", "int") : "";
    if (id.empty())
        return false;
    for (size_t i = 0; i < open.Files.Handles.size(); ++i) {
        // Files that weren't opened or have no content are skipped, while i still counts them, so
        // that it keeps pointing to the right name in sendAsNames.
        if (open.Files.Handles[i] < 0 || open.Files.Sizes[i] == 0)
            continue;
        const std::u16string sendAs = i < sendAsNames.size() ? sendAsNames[i] : u"";
        // Ends inside the open base64 element: SendStreamed puts the encoded file right behind it,
        // and the tail closes the element, its member and the request. The exclude_fields member
        // asks the server not to return the file's data in its reply.
        const std::string head =
            RpcHead(http, "Bug.add_attachment", true) + RpcMember("exclude_fields", "string", "data", true) +
            RpcMember("ids", "int", id, true) + RpcMember("file_name", "string", XmlEscaped(sendAs)) +
            RpcMember("summary", "string", XmlEscaped(sendAs)) +
            RpcMember("content_type", "string", MimeTypeOfFile(sendAs)) + "<member><name>data</name><value><base64>";
        const bool ok = SendStreamed(http, http.Path + http.Script, head, open.Files.Handles[i], open.Files.Sizes[i],
                                     std::string("</base64></value></member>") + XmlRpcTail, reply) &&
                        RpcReplyCounts(http, reply);
        NextArea(http);
        // The bug exists by now, so a false result can also mean a report that lacks some of its
        // files.
        if (!ok)
            return false;
    }
    return true;
}

// Resolves names to the ids that Mantis expects, creates the issue and then attaches each file in
// a request of its own. The issue is sent as linked elements: the parameter refers to number 1,
// which refers to project 2, handler 3, priority 4 and severity 5.
bool MantisDelivery(TWinHttp& http, const std::u16string& title, const std::u16string& description,
                    const TDAUnicodeString& /*fieldNames*/, const TDAUnicodeString& sendAsNames,
                    const TDAUnicodeString& paths, const std::u16string& /*callstackCrc*/,
                    const std::u16string& operatingSystem, const std::u16string& version,
                    const std::u16string& assignTo, const std::u16string& area, const std::u16string& project)
{
    TOpenFiles open;
    if (!open.Open(http, paths) || !MantisConnect(http))
        return false;
    const TTrackerLists& lists = http.Lists;
    std::u16string projectName = project;
    MatchInList(projectName, lists.Projects);
    // Searched in the same list as the name above, so both settle on the same entry, be it the
    // match or the first project. The name selects versions, users and categories; the id goes
    // into the request.
    std::u16string projectId = project;
    MatchInList(projectId, lists.Projects, &lists.ProjectIds);
    std::u16string versionValue = version;
    // The flag matters, since without a match versionValue may hold the project's first version;
    // the element is then left out instead of naming a wrong version.
    const bool hasVersion =
        !version.empty() && MatchInProject(versionValue, lists.Versions, lists.VersionProjects, projectName);
    std::u16string userId = assignTo;
    // On a match userId holds the numeric id rather than the name. An unknown user isn't replaced
    // by another one: the handler is left out.
    const bool hasHandler =
        !assignTo.empty() && MatchInProject(userId, lists.Users, lists.UserProjects, projectName, &lists.UserIds);
    std::u16string priority = u"normal", severity = u"crash";
    // The text is exchanged for its id here; without a match the issue carries no priority, and
    // severity is handled alike.
    const bool hasPriority = MatchInList(priority, lists.Priorities, &lists.PriorityIds);
    const bool hasSeverity = MatchInList(severity, lists.Severities, &lists.SeverityIds);
    // The result is ignored because a category is sent in any case: the requested one, else the
    // project's first, else the text as given.
    std::u16string category = area;
    MatchInProject(category, lists.Areas, lists.AreaProjects, projectName);

    std::string refs = "<ns2:IssueData id=\"1\" xsi:type=\"ns2:IssueData\" xmlns:ns2=\"ns2\"><project href=\"#2\"/>";
    if (hasVersion)
        refs += "<version xsi:type=\"xsd:string\">" + XmlEscaped(versionValue) + "</version>";
    if (hasHandler)
        refs += "<handler href=\"#3\"/>";
    if (hasPriority)
        refs += "<priority href=\"#4\"/>";
    if (hasSeverity)
        refs += "<severity href=\"#5\"/>";
    refs += "<summary xsi:type=\"xsd:string\">" + XmlEscaped(title) + "</summary>";
    refs += "<category xsi:type=\"xsd:string\">" + XmlEscaped(category) + "</category>";
    refs += "<os xsi:type=\"xsd:string\">" + XmlEscaped(operatingSystem) + "</os>";
    refs += "<description xsi:type=\"xsd:string\">" + XmlEscaped(description) + "</description>";
    refs += "</ns2:IssueData>";
    refs += "<ns2:project id=\"2\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" + XmlEscaped(projectId) +
            "</id></ns2:project>";
    // Tested with the same flag as the href above: a reference without its element, or the
    // reverse, would make the request inconsistent.
    if (hasHandler)
        refs += "<ns2:handler id=\"3\" xsi:type=\"ns2:AccountData\"><id xsi:type=\"xsd:long\">" + XmlEscaped(userId) +
                "</id></ns2:handler>";
    if (hasPriority)
        refs += "<ns2:priority id=\"4\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" + XmlEscaped(priority) +
                "</id></ns2:priority>";
    if (hasSeverity)
        refs += "<ns2:severity id=\"5\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" + XmlEscaped(severity) +
                "</id></ns2:severity>";
    std::string issue;
    const bool created = MantisCall(http, "mc_issue_add", true, "<issue href=\"#1\"/>", refs, issue);
    NextArea(http);
    if (!created || issue.empty())
        return false;
    {
        // Stored before the attachments are sent, so the id can be read even if one of them fails.
        // The block releases the lock before the uploads begin.
        std::lock_guard<std::mutex> lock(IssueLock);
        LastIssue = Wide(issue);
    }
    for (size_t i = 0; i < open.Files.Handles.size(); ++i) {
        if (open.Files.Handles[i] < 0 || open.Files.Sizes[i] == 0)
            continue;
        const std::u16string sendAs = i < sendAsNames.size() ? sendAsNames[i] : u"";
        // Built by hand rather than through MantisCall, which sends no file. The head stops inside
        // the content element, where the Base64 data follows.
        const std::string head = SoapHead(http, "mc_issue_attachment_add", true) + "<issue_id xsi:type=\"xsd:long\">" +
                                 XmlEscaped(Wide(issue)) + "</issue_id>" + "<name xsi:type=\"xsd:string\">" +
                                 XmlEscaped(sendAs) + "</name>" + "<file_type xsi:type=\"xsd:string\">" +
                                 MimeTypeOfFile(sendAs) + "</file_type>" + "<content xsi:type=\"xsd:base64Binary\">";
        std::string reply, result;
        // The tail closes the method element as well, which MantisCall does for the other
        // requests.
        const bool ok = SendStreamed(http, http.Path + MantisScript + std::string("/mc_issue_attachment_add"), head,
                                     open.Files.Handles[i], open.Files.Sizes[i],
                                     std::string("</content></ns1:mc_issue_attachment_add>") + SoapTail, reply) &&
                        MantisReplyCounts(http, reply, result);
        NextArea(http);
        if (!ok)
            return false;
    }
    return true;
}
