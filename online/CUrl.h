// CUrl: an absolute URL split into its parts, readable and changeable one by
// one, and put together again; the query string is kept as an ordered list of
// name/value parameters. Nothing else in the program builds URLs this way
// (service URLs are joined as plain text); the class stands on its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CUrl {
public:
    // The whole URL. Setting it parses the text; a text that is not an
    // absolute URL raises a run-time error whose description starts with
    // "Invalid URL:" and a line end.
    std::string Href() const;
    void Href(const std::string& url);

    std::string PathUrl() const;    // HostUrl + folder path
    std::string PageUrl() const;    // PathUrl + page
    std::string AfterPage() const;  // ";parameters", "?query", "#fragment" when present
    std::string Parameters() const { return parameters_; }
    std::string Port() const { return port_; }
    std::string Host() const;       // subdomain.domain, or the host as given
    std::string HostUrl() const;    // scheme//[login@]host[:port]
    std::string Domain() const { return domain_; }
    void Domain(const std::string& text) { domain_ = text; }
    std::string Subdomain() const { return subdomain_; }
    void Subdomain(const std::string& text) { subdomain_ = text; }
    std::string Path() const { return folder_; }
    std::string Scheme() const { return scheme_; }  // with its ":"
    void Scheme(const std::string& text) { scheme_ = text; }
    std::string QueryString() const;
    // Replaces the parameters by those of a query text ("a=1&b").
    void Query(const std::string& query);
    std::vector<std::string> ParamNames() const;
    std::vector<std::string> ParamValues() const;
    // Puts each name with the value at the same place; both lists must be
    // equally long ("Array must have the same lbound and ubound").
    void PutParams(const std::vector<std::string>& names, const std::vector<std::string>& values);
    // The value of the named parameter; "" when there is none.
    std::string GetParam(const std::string& name) const;
    // Replaces the value of the named parameter, or appends it.
    void PutParam(const std::string& name, const std::string& value);
    std::string Login() const { return login_; }
    void Login(const std::string& text) { login_ = text; }
    std::string Page() const { return page_; }
    std::string PagePath() const { return folder_ + page_; }
    void Page(const std::string& text) { page_ = text; }
    std::string Fragment() const { return fragment_; }
    void Fragment(const std::string& text) { fragment_ = text; }

private:
    void Clear();
    void SplitHost();
    void SplitPath();

    std::string host_, domain_, subdomain_, folder_, page_, fullPath_, port_, scheme_, fragment_,
        parameters_, login_;
    std::vector<std::pair<std::string, std::string>> params_;
};
