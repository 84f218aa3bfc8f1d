// Checks on what a request says about itself, apart from any HTTP library: the media type of
// its body and the host name it was sent to.
#pragma once
#include <string>
#include <vector>

namespace zade::host {

// True when a Content-Type value is JSON: type and subtype compared without regard to case,
// parameters (charset...) set apart, so "text/plain;charset=application/json" is not JSON.
bool mediaTypeIsJson(const std::string& contentType);

// True when the Host header names one of the allowed hosts (compared without regard to case,
// the port and a final dot set apart, an IPv6 address in brackets). A page of another site
// that reaches this server through a name of its own (DNS rebinding) names its own host here.
bool hostAllowed(const std::string& hostHeader, const std::vector<std::string>& allowList);

// The hosts a server answers to when its configuration names none: the address it listens on
// (every address of the machine when that is a wildcard), "localhost" and the machine's name.
std::vector<std::string> defaultAllowedHosts(const std::string& listenHost);

// The items of a comma-separated setting, trimmed, empty ones left out.
std::vector<std::string> splitList(const std::string& text);

}  // namespace zade::host
