// What a request says about itself: the media type of a sign-in's body and the host name a
// request was sent to, read as the HTTP grammar has them and never by a substring.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netdb.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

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

// The process may open no netlink socket from here on: socket(AF_NETLINK, ...) fails with
// EAFNOSUPPORT, as under the unit's RestrictAddressFamilies.
bool denyNetlink() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// Listening everywhere, the server answers to each address of the machine, also where it may
// open no netlink socket (the shipped unit): a monitor asking for /api/health by the machine's
// address is not told 421. The listing under the restriction runs in a process of its own.
TEST(RequestChecks, TheMachinesAddressesAreListedUnderTheUnitsAddressFamilies) {
  if (std::getenv("ZADE_SIN_NETLINK")) {
    ASSERT_TRUE(denyNetlink());
    EXPECT_LT(::socket(AF_NETLINK, SOCK_RAW, 0), 0) << "the restriction holds";
    for (const auto& h : host::defaultAllowedHosts("0.0.0.0")) std::printf("HOST %s\n", h.c_str());
    return;
  }
  // What the kernel says through netlink, unrestricted here.
  std::set<std::string> expected{"localhost"};
  ifaddrs* all = nullptr;
  ASSERT_EQ(getifaddrs(&all), 0);
  for (ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
    char text[NI_MAXHOST];
    socklen_t size = i->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (getnameinfo(i->ifa_addr, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
      expected.insert(std::string(text).substr(0, std::string(text).find('%')));
  }
  freeifaddrs(all);
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  expected.insert(name);

  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string cmd = std::string("ZADE_SIN_NETLINK=1 '") + self +
                    "' --gtest_filter=RequestChecks.TheMachinesAddressesAreListedUnderTheUnitsAddressFamilies 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  EXPECT_EQ(::pclose(p), 0) << out;
  std::set<std::string> listed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("HOST ", 0) == 0) listed.insert(line.substr(5));
  EXPECT_EQ(listed, expected) << out;
}

}  // namespace
}  // namespace zade::test
