// The sign-in's check (sign_in_check.h): guard, user, password, in that order.
#include "host/sign_in_check.h"

#include <algorithm>
#include <optional>

#include "host/web_server.h"
#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/services/audit.h"

namespace zade::host {

namespace {

const std::string& dummyHash() {
  // Unknown users cost as much as known ones, so timing does not tell which names exist.
  static const std::string h = hashPassword(randomHex(16));
  return h;
}

}  // namespace

SignInCheck checkSignIn(WebServer& w, const std::string& user, const std::string& password, const std::string& address) {
  SignInCheck out;
  // A name with a control character (NUL among them) is nobody's, here or in the directory:
  // it is refused before it reaches a query or a filter, and no password is checked.
  if (std::any_of(user.begin(), user.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return out;
  SignInGuard::Attempt attempt;
  std::optional<SignInGuard::Checking> checking;
  bool found = false, ok = false;
  try {
    // Counted before the password is looked at: a burst of guesses gets no more checks than
    // the allowance, however many arrive at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    unsigned long long seen = 0;
    do {
      seen = w.guard().checksEnded();
      attempt = w.guard().take(user, address);
    } while (attempt.wait > 0 && w.guard().waitForTurn(attempt, seen, deadline));
    if (attempt.wait > 0) {
      logWarning("Ingreso en espera por intentos fallidos: direccion=" + address);
      out.outcome = SignInCheck::Outcome::Wait;
      out.wait = attempt.wait;
      return out;
    }
    // Until its outcome is written, whoever waits on its address or user waits for this one.
    checking.emplace(w.guard(), attempt);
    std::string hash;
    found = user.size() <= 20 && password.size() <= 1024 && findUser(user, out.user, &hash);
    releaseConnection();
    // A local user signs in with its password here; any other name is the directory's to answer.
    if ((!found || out.user.directory) && w.directory().configured() && password.size() <= 1024)
      return checkDirectorySignIn(w, user, password, address, attempt);
    if (found && !out.user.directory && out.user.active && !hash.empty()) ok = w.passwordChecks().verify(hash, password);
    else w.passwordChecks().verify(dummyHash(), password);
  } catch (const std::exception& e) {
    releaseConnection();
    logError(std::string("No se pudo consultar el usuario al ingresar: ") + e.what());
    out.outcome = SignInCheck::Outcome::Unavailable;
    return out;
  }
  if (!ok) {
    // An unknown name is not written: it is often a password typed in the wrong box.
    logWarning("Ingreso rechazado: " + (found ? "usuario=" + trim(out.user.user) : std::string("usuario desconocido")) +
               " direccion=" + address);
    w.guard().failed(attempt);
    // The name typed only when it is a user's: an unknown one may be a password.
    noteAudit({audit::kSignIn, found ? trim(out.user.user) : std::string("(desconocido)"), "", "fallido",
               {{"motivo", !found ? "usuario desconocido" : !out.user.active ? "usuario inactivo" : "clave incorrecta"},
                {"direccion", address}}});
    releaseConnection();
    out.outcome = SignInCheck::Outcome::Refused;
    return out;
  }
  w.guard().succeeded(attempt);
  noteAudit({audit::kSignIn, trim(out.user.user), "", "ok", {{"direccion", address}}});
  releaseConnection();
  out.outcome = SignInCheck::Outcome::SignedIn;
  return out;
}

}  // namespace zade::host
