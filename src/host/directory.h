// The company's directory (LDAP), beside the local users: its settings from zade.ini, and the
// two questions the host asks of it, whether a name and password are an account there (with the
// groups the account belongs to) and whether it answers at all (for /api/health). Every
// conversation goes over TLS (StartTLS on ldap://, or ldaps://), with the directory's
// certificate checked unless an administrator turns that off in so many words.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace zade::host {

struct DirectoryConfig {
  // "ldap://host[:port]" (always upgraded with StartTLS) or "ldaps://host[:port]"; several,
  // separated by spaces and of one scheme, are tried in turn. Empty: local users only.
  std::string url;
  std::string caFile;  // PEM file of the authorities to trust; empty: the system's
  std::string base;    // where accounts are looked for (the whole subtree)
  // The account's filter: %s is the name typed, escaped for a filter.
  std::string filter = "(uid=%s)";
  std::string accountAttribute = "uid";  // the account's name as the module records it
  std::string nameAttribute = "cn";      // the person's name shown by the module
  // The account that looks accounts and groups up; empty: the lookups are anonymous.
  std::string serviceDn;
  std::string servicePasswordFile;  // holds its password; readable by the server's user alone
  std::string groupBase;            // where groups are looked for; empty: base
  // The groups of an account: %d is the account's DN and %s its name, both escaped. Groups
  // the entry names itself (memberOf) count too.
  std::string groupFilter = "(|(member=%d)(uniqueMember=%d)(memberUid=%s))";
  int timeoutSeconds = 5;  // to connect, and for each operation
  bool verifyCertificates = true;
};

// A value for a search filter as RFC 4515 writes it: the filter's own characters, NUL, control
// characters and every byte past ASCII as \xx, so no name can change what a filter asks.
std::string ldapFilterValue(const std::string& value);
// A filter pattern with %s (the name) and %d (a DN) put in as filter values; %% is a percent.
std::string ldapFilter(const std::string& pattern, const std::string& name, const std::string& dn);

struct DirectoryAnswer {
  enum class Outcome { SignedIn, Refused, Unavailable };
  Outcome outcome = Outcome::Refused;
  std::string account, name;        // for SignedIn, and account also for a wrong password
  std::vector<std::string> groups;  // DNs of the account's groups, for SignedIn
  std::string why;                  // what the directory said: for the log, never for the browser
};

class Directory {
 public:
  // Throws std::runtime_error, with a text for the administrator, when the settings cannot
  // work: a URL that is not ldap:// or ldaps://, no base, a filter without %s, a CA file that
  // cannot be read, or a service account whose password file is missing or readable by other
  // users.
  explicit Directory(DirectoryConfig c);
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool configured() const { return !c_.url.empty(); }
  // Says at the server's start which directory it uses, and warns when certificates go unchecked.
  void announce() const;
  // Looks the name up (as the service account, or anonymously) and, when exactly one account
  // has it, checks the password by binding as that account on a connection of its own. Never
  // binds with an empty password (a directory takes that for an anonymous bind). Never throws.
  DirectoryAnswer signIn(const std::string& name, const std::string& password) const;

  struct State {
    bool reachable = false;
    long long milliseconds = 0;
  };
  // Whether the directory answers, asked at most every few seconds however often the question
  // comes (a balancer asks /api/health all the time).
  State state();

 private:
  DirectoryConfig c_;
  std::string servicePassword_;
  std::mutex probeMutex_;
  State last_;
  std::chrono::steady_clock::time_point lastProbe_{};
  bool probed_ = false;
};

}  // namespace zade::host
