// A sign-in by the company's directory (sign_in_check.h): the directory checks the name and
// password; the account's directory groups give its groups of rights, read at each sign-in and
// kept for O_VERIFI; the account's name there is its user name in the module.
#include <algorithm>

#include "host/sign_in_check.h"
#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/services/audit.h"
#include "suite/services/directory_users.h"

namespace zade::host {

namespace {

// Names the module can carry as a user: within the change log's width, and plain text.
bool usableAccount(const std::string& account) {
  return !account.empty() && account.size() <= 20 &&
         std::none_of(account.begin(), account.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out.empty() ? "(ninguno)" : out;
}

}  // namespace

SignInCheck checkDirectorySignIn(WebServer& w, const std::string& user, const std::string& password,
                                 const std::string& address, const SignInGuard::Attempt& attempt) {
  SignInCheck out;
  DirectoryAnswer a;
  if (user.size() <= 256) a = w.directory().signIn(user, password);
  else a.why = "nombre demasiado largo";
  if (a.outcome == DirectoryAnswer::Outcome::Unavailable) {
    // The attempt stays counted, as when the database cannot be asked: no answer is no proof.
    logError("No se pudo consultar el directorio de la empresa al ingresar: " + a.why);
    out.outcome = SignInCheck::Outcome::DirectoryUnavailable;
    return out;
  }
  const std::string account = trim(a.account);
  if (a.outcome == DirectoryAnswer::Outcome::SignedIn) {
    // Rights, sessions and the change log know a user by name alone: an account named like a
    // local user would sign in with that user's rights, or pass for that user in the log.
    if (!usableAccount(account)) {
      a.outcome = DirectoryAnswer::Outcome::Refused;
      a.why = "el nombre de la cuenta no cabe en 20 caracteres de texto";
    } else if (isLocalUserName(account)) {
      a.outcome = DirectoryAnswer::Outcome::Refused;
      a.why = "la cuenta del directorio tiene el nombre de un usuario local";
    }
    releaseConnection();
  }
  if (a.outcome != DirectoryAnswer::Outcome::SignedIn) {
    // A name the directory does not know is not written: it is often a password typed in the
    // wrong box.
    logWarning("Ingreso rechazado por el directorio: " +
               (account.empty() ? std::string("usuario desconocido") : "usuario=" + account) + " direccion=" + address +
               " (" + a.why + ")");
    w.guard().failed(attempt);
    // As for local users: the name typed only when it is an account's, since an unknown one may
    // be a password.
    noteAudit({audit::kSignIn, account.empty() ? std::string("(desconocido)") : account, "", "fallido",
               {{"motivo", a.why}, {"origen", "directorio"}, {"direccion", address}}});
    releaseConnection();
    out.outcome = SignInCheck::Outcome::Refused;
    return out;
  }

  std::vector<std::string> groups = groupsOfDirectoryGroups(a.groups);
  {
    Transaction tr;
    recordDirectoryUser(account, a.name, groups);
    writeAudit({audit::kSignIn, account, "", "ok",
                {{"direccion", address}, {"origen", "directorio"}, {"grupos", joined(groups)}}});
    tr.commit();
  }
  releaseConnection();
  w.guard().succeeded(attempt);
  out.user.user = account;
  out.user.name = a.name;
  out.user.groups = groups;
  out.user.group = groups.empty() ? "" : groups.front();
  out.user.active = true;
  out.user.directory = true;
  out.outcome = SignInCheck::Outcome::SignedIn;
  return out;
}

}  // namespace zade::host
