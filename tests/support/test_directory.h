// The company's directory for the tests: a slapd of its own (tests/directory/slapd.sh) in a
// temporary folder, on loopback ports, loaded with tests/directory/empresa.ldif; stopped and
// removed when the object goes. Without slapd installed, available() is false.
#pragma once
#include <ldap.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zade::test {

class TestDirectory {
 public:
  static constexpr const char* kBase = "dc=empresa,dc=co";

  TestDirectory()
      : dir_(std::filesystem::temp_directory_path() /
             ("zade-directorio-" + std::to_string(::getpid()) + "-" + std::to_string(++count()))) {
    std::filesystem::remove_all(dir_);
    start();
  }
  ~TestDirectory() {
    stop();
    std::filesystem::remove_all(dir_);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  bool available() const { return available_; }
  // Started again on the same ports and data.
  void start() {
    std::string out;
    // Tied to this process: a run killed before its clean end leaves no slapd behind.
    int code = run("bash " + script() + " start " + dir_.string() + " " + std::to_string(::getpid()), out);
    available_ = code == 0;
    why_ = out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("LDAP=", 0) == 0) ldapUrl = line.substr(5);
      if (line.rfind("LDAPS=", 0) == 0) ldapsUrl = line.substr(6);
      if (line.rfind("CA=", 0) == 0) caFile = line.substr(3);
    }
  }
  void stop() {
    std::string out;
    run("bash " + script() + " stop " + dir_.string(), out);
  }
  const std::string& why() const { return why_; }

  // Applies an LDIF of changes as the directory's administrator; the tool's output on failure.
  std::string modify(const std::string& ldif) {
    auto file = dir_ / "cambio.ldif";
    std::ofstream(file) << ldif;
    std::string out;
    int code = run("LDAPTLS_CACERT=" + caFile + " ldapmodify -x -ZZ -H " + ldapUrl +
                       " -D cn=admin,dc=empresa,dc=co -w clave-raiz -f " + file.string(),
                   out);
    return code == 0 ? "" : out;
  }

  // Binds the directory has completed so far, from its monitor, read without binding.
  long long binds() const {
    LDAP* ld = nullptr;
    long long n = -1;
    if (ldap_initialize(&ld, ldapUrl.c_str()) != LDAP_SUCCESS) return n;
    int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    const char* attrs[] = {"monitorOpCompleted", nullptr};
    LDAPMessage* res = nullptr;
    if (ldap_search_ext_s(ld, "cn=Bind,cn=Operations,cn=Monitor", LDAP_SCOPE_BASE, "(objectClass=*)",
                          const_cast<char**>(attrs), 0, nullptr, nullptr, nullptr, 1, &res) == LDAP_SUCCESS) {
      if (LDAPMessage* e = ldap_first_entry(ld, res)) {
        if (berval** v = ldap_get_values_len(ld, e, "monitorOpCompleted")) {
          if (v[0]) n = std::stoll(std::string(v[0]->bv_val, v[0]->bv_len));
          ldap_value_free_len(v);
        }
      }
    }
    if (res) ldap_msgfree(res);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    return n;
  }

  std::string ldapUrl, ldapsUrl, caFile;

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  static std::string script() { return std::string(ZADE_SOURCE_DIR) + "/tests/directory/slapd.sh"; }
  static int run(const std::string& command, std::string& out) {
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path dir_;
  bool available_ = false;
  std::string why_;
};

}  // namespace zade::test
