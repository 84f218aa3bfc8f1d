// The sign-in guard: failed sign-ins counted by user and by address, a few allowed, then each
// further attempt waits longer before it is even checked. The counts live in the database
// (ZSYING), so every server sharing it holds the same guard.
#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace zade::host {

class SignInGuard {
 public:
  // One sign-in's attempt, counted before its password is checked.
  struct Attempt {
    long long wait = 0;  // seconds to wait when it was refused (nothing was counted then)
    std::string userKey, addressKey;
    long long addressLock = 0;  // the lock this attempt put on the address, 0 for none
    // Which waits refused it (nothing was counted then).
    bool addressWaits = false, userWaits = false;
  };

  // Counts the attempt against the user and the address in one transaction that holds both
  // rows, unless either waits out a lock: then nothing is counted and `wait` says how long.
  // The attempt that reaches the allowance locks at once, so however many requests and
  // servers try at the same moment, at most kFreeAttempts passwords are checked before the
  // first wait and one after each wait. Throws DbError when the database cannot be reached:
  // no password is checked without its count.
  Attempt take(const std::string& user, const std::string& address);
  // The password was right: the user's count goes, and the address gets back only this
  // attempt; its earlier failures fade with time alone, so signing in to an account of one's
  // own between guesses at other names does not clear them.
  void succeeded(const Attempt& a);
  // The password was wrong: the attempt stays counted and marks the failure's time.
  void failed(const Attempt& a);

  // An attempt being checked on this server, from take() until its outcome is written: it
  // counts for its address and for its user.
  class Checking {
   public:
    Checking(SignInGuard& g, const Attempt& a);
    ~Checking();
    Checking(const Checking&) = delete;
    Checking& operator=(const Checking&) = delete;

   private:
    SignInGuard& guard_;
    std::string keys_[2];
  };
  // Colleagues behind one address, or several browsers of one user, who sign in at the same
  // moment meet the wait that the attempt reaching the allowance begins while it and those
  // before it are still being checked; a right one ends it. An attempt refused that way waits,
  // while this server still checks attempts of every key that refused it, for one of them to
  // end, and is then taken again; false at once when some refusing key has none being checked
  // here (the wait is then of failures, or of another server's attempts) or when the deadline
  // passes. Every attempt is still counted in take(), so no more passwords are checked.
  // `seen` is checksEnded() read before the refused attempt was taken: a check that ended since
  // may have ended the wait already, and the attempt is taken again at once.
  bool waitForTurn(const Attempt& refused, unsigned long long seen, std::chrono::steady_clock::time_point deadline);
  // How many checks have ended on this server so far.
  unsigned long long checksEnded();

  static constexpr int kFreeAttempts = 5;
  // Failures are forgotten after this long without another one.
  static constexpr long long kQuietSeconds = 900;

 private:
  struct Key {
    int checking = 0, waiting = 0;
    unsigned long long ended = 0;
  };
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, Key> keys_;  // addresses and users being checked or waited for here
  unsigned long long ended_ = 0;     // checks ended, of any key
};

}  // namespace zade::host
