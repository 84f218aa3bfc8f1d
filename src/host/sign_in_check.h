// One sign-in's check, apart from the HTTP request that carries it: the attempt counted by the
// guard first, then the user looked up and the password checked in its turn.
#pragma once
#include <string>

#include "suite/services/security.h"

namespace zade::host {

class WebServer;

struct SignInCheck {
  enum class Outcome { SignedIn, Refused, Wait, Unavailable };
  Outcome outcome = Outcome::Refused;
  long long wait = 0;  // seconds, for Wait
  UserInfo user;       // for SignedIn
};

// Never throws: a database that cannot be reached is Unavailable, and no password is checked
// without its attempt counted.
SignInCheck checkSignIn(WebServer& w, const std::string& user, const std::string& password, const std::string& address);

}  // namespace zade::host
