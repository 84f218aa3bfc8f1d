// Request checks (request_checks.h): small parsers of header values, kept apart from the
// HTTP server so they serve whichever one carries the requests.
#include "host/request_checks.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>

#include "suite/core/text.h"

namespace zade::host {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string trimSpaces(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A host name as compared: lower case, without brackets or a final dot.
std::string normalHost(std::string h) {
  h = lower(trimSpaces(h));
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.size() > 1 && h.back() == '.') h.pop_back();
  return h;
}

}  // namespace

bool mediaTypeIsJson(const std::string& contentType) {
  std::string type = trimSpaces(contentType.substr(0, contentType.find(';')));
  return lower(type) == "application/json";
}

namespace {

// The name of a Host value ("name", "name:port", "[v6]", "[v6]:port"), normalised; false when
// the value is not of that form.
bool hostName(const std::string& value, std::string& name) {
  std::string h = trimSpaces(value), port;
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    if (close == std::string::npos) return false;
    name = h.substr(1, close - 1);
    std::string rest = h.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    size_t colon = h.find(':');
    // A second colon is an IPv6 address without its brackets: not a valid Host.
    if (colon != std::string::npos && h.find(':', colon + 1) != std::string::npos) return false;
    name = h.substr(0, colon);
    if (colon != std::string::npos) port = h.substr(colon + 1);
  }
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  name = normalHost(name);
  return !name.empty();
}

}  // namespace

bool hostAllowed(const std::string& hostHeader, const std::vector<std::string>& allowList) {
  std::string name;
  if (!hostName(hostHeader, name)) return false;
  for (const auto& entry : allowList) {
    // An entry may be written as a Host value (with a port) or as a bare IPv6 address.
    std::string allowed;
    if (!hostName(entry, allowed)) allowed = normalHost(entry);
    if (allowed == name) return true;
  }
  return false;
}

namespace {

// The machine's addresses without a netlink socket, which the service's unit does not allow
// (RestrictAddressFamilies): IPv4 from the interfaces' configuration asked on an ordinary
// socket, IPv6 from the kernel's table in /proc.
std::vector<std::string> machineAddresses() {
  std::vector<std::string> out;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    std::vector<ifreq> reqs(64);
    for (;;) {
      ifconf conf{};
      conf.ifc_len = static_cast<int>(reqs.size() * sizeof(ifreq));
      conf.ifc_req = reqs.data();
      if (::ioctl(fd, SIOCGIFCONF, &conf) != 0) break;
      size_t n = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
      if (n == reqs.size() && reqs.size() < 4096) {  // perhaps more than fitted: ask again with room
        reqs.resize(reqs.size() * 2);
        continue;
      }
      for (size_t i = 0; i < n; ++i) {
        char text[INET_ADDRSTRLEN];
        const auto* a = reinterpret_cast<const sockaddr_in*>(&reqs[i].ifr_addr);
        if (a->sin_family == AF_INET && inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) out.push_back(text);
      }
      break;
    }
    ::close(fd);
  }
  // "fe800000000000000000000000000001 02 40 20 80 eth0": the address in hexadecimal first.
  std::ifstream v6("/proc/net/if_inet6");
  std::string hex, rest;
  while (v6 >> hex && std::getline(v6, rest)) {
    in6_addr a{};
    if (hex.size() != 32) continue;
    for (size_t i = 0; i < 16; ++i) a.s6_addr[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(AF_INET6, &a, text, sizeof text)) out.push_back(text);
  }
  return out;
}

}  // namespace

std::vector<std::string> defaultAllowedHosts(const std::string& listenHost) {
  std::vector<std::string> out{"localhost"};
  std::string listen = normalHost(listenHost);
  if (listen.empty() || listen == "0.0.0.0" || listen == "::") {
    for (auto& a : machineAddresses()) out.push_back(std::move(a));
  } else {
    out.push_back(listen);
  }
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && name[0]) out.push_back(name);
  return out;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string item = trim(text.substr(pos, end - pos));
    if (!item.empty()) out.push_back(item);
    pos = end + 1;
  }
  return out;
}

}  // namespace zade::host
