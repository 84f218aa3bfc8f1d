// What a request says about itself: the media type of a sign-in's body and the host name a
// request was sent to, read as the HTTP grammar has them and never by a substring.
#include <gtest/gtest.h>

#include "host/request_checks.h"

namespace zade::test {
namespace {

using host::hostAllowed;
using host::mediaTypeIsJson;

TEST(RequestChecks, TheMediaTypeIsJsonByTypeAndSubtypeAlone) {
  struct Case {
    const char* contentType;
    bool json;
  } cases[] = {
      {"application/json", true},
      {"Application/JSON", true},
      {"application/json; charset=utf-8", true},
      {"APPLICATION/json ;charset=UTF-8", true},
      {" application/json\t", true},
      {"text/plain;charset=application/json", false},  // the type is text/plain
      {"multipart/form-data; boundary=application/json", false},
      {"text/plain; application/json", false},
      {"application/jsonp", false},
      {"application/json-seq", false},
      {"application/problem+json", false},
      {"xapplication/json", false},
      {"application/ json", false},
      {"application/json, text/plain", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mediaTypeIsJson(c.contentType), c.json) << '"' << c.contentType << '"';
}

TEST(RequestChecks, TheHostIsOneOfTheAllowedNamesWhateverItsPortOrCase) {
  // Entries as an administrator may write them: with a port, an IPv6 address bare or in brackets.
  const std::vector<std::string> allowed{"localhost", "127.0.0.1", "zade-srv:8080", "::1", "[fe80::2]", "Nomina.Example.COM"};
  struct Case {
    const char* host;
    bool allowed;
  } cases[] = {
      {"localhost", true},
      {"localhost:8080", true},
      {"LOCALHOST:80", true},
      {"localhost.", true},  // the same name written as absolute
      {"127.0.0.1:8080", true},
      {"zade-srv:8080", true},
      {"zade-srv:9090", true},  // the port is never the host's name
      {"[fe80::2]:8080", true},
      {"[::1]:8080", true},
      {"[::1]", true},
      {"nomina.example.com", true},
      {" nomina.example.com:443 ", true},
      {"evil.example", false},  // a name of another site pointed at this server
      {"evil.example:8080", false},
      {"localhost.evil.example", false},
      {"evil-localhost", false},
      {"127.0.0.2:8080", false},
      {"localhost:80:80", false},
      {"localhost:http", false},
      {"localhost:123456", false},
      {"::1", false},  // an IPv6 address goes in brackets
      {"[::1", false},
      {"[::1]x", false},
      {":8080", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hostAllowed(c.host, allowed), c.allowed) << '"' << c.host << '"';
}

TEST(RequestChecks, ByDefaultAServerAnswersToItsAddressLocalhostAndItsName) {
  auto hosts = host::defaultAllowedHosts("127.0.0.1");
  EXPECT_TRUE(hostAllowed("127.0.0.1:8080", hosts));
  EXPECT_TRUE(hostAllowed("localhost:8080", hosts));
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_TRUE(hostAllowed(std::string(name) + ":8080", hosts));
  EXPECT_FALSE(hostAllowed("evil.example:8080", hosts));
  EXPECT_FALSE(hostAllowed("10.1.2.3:8080", hosts));
  // Listening everywhere, each address of the machine is one it may be called by.
  auto everywhere = host::defaultAllowedHosts("0.0.0.0");
  EXPECT_TRUE(hostAllowed("127.0.0.1:8080", everywhere));
  EXPECT_FALSE(hostAllowed("evil.example", everywhere));
  EXPECT_EQ(host::splitList(" a, ,b ,"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zade::test
