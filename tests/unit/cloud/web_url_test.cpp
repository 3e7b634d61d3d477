// The URL rules against what a browser makes of the same texts (the expected parts were read
// from a WHATWG URL implementation).
#include "cloud/web_url.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ql {
namespace {

// Rows that must be refused leave the other pointers null, so those may be read only after the
// scheme was checked. A null address alone means that the request address is not compared.
struct UrlCase {
  const char* text;
  const char* scheme;  // nullptr: not an absolute URL
  const char* host;
  int port;  // 0: the default
  const char* username;
  const char* password;
  const char* address;  // what a request is sent to
};

const UrlCase kCases[] = {
    {"https://API.Quorlin.app/x", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/x"},
    {"  https://api.quorlin.app/a b?q=1 2#frag\n", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/a%20b?q=1%202"},
    {"https:api.quorlin.app/x", "https", "api.quorlin.app", 0, "", "", "https://api.quorlin.app/x"},
    {"https:\\\\api.quorlin.app\\a\\..\\b", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/b"},
    {"https://api.quorlin.app:443/x", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/x"},
    {"https://api.quorlin.app:8443/x", "https", "api.quorlin.app", 8443, "", "",
     "https://api.quorlin.app:8443/x"},
    {"https://u@api.quorlin.app/", "https", "api.quorlin.app", 0, "u", "",
     "https://api.quorlin.app/"},
    {"https://:p@api.quorlin.app/", "https", "api.quorlin.app", 0, "", "p",
     "https://api.quorlin.app/"},
    {"https://@api.quorlin.app/", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/"},
    {"https://evil.com@api.quorlin.app/", "https", "api.quorlin.app", 0, "evil.com", "",
     "https://api.quorlin.app/"},
    {"https://api.quorlin.app@evil.com/", "https", "evil.com", 0, "api.quorlin.app", "",
     "https://evil.com/"},
    {"https://api.quorlin.app%2eevil.com/", "https", "api.quorlin.app.evil.com", 0, "", "",
     "https://api.quorlin.app.evil.com/"},
    {"https://%61pi.quorlin.app/", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/"},
    {"https://api.quorlin.app./", "https", "api.quorlin.app.", 0, "", "",
     "https://api.quorlin.app./"},
    {"https://0x7f.1/", "https", "127.0.0.1", 0, "", "", "https://127.0.0.1/"},
    {"https://2130706433/", "https", "127.0.0.1", 0, "", "", "https://127.0.0.1/"},
    {"https://[::1]:8/x", "https", "[::1]", 8, "", "", "https://[::1]:8/x"},
    {"https://api.quorlin.app/%2e%2E/./x/.", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/x/"},
    {"https://ap\ti.quorlin.app/", "https", "api.quorlin.app", 0, "", "",
     "https://api.quorlin.app/"},
    {"https://a/?x=\xC3\xA9'", "https", "a", 0, "", "", "https://a/?x=%C3%A9%27"},
    {"http://api.quorlin.app/", "http", "api.quorlin.app", 0, "", "", "http://api.quorlin.app/"},
    {"mailto:a@b", "mailto", "", 0, "", "", nullptr},
    {"https://127.0.0.1:99999/", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"https://api .quorlin.app/", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"https://", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"https://u@/x", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"/relative", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"api.quorlin.app/x", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"https://256.1.1.1/", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"https://1.2.3.4.5/", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {"https://[::1/", nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

// Control characters shown as escapes, so the case names stay on one line.
void PrintTo(const UrlCase& c, std::ostream* os) {
  for (const char* p = c.text; *p; ++p) {
    // Where char is signed, the bytes of "é" are negative and would count as control characters
    // without the cast. A tab is printed as \x9.
    if (static_cast<unsigned char>(*p) < 0x20) {
      *os << "\\x" << std::hex << static_cast<int>(*p) << std::dec;
    } else {
      *os << *p;
    }
  }
}

class WebUrlRules : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebUrlRules, ReadsTheTextAsABrowserDoes) {
  const UrlCase& c = GetParam();
  auto url = parse_web_url(c.text);
  if (!c.scheme) {
    // The streamed part is evaluated only when the expectation fails, which means a URL was read,
    // so url-> is valid there.
    EXPECT_FALSE(url.ok()) << c.text << " read as " << url->request_address();
    // The remaining fields of such a row are null and must not reach the string comparisons below.
    return;
  }
  ASSERT_TRUE(url.ok()) << c.text;
  EXPECT_EQ(url->scheme, c.scheme);
  EXPECT_EQ(url->host, c.host);
  // A port that is the scheme's default reads as absent: ":443" on https gives 0, ":8443" gives
  // 8443.
  EXPECT_EQ(url->port.value_or(0), c.port);
  // An "@" with nothing before it leaves both parts empty, just as if it were not there.
  EXPECT_EQ(url->username, c.username);
  EXPECT_EQ(url->password, c.password);
  if (c.address) {
    // The address carries neither credentials nor fragment, and its dot segments are resolved:
    // "/%2e%2E/./x/." becomes "/x/", because an encoded dot counts as a dot.
    EXPECT_EQ(url->request_address(), c.address);
  }
}

// Without this the TEST_P body would not run for any row.
INSTANTIATE_TEST_SUITE_P(Cases, WebUrlRules, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace ql
