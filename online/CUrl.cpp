/*
 * Splits an absolute URL into its parts with one regular expression, then refines two of them: the
 * host into subdomain and domain, and the path into folder and page. The getters join these parts
 * back together, so Href() rebuilds the URL from whatever the setters have changed. The query is
 * kept only as an ordered list of name/value pairs and is rewritten from that list on output.
 * Setting Href clears every part first, so nothing from an earlier URL survives a new parse.
 */
#include "online/CUrl.h"

#include <regex>

#include "core/ErrorHandler.h"
#include "core/TextUtil.h"

namespace {

// The URL expression, one capture group per part; the comment gives the
// group's number among the sub-matches (std::smatch counts them from 1).
constexpr const char* kUrlPattern =
    "(.*?:)//"          // 0 scheme, with its ":"
    "(?:([^.?]+)@)?"    // 1 login
    "([^:?#/]*)"        // 2 host
    "(?:\\:(\\d*))?"    // 3 port
    "(/[^;?#]*)?"       // 4 path
    "(?:;([^?#]*))?"    // 5 parameters
    "(?:\\?([^#]*))?"   // 6 query
    "(?:\\#(.*))?";     // 7 fragment

// A host's subdomain (with its final ".") and its domain (the last two labels).
constexpr const char* kHostPattern = "((?:[^:?#/]*\\.)*)([^.]+\\.[^.]+)";

// Each expression is built once; the program has one thread.
const std::regex& UrlExpression() {
    static const std::regex expression(kUrlPattern, std::regex::ECMAScript | std::regex::icase);
    return expression;
}

const std::regex& HostExpression() {
    static const std::regex expression(kHostPattern, std::regex::ECMAScript | std::regex::icase);
    return expression;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void CUrl::Clear() {
    host_.clear();
    domain_.clear();
    subdomain_.clear();
    folder_.clear();
    page_.clear();
    fullPath_.clear();
    port_.clear();
    scheme_.clear();
    fragment_.clear();
    parameters_.clear();
    login_.clear();
    params_.clear();
}

void CUrl::Href(const std::string& url) {
    Clear();
    try {
        std::smatch match;
        if (!std::regex_search(url, match, UrlExpression())) qov::Raise(qov::errInvalidCall);
        // Slot k receives capture group k+1; the query slot is null because its text is split into
        // params_ by Query instead of being stored whole.
        std::string* parts[] = {&scheme_, &login_, &host_, &port_, &fullPath_, &parameters_, nullptr, &fragment_};
        for (size_t k = 0; k < 8; ++k) {
            std::string text = match[k + 1].str();
            // A part that is absent keeps the empty value that Clear gave it.
            if (text.empty()) continue;
            if (parts[k]) *parts[k] = text;
            else Query(text);
        }
        SplitHost();
        SplitPath();
    } catch (const qov::RuntimeError& e) {
        // Both kinds of failure, a text with no "//" or an error thrown by the regex engine, come
        // out as one run-time error whose description starts with "Invalid URL:".
        qov::Raise(e.Number, "Invalid URL:\r\n" + e.Description);
    } catch (const std::exception& e) {
        qov::Raise(qov::errInvalidCall, std::string("Invalid URL:\r\n") + e.what());
    }
}

void CUrl::SplitHost() {
    if (host_.empty()) return;
    // An address or the local machine has no domain to split off.
    if ((IsDigit(host_.front()) && IsDigit(host_.back())) || qov::LCase(host_) == "localhost") return;
    std::smatch match;
    // A single label ("intranet") has no domain either; Host gives it back as it is.
    if (!std::regex_search(host_, match, HostExpression())) return;
    subdomain_ = match[1].str();
    if (!subdomain_.empty()) subdomain_.pop_back();
    domain_ = match[2].str();
}

void CUrl::SplitPath() {
    if (fullPath_.empty()) return;
    // The regex makes the path start with "/", so the slash is always found. "/docs/index.html"
    // gives folder "/docs/" and page "index.html"; "/docs/api" has no dot in its last segment and
    // becomes all folder.
    size_t slash = fullPath_.rfind('/');
    std::string last = fullPath_.substr(slash + 1);
    if (last.find('.') != std::string::npos) {
        page_ = last;
        folder_ = fullPath_.substr(0, slash + 1);
    } else {
        folder_ = fullPath_;
    }
}

std::string CUrl::Host() const {
    if (subdomain_.empty() && domain_.empty()) return host_;
    if (subdomain_.empty()) return domain_;
    return subdomain_ + "." + domain_;
}

std::string CUrl::HostUrl() const {
    std::string url = scheme_ + "//";
    if (!login_.empty()) url += login_ + "@";
    url += Host();
    if (!port_.empty()) url += ":" + port_;
    return url;
}

std::string CUrl::PathUrl() const { return HostUrl() + folder_; }

std::string CUrl::PageUrl() const { return PathUrl() + page_; }

std::string CUrl::AfterPage() const {
    std::string text;
    if (!parameters_.empty()) text += ";" + parameters_;
    std::string query = QueryString();
    if (!query.empty()) text += "?" + query;
    if (!fragment_.empty()) text += "#" + fragment_;
    return text;
}

std::string CUrl::Href() const { return PageUrl() + AfterPage(); }

std::string CUrl::QueryString() const {
    std::string text;
    for (size_t k = 0; k < params_.size(); ++k) {
        if (k > 0) text += "&";
        text += params_[k].first;
        // Values are trimmed, and an empty value drops its "=", so the query "a=&b" is written
        // back as "a&b".
        std::string value = qov::Trim(params_[k].second);
        if (!value.empty()) text += "=" + value;
    }
    return text;
}

void CUrl::Query(const std::string& query) {
    params_.clear();
    size_t start = 0;
    for (;;) {
        size_t amp = query.find('&', start);
        // A piece without "=" becomes a name with an empty value; a direct call with "" yields one
        // pair with empty name and value.
        std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t equals = piece.find('=');
        if (equals == std::string::npos) params_.emplace_back(piece, std::string());
        else params_.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
}

std::vector<std::string> CUrl::ParamNames() const {
    std::vector<std::string> names;
    for (const auto& p : params_) names.push_back(p.first);
    return names;
}

std::vector<std::string> CUrl::ParamValues() const {
    std::vector<std::string> values;
    for (const auto& p : params_) values.push_back(p.second);
    return values;
}

void CUrl::PutParams(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    // The length check is made before the trap is set up, so a mismatch reaches the caller and no
    // parameter is set.
    if (names.size() != values.size()) qov::Raise(qov::errInvalidCall, "Array must have the same lbound and ubound");
    qov::ErrorTrap trap("CUrl", "PutParams");
    for (size_t k = 0; k < names.size(); ++k) trap.Do([&] { PutParam(names[k], values[k]); });
}

std::string CUrl::GetParam(const std::string& name) const {
    qov::ErrorTrap trap("CUrl", "GetParam");
    std::string value;
    trap.Do([&] {
        // Only the first parameter with a matching name counts, both here and in PutParam; later
        // duplicates are neither read nor changed.
        for (const auto& p : params_)
            if (p.first == name) {
                value = p.second;
                return;
            }
    });
    return value;
}

void CUrl::PutParam(const std::string& name, const std::string& value) {
    qov::ErrorTrap trap("CUrl", "PutParam");
    trap.Do([&] {
        for (auto& p : params_)
            if (p.first == name) {
                p.second = value;
                return;
            }
        params_.emplace_back(name, value);
    });
}
