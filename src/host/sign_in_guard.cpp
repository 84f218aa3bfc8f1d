// The sign-in guard's counts in ZSYING (sign_in_guard.h). A row per key ("u:name", "a:address"):
// FALLAS counts the attempts of the current window that were not given back (failures and
// checks still running), BLOQUEO_HASTA is the end of the current wait, ULTIMO the start of the
// window or its last failure. Times are whole seconds since 1970.
#include "host/sign_in_guard.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/data/query.h"

namespace zade::host {

namespace {

long long wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The guard's statements run on the request thread's connection, given back at once: the
// password check that follows may wait its turn, and holds no connection meanwhile.
struct GuardConnection {
  ~GuardConnection() { releaseConnection(); }
};

// A name longer than any user's shares one count: the key stays valid text of bounded size.
std::string userKey(const std::string& user) {
  std::string u = lower(trim(user));
  return u.size() > 100 ? "u:*" : "u:" + u;
}

// 30 s once the allowance is used, doubling with each further attempt up to the quiet time.
long long waitAfter(long long attempts) {
  long long over = attempts - SignInGuard::kFreeAttempts;
  long long wait = 30LL << (over > 5 ? 5 : over);
  return wait > SignInGuard::kQuietSeconds ? SignInGuard::kQuietSeconds : wait;
}

struct Count {
  long long attempts = 0, until = 0, last = 0;
};

// The key's row, locked until the transaction ends (made first when it is new).
Count lockedCount(const std::string& key) {
  execute("INSERT INTO ZSYING (LLAVE, FALLAS, BLOQUEO_HASTA, ULTIMO) VALUES (:k, 0, 0, 0) ON CONFLICT (LLAVE) DO NOTHING",
          {key});
  std::vector<std::string> r;
  Count c;
  if (queryRow("SELECT FALLAS, BLOQUEO_HASTA, ULTIMO FROM ZSYING WHERE LLAVE = :k" + database().dialect().lockForUpdate(),
               {key}, r)) {
    c.attempts = std::stoll(r[0]);
    c.until = static_cast<long long>(storedNumber(r[1]));
    c.last = static_cast<long long>(storedNumber(r[2]));
  }
  return c;
}

// An upsert: the row may have gone between the lock and now (the sweep of quiet rows).
void store(const std::string& key, const Count& c) {
  execute("INSERT INTO ZSYING (LLAVE, FALLAS, BLOQUEO_HASTA, ULTIMO) VALUES (:k, :f, :b, :u) "
          "ON CONFLICT (LLAVE) DO UPDATE SET FALLAS = excluded.FALLAS, BLOQUEO_HASTA = excluded.BLOQUEO_HASTA, "
          "ULTIMO = excluded.ULTIMO",
          {key, std::to_string(c.attempts), std::to_string(c.until), std::to_string(c.last)});
}

}  // namespace

SignInGuard::Attempt SignInGuard::take(const std::string& user, const std::string& address) {
  GuardConnection connection;
  Attempt a;
  a.userKey = userKey(user);
  a.addressKey = "a:" + address;
  const long long now = wallSeconds();
  Transaction tr;
  // Always the address first: two servers taking the same pair never wait for each other.
  const std::string* keys[2] = {&a.addressKey, &a.userKey};
  Count counts[2];
  for (int i = 0; i < 2; ++i) {
    counts[i] = lockedCount(*keys[i]);
    if (counts[i].until > now && counts[i].until - now > a.wait) a.wait = counts[i].until - now;
  }
  if (a.wait > 0) {
    a.addressWaits = counts[0].until > now;
    a.userWaits = counts[1].until > now;
    return a;  // rolled back: a refused attempt counts nothing
  }
  for (int i = 0; i < 2; ++i) {
    Count& c = counts[i];
    if (now - c.last > kQuietSeconds) c.attempts = 0, c.last = now;
    ++c.attempts;
    c.until = c.attempts >= kFreeAttempts ? now + waitAfter(c.attempts) : 0;
    store(*keys[i], c);
  }
  a.addressLock = counts[0].until;
  tr.commit();
  return a;
}

void SignInGuard::succeeded(const Attempt& a) {
  GuardConnection connection;
  try {
    Transaction tr;
    // The address's row first, as take() locks them.
    std::vector<std::string> r;
    if (queryRow("SELECT FALLAS, BLOQUEO_HASTA FROM ZSYING WHERE LLAVE = :k" + database().dialect().lockForUpdate(),
                 {a.addressKey}, r)) {
      long long attempts = std::stoll(r[0]), until = static_cast<long long>(storedNumber(r[1]));
      // A wait this attempt began ends with it; one a later attempt began is not ours to end.
      if (a.addressLock != 0 && until == a.addressLock) until = 0;
      execute("UPDATE ZSYING SET FALLAS = :f, BLOQUEO_HASTA = :b WHERE LLAVE = :k",
              {std::to_string(attempts > 0 ? attempts - 1 : 0), std::to_string(until), a.addressKey});
    }
    execute("DELETE FROM ZSYING WHERE LLAVE = :u", {a.userKey});
    tr.commit();
  } catch (const std::exception& e) {
    logError(std::string("No se pudo devolver el intento de ingreso: ") + e.what());
  }
}

void SignInGuard::failed(const Attempt& a) {
  GuardConnection connection;
  const long long now = wallSeconds();
  try {
    Transaction tr;
    for (const std::string* key : {&a.addressKey, &a.userKey})
      execute("UPDATE ZSYING SET ULTIMO = :n WHERE LLAVE = :k AND ULTIMO < :m", {std::to_string(now), *key, std::to_string(now)});
    tr.commit();
  } catch (const std::exception& e) {
    logError(std::string("No se pudo anotar el ingreso fallido: ") + e.what());
  }
  // Rows nobody tried for the quiet time go, so a flood of invented names leaves nothing
  // behind. Once a minute is enough, and keeps the sweep from meeting the attempts it races.
  static std::atomic<long long> lastSweep{0};
  long long seen = lastSweep.load();
  if (now - seen < 60 || !lastSweep.compare_exchange_strong(seen, now)) return;
  try {
    Transaction tr;
    execute("DELETE FROM ZSYING WHERE ULTIMO < :t AND BLOQUEO_HASTA <= :n",
            {std::to_string(now - kQuietSeconds), std::to_string(now)});
    tr.commit();
  } catch (const std::exception& e) {
    logError(std::string("No se pudieron borrar los ingresos fallidos olvidados: ") + e.what());
  }
}

SignInGuard::Checking::Checking(SignInGuard& g, const Attempt& a) : guard_(g), keys_{a.addressKey, a.userKey} {
  std::lock_guard<std::mutex> l(guard_.m_);
  for (const auto& k : keys_) ++guard_.keys_[k].checking;
}

SignInGuard::Checking::~Checking() {
  {
    std::lock_guard<std::mutex> l(guard_.m_);
    for (const auto& k : keys_) {
      Key& c = guard_.keys_[k];
      --c.checking;
      ++c.ended;
      if (c.checking == 0 && c.waiting == 0) guard_.keys_.erase(k);
    }
    ++guard_.ended_;
  }
  guard_.cv_.notify_all();
}

unsigned long long SignInGuard::checksEnded() {
  std::lock_guard<std::mutex> l(m_);
  return ended_;
}

bool SignInGuard::waitForTurn(const Attempt& refused, unsigned long long seen,
                              std::chrono::steady_clock::time_point deadline) {
  std::vector<std::string> waiting;
  if (refused.addressWaits) waiting.push_back(refused.addressKey);
  if (refused.userWaits) waiting.push_back(refused.userKey);
  std::unique_lock<std::mutex> l(m_);
  if (waiting.empty()) return false;
  if (ended_ != seen) return std::chrono::steady_clock::now() < deadline;
  std::vector<std::pair<Key*, unsigned long long>> marks;
  for (const auto& k : waiting) {
    auto it = keys_.find(k);
    if (it == keys_.end() || it->second.checking == 0) return false;
    marks.emplace_back(&it->second, it->second.ended);  // stays while this waiter counts in it
  }
  for (auto& [key, ended] : marks) ++key->waiting;
  bool ended = cv_.wait_until(l, deadline, [&] {
    for (const auto& [key, before] : marks)
      if (key->ended != before) return true;
    return false;
  });
  for (size_t i = 0; i < marks.size(); ++i) {
    Key* key = marks[i].first;
    --key->waiting;
    if (key->checking == 0 && key->waiting == 0) keys_.erase(waiting[i]);
  }
  return ended;
}

}  // namespace zade::host
