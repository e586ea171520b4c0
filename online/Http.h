// The one way the program talks HTTP to the analysis service: a plain GET of an
// absolute URL through WinINet, the whole body back as ANSI text, "" on any failure.
//
// Every value is percent-encoded where it is placed into a query string
// (UrlValueEncoded; ServicePath::Url does it for its pairs), so a standard
// query-string decoder on the server gives back the very text that was meant,
// whatever its bytes; the "?", "&" and "=" between the pairs stay raw. The
// category upload batches are also made safe by UploadVariableReplace.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace ModMain {
// `value` as it goes into a query string: every byte a standard decoder would
// change or a request line cannot carry raw is percent-encoded with upper-case
// digits: control characters, blank, the double quote, "#", "%", "&", "+",
// backslash and every byte from 0x7F up. Every other byte stays as it is
// ("|", "{amp}", "/").
std::string UrlValueEncoded(const std::string& value);

// `url` as it goes on the wire: control characters (CR and LF among them),
// blanks and backslashes percent-encoded ("%0D", "%20", "%5C"); every other
// byte as it is. A URL whose values were encoded passes unchanged; this keeps
// any text outside them from splitting the request line.
std::string UrlBytesEscaped(const std::string& url);

// Fetches `url` (agent "VB OpenUrl", never from the cache, the system's proxy
// settings; sent as UrlBytesEscaped gives it) and returns the body; "" when anything fails. An error page of the
// server is a body like any other. Yields to the message loop before every
// 2048-byte read.
std::string RetrieveWebData(const std::string& url);
}  // namespace ModMain

namespace ModGeneral {
// RetrieveWebData, unless "Alternate Connection" is set and `force` is false:
// then nothing is sent and "" comes back at once. Every upload and notice
// passes false; only the error log's second report passes true.
std::string SendInetData(const std::string& url, bool force);

// `text` with every "&", "?", "#" and "'" replaced by one blank, so an upload
// batch can neither split nor cut the query at the server.
std::string UploadVariableReplace(const std::string& text);
}  // namespace ModGeneral

// Every path the program uses on the analysis service's web server. The query
// keys each path takes are listed beside it, in the order they are joined.
namespace ServicePath {
// begin, version, context, backupath, globalsetting, localsetting -> scan id (fetch)
inline constexpr const char* kGetId = "/new_analyze/qov_get_id.php";
// query_string = a batch of records (send; the reply is ignored)
inline constexpr const char* kBho = "/new_analyze/analyze_bho.php";
inline constexpr const char* kActiveX = "/new_analyze/analyze_activex.php";
inline constexpr const char* kStartup = "/new_analyze/analyze_startup.php";
inline constexpr const char* kHijacker = "/new_analyze/analyze_hijacker.php";
inline constexpr const char* kUninstall = "/new_analyze/analyze_uninstall.php";
inline constexpr const char* kToolbar = "/new_analyze/analyze_toolbar.php";
inline constexpr const char* kProcesses = "/new_analyze/analyze_processes.php";
inline constexpr const char* kLsp = "/new_analyze/analyze_lsp.php";
inline constexpr const char* kShellExt = "/new_analyze/analyze_shellext.php";
inline constexpr const char* kDistribution = "/new_analyze/analyze_distribution.php";
// hash = a batch of digest records, or properties = a batch of property records (send)
inline constexpr const char* kHashLoader = "/new_analyze/hash_loader.php";
// query_string = one MD5 text -> verdict digit (fetch)
inline constexpr const char* kQuickMd5 = "/new_analyze/quick_analyze_md5.php";
// folder = one folder path -> "|"-separated answer (fetch)
inline constexpr const char* kQuickFolder = "/new_analyze/quick_analyze_folder.php";
// uniqueid -> "|"-separated list of wanted sample files (fetch)
inline constexpr const char* kWantedFiles = "/spyware/client/qov/files.php";
// uniqueid (send)
inline constexpr const char* kFilesChangeStatus = "/spyware/client/qov/files_change_status.php";
// unique_id, email (send)
inline constexpr const char* kScheduleNotify = "/spyware/client/schedule_notify.php";
// no query -> "major.minor.revision" (fetch)
inline constexpr const char* kGetVersion = "/update/get_version.php";
// v1 = "QOV30", ec = "0", et = error text, then " & av=" version, os (send)
inline constexpr const char* kClientError = "/update/client_error.php";
// query_string with an empty value (send, forced)
inline constexpr const char* kErrorUpload = "/update/qov_upload.php";
// unique_id, mi -> removal-instruction XML (fetch)
inline constexpr const char* kGetXml = "/spyware/results/get_xml.php";
// uniqueid[, mi] (opened in the browser)
inline constexpr const char* kResults = "/spyware/results/new_results.php";
// no query (opened in the browser)
inline constexpr const char* kSpywareList = "/spyware/spyware-adware-software.php";
// kMalwarePage + name + ".php" (opened in the browser)
inline constexpr const char* kMalwarePage = "/spyware/malware/";
// the installer of a newer version (opened in the browser)
inline constexpr const char* kDownload = "/download/zoruzuvo.exe";
// no query -> the caller's address as the server sees it, as text (fetch)
inline constexpr const char* kIpEcho = "/update/ip_echo.php";
// the server's home page (opened in the browser)
inline constexpr const char* kHome = "/";

// The service URL of `path` with `query` joined as key=value pairs by "&" in the
// given order, each value passed through UrlValueEncoded:
// Url(kWantedFiles, {{"uniqueid", id}}).
std::string Url(const std::string& path,
                std::initializer_list<std::pair<const char*, std::string>> query = {});
}  // namespace ServicePath
