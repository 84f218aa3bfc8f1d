// One sign-in's check, apart from the HTTP request that carries it: the attempt counted by the
// guard first, then the user looked up and the password checked in its turn.
#pragma once
#include <string>

#include "host/sign_in_guard.h"
#include "suite/services/security.h"

namespace zade::host {

class WebServer;

struct SignInCheck {
  // Unavailable: the database could not be asked; DirectoryUnavailable: the company's directory.
  enum class Outcome { SignedIn, Refused, Wait, Unavailable, DirectoryUnavailable };
  Outcome outcome = Outcome::Refused;
  long long wait = 0;  // seconds, for Wait
  UserInfo user;       // for SignedIn
};

// Never throws: a database that cannot be reached is Unavailable, and no password is checked
// without its attempt counted.
SignInCheck checkSignIn(WebServer& w, const std::string& user, const std::string& password, const std::string& address);

// The check of a name that is no local user, by the company's directory, once the guard has
// taken its attempt (sign_in_directory.cpp). Writes the attempt's outcome to the guard; throws
// DbError when the sign-in cannot be recorded.
SignInCheck checkDirectorySignIn(WebServer& w, const std::string& user, const std::string& password,
                                 const std::string& address, const SignInGuard::Attempt& attempt);

}  // namespace zade::host
