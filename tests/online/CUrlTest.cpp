#include <gtest/gtest.h>

#include "core/Runtime.h"
#include "online/CUrl.h"

namespace {

struct Parts {
    std::string url, scheme, login, host, subdomain, domain, port, path, page, parameters, query, fragment;
};

}  // namespace

TEST(CUrl, SplitsEveryPiece) {
    const Parts cases[] = {
        // url, scheme, login, host, subdomain, domain, port, folder, page, parameters, query, fragment
        {"http://www.example.com/", "http:", "", "www.example.com", "www", "example.com", "", "/", "", "", "", ""},
        {"https://user@shop.mail.example.co:8080/a/b/page.php;jsession=1?x=1&y=two#top", "https:", "user",
         "shop.mail.example.co", "shop.mail", "example.co", "8080", "/a/b/", "page.php", "jsession=1", "x=1&y=two",
         "top"},
        {"HTTP://Example.COM", "HTTP:", "", "Example.COM", "", "Example.COM", "", "", "", "", "", ""},
        {"http://127.0.0.1:8000/x/y", "http:", "", "127.0.0.1", "", "", "8000", "/x/y", "", "", "", ""},
        {"http://LocalHost/index.html?q", "http:", "", "LocalHost", "", "", "", "/", "index.html", "", "q", ""},
        {"ftp://intranet/files/", "ftp:", "", "intranet", "", "", "", "/files/", "", "", "", ""},
        {"http://a.b.c.d.org/p.q/r.s#f", "http:", "", "a.b.c.d.org", "a.b.c", "d.org", "", "/p.q/", "r.s", "", "",
         "f"},
        {"http://example.com:/?a=1", "http:", "", "example.com", "", "example.com", "", "/", "", "", "a=1", ""},
    };
    for (const auto& c : cases) {
        CUrl url;
        url.Href(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(url.Scheme(), c.scheme);
        EXPECT_EQ(url.Login(), c.login);
        EXPECT_EQ(url.Host(), c.subdomain.empty() && c.domain.empty() ? c.host
                              : c.subdomain.empty()                   ? c.domain
                                                                      : c.subdomain + "." + c.domain);
        EXPECT_EQ(url.Subdomain(), c.subdomain);
        EXPECT_EQ(url.Domain(), c.domain);
        EXPECT_EQ(url.Port(), c.port);
        EXPECT_EQ(url.Path(), c.path);
        EXPECT_EQ(url.Page(), c.page);
        EXPECT_EQ(url.Parameters(), c.parameters);
        EXPECT_EQ(url.QueryString(), c.query);
        EXPECT_EQ(url.Fragment(), c.fragment);
        EXPECT_EQ(url.PagePath(), c.path + c.page);
    }
}

TEST(CUrl, PutsTheUrlTogetherAgain) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://user@shop.example.com:8080/a/page.php;s=1?x=1&y=two#top",
         "https://user@shop.example.com:8080/a/page.php;s=1?x=1&y=two#top"},
        {"http://example.com", "http://example.com"},
        // A value is trimmed; a parameter without a value is its name alone.
        {"http://example.com/?a= 1 &b=&c", "http://example.com/?a=1&b&c"},
        // The value is everything after the first "=".
        {"http://example.com/q?k=a=b", "http://example.com/q?k=a=b"},
    };
    for (const auto& c : cases) {
        CUrl url;
        url.Href(c.in);
        EXPECT_EQ(url.Href(), c.out) << c.in;
    }
}

TEST(CUrl, ChangedPartsShowInTheWholeUrl) {
    CUrl url;
    url.Href("http://www.example.com/dir/page.htm?a=1#x");
    url.Scheme("https:");
    url.Subdomain("shop");
    url.Domain("example.org");
    url.Login("ann");
    url.Page("other.php");
    url.Fragment("");
    url.PutParam("a", "2");
    url.PutParam("b", "3");
    EXPECT_EQ(url.HostUrl(), "https://ann@shop.example.org");
    EXPECT_EQ(url.PathUrl(), "https://ann@shop.example.org/dir/");
    EXPECT_EQ(url.PageUrl(), "https://ann@shop.example.org/dir/other.php");
    EXPECT_EQ(url.AfterPage(), "?a=2&b=3");
    EXPECT_EQ(url.Href(), "https://ann@shop.example.org/dir/other.php?a=2&b=3");
    EXPECT_EQ(url.GetParam("b"), "3");
    EXPECT_EQ(url.GetParam("none"), "");
}

TEST(CUrl, ParametersInOrder) {
    CUrl url;
    url.Href("http://example.com/?z=26&a=1&m");
    EXPECT_EQ(url.ParamNames(), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(url.ParamValues(), (std::vector<std::string>{"26", "1", ""}));
    url.PutParams({"a", "n"}, {"one", "14"});
    EXPECT_EQ(url.QueryString(), "z=26&a=one&m&n=14");
    url.Query("only=1");
    EXPECT_EQ(url.QueryString(), "only=1");

    try {
        url.PutParams({"a", "b"}, {"1"});
        FAIL() << "unequal lists were taken";
    } catch (const qov::RuntimeError& e) {
        EXPECT_EQ(e.Description, "Array must have the same lbound and ubound");
    }
    EXPECT_EQ(url.QueryString(), "only=1");
}

TEST(CUrl, ANewUrlForgetsTheOldOne) {
    CUrl url;
    url.Href("https://ann@www.example.com:81/a/b.php;p?q=1#f");
    url.Href("http://example.org");
    EXPECT_EQ(url.Href(), "http://example.org");
    EXPECT_EQ(url.ParamNames().size(), 0u);
}

TEST(CUrl, TextThatIsNoUrlIsRefused) {
    for (const char* text : {"www.example.com", "", "mailto:ann@example.com"}) {
        CUrl url;
        try {
            url.Href(text);
            ADD_FAILURE() << "taken: " << text;
        } catch (const qov::RuntimeError& e) {
            EXPECT_EQ(e.Description.rfind("Invalid URL:\r\n", 0), 0u) << e.Description;
        }
    }
}
