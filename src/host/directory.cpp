// The company's directory through the system's LDAP client library (directory.h). Each
// question opens its own connections and closes them: sign-ins are few, and no connection
// bound as one person can ever serve another's question.
#include "host/directory.h"

#include <ldap.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "suite/core/log.h"
#include "suite/core/text.h"

namespace zade::host {

std::string ldapFilterValue(const std::string& value) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up pass the range test and give a valid index into hex.
  for (unsigned char c : value) {
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c < 0x20 || c >= 0x7f) {
      out += '\\';
      // High half first, then low: '*' is 0x2a and comes out as \2a.
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ldapFilter(const std::string& pattern, const std::string& name, const std::string& dn) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // One pass over the pattern, so what is put in is not scanned again: a name that contains %d
    // stays as typed. With "(uid=%s)" and the name "a*b" the result is "(uid=a\2ab)". A % before
    // any other character, or at the end, is copied as it stands.
    if (pattern[i] == '%' && (next == 's' || next == 'd' || next == '%')) {
      out += next == 's' ? ldapFilterValue(name) : next == 'd' ? ldapFilterValue(dn) : "%";
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

namespace {

// The library's objects, each freed by its own call.
struct Connection {
  // Owned here and filled in by ldap_initialize through its address. Copying is deleted because
  // two destructors would unbind the same handle.
  LDAP* ld = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
};

struct Message {
  // Filled in by the search through its address. A search that fails may still hand back a result,
  // which is freed here as well.
  LDAPMessage* m = nullptr;
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() {
    if (m) ldap_msgfree(m);
  }
};

// Takes ownership of a string the library allocated and frees it after copying; null gives an
// empty text. Not for memory that comes from anywhere else.
std::string takeText(char* p) {
  std::string s = p ? p : "";
  if (p) ldap_memfree(p);
  return s;
}

// Copies every value of one attribute, by length because a value may hold any byte. An entry
// without the attribute gives an empty list, which callers use to fall back.
std::vector<std::string> values(LDAP* ld, LDAPMessage* entry, const std::string& attribute) {
  std::vector<std::string> out;
  berval** v = ldap_get_values_len(ld, entry, attribute.c_str());
  if (!v) return out;
  for (berval** p = v; *p; ++p) out.emplace_back((*p)->bv_val, (*p)->bv_len);
  ldap_value_free_len(v);
  return out;
}

// The library's words for a failure and, when the server gave one, its own.
std::string failureText(LDAP* ld, int rc) {
  // The handle may be null, as when ldap_initialize failed; then only the library's words for the
  // code are given.
  std::string why = std::string(ldap_err2string(rc)) + " (" + std::to_string(rc) + ")";
  char* diagnostic = nullptr;
  if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
    std::string d = takeText(diagnostic);
    if (!d.empty()) why += ": " + d;
  }
  return why;
}

std::vector<std::string> splitUrls(const std::string& urls) {
  std::vector<std::string> out;
  std::string one;
  for (char c : urls + " ") {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!one.empty()) out.push_back(one);
      one.clear();
    } else {
      one += c;
    }
  }
  return out;
}

bool secureScheme(const std::string& url) { return startsWith(lower(url), "ldaps://"); }

}  // namespace

Directory::Directory(DirectoryConfig c) : c_(std::move(c)) {
  c_.url = trim(c_.url);
  // Without a URL the directory is off and the other settings are not looked at, so leftovers in
  // them cannot stop the server.
  if (!configured()) return;
  auto urls = splitUrls(c_.url);
  // The first URL sets the scheme for all. open() decides on StartTLS once, from the start of the
  // whole list, so a mixed list could not be served correctly.
  bool secure = secureScheme(urls.front());
  for (const auto& u : urls) {
    if (!startsWith(lower(u), "ldap://") && !secureScheme(u))
      throw std::runtime_error("[DIRECTORIO] URL debe empezar por ldap:// (con StartTLS) o ldaps://: " + u);
    if (secureScheme(u) != secure)
      throw std::runtime_error("[DIRECTORIO] URL mezcla ldap:// y ldaps://; use una sola forma");
  }
  if (trim(c_.base).empty()) throw std::runtime_error("[DIRECTORIO] falta BASE, donde se buscan las cuentas");
  if (c_.filter.find("%s") == std::string::npos)
    throw std::runtime_error("[DIRECTORIO] FILTRO debe llevar %s donde va el nombre del usuario");
  if (!c_.caFile.empty() && !std::ifstream(c_.caFile).good())
    throw std::runtime_error("[DIRECTORIO] no se puede leer el archivo CA " + c_.caFile);
  if (c_.groupBase.empty()) c_.groupBase = c_.base;
  if (!c_.serviceDn.empty()) {
    if (c_.servicePasswordFile.empty())
      throw std::runtime_error("[DIRECTORIO] USUARIOSERVICIO necesita CLAVESERVICIO, el archivo con su clave");
    // Any permission bit for group or others is enough to refuse the file: 0640 leaves 040 under
    // the mask and throws, 0600 leaves nothing.
    struct stat st {};
    if (::stat(c_.servicePasswordFile.c_str(), &st) != 0)
      throw std::runtime_error("[DIRECTORIO] no se puede leer el archivo de la clave de servicio " + c_.servicePasswordFile);
    // A password others can read is no longer the service account's alone.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
      throw std::runtime_error("[DIRECTORIO] el archivo de la clave de servicio " + c_.servicePasswordFile +
                               " lo pueden leer otros usuarios; déjelo solo para el usuario del servidor (chmod 600)");
    std::ifstream in(c_.servicePasswordFile, std::ios::binary);
    if (!in) throw std::runtime_error("[DIRECTORIO] no se puede leer el archivo de la clave de servicio " + c_.servicePasswordFile);
    // The password is the first line only. A carriage return left by a CRLF file is removed below,
    // while spaces are kept as part of the password.
    std::getline(in, servicePassword_);
    while (!servicePassword_.empty() && (servicePassword_.back() == '\r' || servicePassword_.back() == '\n'))
      servicePassword_.pop_back();
    if (servicePassword_.empty())
      throw std::runtime_error("[DIRECTORIO] el archivo de la clave de servicio " + c_.servicePasswordFile + " está vacío");
  }
}

void Directory::announce() const {
  if (!configured()) return;
  logInfo("Directorio de la empresa: " + c_.url + " base=" + c_.base +
          (c_.serviceDn.empty() ? " (búsqueda anónima)" : " cuenta de servicio=" + c_.serviceDn));
  if (!c_.verifyCertificates)
    logWarning("[DIRECTORIO] VERIFICARCERTIFICADO=0: el certificado del directorio no se comprueba; cualquiera "
               "que se interponga en la red puede hacerse pasar por él y leer las claves de los usuarios");
}

namespace {

// A connection ready for its first operation: options set, TLS begun on ldap://. 0 on success,
// else the library's code with `why` said.
int open(const DirectoryConfig& c, Connection& conn, std::string& why) {
  // This only parses the URLs and makes the handle; nothing goes over the network yet, so the
  // options below are in place before the first connection.
  int rc = ldap_initialize(&conn.ld, c.url.c_str());
  if (rc != LDAP_SUCCESS) {
    why = "URL no válida: " + failureText(nullptr, rc);
    return rc;
  }
  int version = LDAP_VERSION3, off = 0, tlsMin = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
  int check = c.verifyCertificates ? LDAP_OPT_X_TLS_HARD : LDAP_OPT_X_TLS_NEVER;
  timeval tv{c.timeoutSeconds, 0};
  ldap_set_option(conn.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // A referral would send the account's password to whatever server it names.
  ldap_set_option(conn.ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(conn.ld, LDAP_OPT_NETWORK_TIMEOUT, &tv);
  // The network timeout above limits connecting; this one limits the wait for answers in the
  // library's synchronous calls.
  ldap_set_option(conn.ld, LDAP_OPT_TIMEOUT, &tv);
  ldap_set_option(conn.ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &check);
  ldap_set_option(conn.ld, LDAP_OPT_X_TLS_PROTOCOL_MIN, &tlsMin);
  if (!c.caFile.empty()) ldap_set_option(conn.ld, LDAP_OPT_X_TLS_CACERTFILE, c.caFile.c_str());
  // The TLS settings above are this connection's own only once it has a context made from them.
  rc = ldap_set_option(conn.ld, LDAP_OPT_X_TLS_NEWCTX, &off);
  if (rc != LDAP_OPT_SUCCESS) {
    why = "no se pudo preparar TLS (¿archivo CA?): " + failureText(conn.ld, rc);
    // LDAP_OPT_ERROR shares its number, -1, with OpenLDAP's code for a server that cannot be
    // reached, so the caller gets a parameter error instead.
    return rc == LDAP_OPT_ERROR ? LDAP_PARAM_ERROR : rc;
  }
  if (!secureScheme(c.url)) {
    rc = ldap_start_tls_s(conn.ld, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
      why = "StartTLS: " + failureText(conn.ld, rc);
      return rc;
    }
  }
  return LDAP_SUCCESS;
}

int bind(LDAP* ld, const std::string& dn, const std::string& password) {
  // The length travels with the bytes, so the password is not cut at a NUL. The cast is there
  // because berval has no const form; the bind only reads them.
  berval cred{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  return ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
}

int search(const DirectoryConfig& c, LDAP* ld, const std::string& base, const std::string& filter,
           std::vector<const char*> attributes, int sizeLimit, Message& out) {
  // The library expects a null-terminated array. The vector is a copy, so the caller's list is not
  // touched.
  attributes.push_back(nullptr);
  timeval tv{c.timeoutSeconds, 0};
  return ldap_search_ext_s(ld, base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), const_cast<char**>(attributes.data()),
                           0, nullptr, nullptr, &tv, sizeLimit, &out.m);
}

// The connection that looks things up: as the service account, or anonymous.
int lookupConnection(const DirectoryConfig& c, const std::string& servicePassword, Connection& conn, std::string& why) {
  int rc = open(c, conn, why);
  if (rc != LDAP_SUCCESS || c.serviceDn.empty()) return rc;
  rc = bind(conn.ld, c.serviceDn, servicePassword);
  if (rc != LDAP_SUCCESS) why = "la cuenta de servicio no pudo entrar: " + failureText(conn.ld, rc);
  return rc;
}

// For when the directory could not settle the question: connection, service account or search
// failed. It says nothing about the user's password, unlike refused().
DirectoryAnswer unavailable(std::string why) {
  DirectoryAnswer a;
  a.outcome = DirectoryAnswer::Outcome::Unavailable;
  a.why = std::move(why);
  return a;
}

DirectoryAnswer refused(std::string why, std::string account = {}) {
  DirectoryAnswer a;
  a.outcome = DirectoryAnswer::Outcome::Refused;
  a.why = std::move(why);
  a.account = std::move(account);
  return a;
}

}  // namespace

DirectoryAnswer Directory::signIn(const std::string& name, const std::string& password) const {
  if (!configured()) return refused("sin directorio");
  // An empty password is an "unauthenticated" bind, which directories let through as anonymous.
  if (password.empty()) return refused("clave vacía");
  if (name.empty()) return refused("nombre vacío");
  try {
    Connection lookup;
    std::string why;
    // This connection stays bound as the service account, or anonymous, through both the account
    // search and the group search.
    if (int rc = lookupConnection(c_, servicePassword_, lookup, why); rc != LDAP_SUCCESS) return unavailable(why);

    Message found;
    // Two entries are enough to know that a name is not unique, so no more are asked for. The DN
    // is not known yet, so %d in this filter becomes empty.
    int rc = search(c_, lookup.ld, c_.base, ldapFilter(c_.filter, name, ""),
                    {c_.accountAttribute.c_str(), c_.nameAttribute.c_str(), "memberOf"}, 2, found);
    int entries = found.m ? ldap_count_entries(lookup.ld, found.m) : 0;
    // Tested before the general failure, since passing the size limit is an error code too. Two
    // matches arrive as success with two entries, three as the limit exceeded; both are refused,
    // because picking one could check the password against the wrong person.
    if (rc == LDAP_SIZELIMIT_EXCEEDED || entries > 1) return refused("el nombre corresponde a más de una cuenta");
    if (rc != LDAP_SUCCESS) return unavailable("búsqueda de la cuenta: " + failureText(lookup.ld, rc));
    if (entries == 0) return refused("cuenta no encontrada");
    LDAPMessage* entry = ldap_first_entry(lookup.ld, found.m);
    std::string dn = takeText(ldap_get_dn(lookup.ld, entry));
    if (dn.empty()) return refused("la cuenta no tiene DN");
    auto accounts = values(lookup.ld, entry, c_.accountAttribute);
    auto names = values(lookup.ld, entry, c_.nameAttribute);
    DirectoryAnswer a;
    // The directory's spelling wins over what was typed: for "ANA" matching an entry whose uid is
    // "ana", the account is "ana". The typed name serves only when the attribute is missing.
    a.account = accounts.empty() ? name : accounts.front();
    a.name = names.empty() ? a.account : names.front();
    a.groups = values(lookup.ld, entry, "memberOf");

    {
      // A connection of its own, closed at the end of this block: binding on lookup would make the
      // group search run with the user's rights instead of the service account's.
      Connection user;
      if (int orc = open(c_, user, why); orc != LDAP_SUCCESS) return unavailable(why);
      int brc = bind(user.ld, dn, password);
      // Only this code counts as a wrong password. Other bind failures are reported as
      // unavailable, so a directory in trouble is not taken for a mistyped password.
      if (brc == LDAP_INVALID_CREDENTIALS) return refused("clave incorrecta o cuenta inhabilitada: " + failureText(user.ld, brc), a.account);
      if (brc != LDAP_SUCCESS) return unavailable("comprobación de la clave: " + failureText(user.ld, brc));
    }

    // Reached only once the password has been accepted. A blank filter skips the search and leaves
    // the groups from memberOf.
    if (!trim(c_.groupFilter).empty()) {
      Message groups;
      // Only the DNs matter, so no attributes are asked for, and 0 sets no size limit. The filter
      // gets the account as the directory spells it, not the typed name. A group found both here
      // and in memberOf is listed twice.
      rc = search(c_, lookup.ld, c_.groupBase, ldapFilter(c_.groupFilter, a.account, dn), {LDAP_NO_ATTRS}, 0, groups);
      if (rc != LDAP_SUCCESS) return unavailable("búsqueda de los grupos: " + failureText(lookup.ld, rc));
      for (LDAPMessage* g = ldap_first_entry(lookup.ld, groups.m); g; g = ldap_next_entry(lookup.ld, g))
        a.groups.push_back(takeText(ldap_get_dn(lookup.ld, g)));
    }
    // Set last: until here the answer carries its default, Refused.
    a.outcome = DirectoryAnswer::Outcome::SignedIn;
    return a;
  } catch (const std::exception& e) {
    return unavailable(e.what());
  }
}

Directory::State Directory::state() {
  // Held during the probe too, so callers that arrive meanwhile wait and then share its result
  // instead of opening connections of their own.
  std::lock_guard<std::mutex> l(probeMutex_);
  auto now = std::chrono::steady_clock::now();
  if (probed_ && now - lastProbe_ < std::chrono::seconds(5)) return last_;
  State s;
  Connection conn;
  std::string why;
  int rc = lookupConnection(c_, servicePassword_, conn, why);
  if (rc == LDAP_SUCCESS && c_.serviceDn.empty()) {
    // Anonymous: the first operation is what connects. The root entry answers anyone.
    Message m;
    timeval tv{c_.timeoutSeconds, 0};
    const char* none[] = {LDAP_NO_ATTRS, nullptr};
    rc = ldap_search_ext_s(conn.ld, "", LDAP_SCOPE_BASE, "(objectClass=*)", const_cast<char**>(none), 0, nullptr,
                           nullptr, &tv, 1, &m.m);
    if (rc != LDAP_SUCCESS) why = failureText(conn.ld, rc);
  }
  // With a service account the bind has already proved that the directory answers; a bind it
  // rejects also counts as not reachable.
  s.reachable = rc == LDAP_SUCCESS;
  s.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - now).count();
  // Logs the first failure and each change from answering to not answering, not every failed
  // probe. It needs the previous answer, so it must come before last_ is replaced.
  if (!s.reachable && (!probed_ || last_.reachable)) logError("Prueba de salud: el directorio de la empresa no responde: " + why);
  last_ = s;
  // Taken again after the probe, so the five seconds run from its end: a probe that waited out a
  // long timeout is still reused for the full time.
  lastProbe_ = std::chrono::steady_clock::now();
  probed_ = true;
  return s;
}

}  // namespace zade::host
