// System services: access rights, per-control and per-field security, change log,
// version information and the security-definition and calendar windows.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "suite/core/dates.h"

namespace zade {

// True when the user may run the procedure; sets KRF.A_ADI, A_MOD, A_BOR and A_VERONLY.
bool O_VERIFI(const std::string& user, const std::string& application, const std::string& procedure);
// "1" when per-control security is defined for the procedure.
std::string LEERSPR(const std::string& application, const std::string& procedure);
// Two characters for the control (first: 1 hide/disable, 2 disable on change).
std::string LEERSCC(const std::string& application, const std::string& procedure, const std::string& control,
                    const std::string& group, int flag);
// 21 characters: 1-18 change-log name, 19 field security, 20 per group, 21 forms closed.
std::string LEERSFL(const std::string& table);
// 25 characters: 1-20 prompt text, 21 disable, 22 optional, 23 required, 24 hide, 25 disable on change.
std::string LEERSFC(const std::string& table, const std::string& control, const std::string& group);
// Appends one change-log entry (action 9: image before; 1/2/3: after insert/change/delete).
void MAKELOG(const std::string& logName, const std::string& table, const std::string& image, int action,
             const std::string& user, Time time, Date date);
// The version window of a procedure.
void O_TRAERTF(const std::string& key, const std::string& application, const std::string& module,
               const std::string& procedure);
// The security-definition window for KRF.PROCESO. It writes only for those maySecure allows,
// checked again at every save, whatever the window shows.
void KRF045(const std::vector<std::string>& protectedControls,
            const std::vector<std::pair<std::string, std::string>>& protectedFields);
// A date picked in the calendar window; the date given when the user cancels.
Date O_CALENDAR(Date date);

// Users and passwords (argon2id hashes).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
struct UserInfo {
  std::string user, name, group, company;
  bool active = false, administrator = false;
  // The groups whose rights the user has: a local user's one group, or those a directory
  // user's directory groups gave at its last sign-in (group is then the first of them).
  std::vector<std::string> groups;
  bool directory = false;  // signs in through the company's directory, not with a password here
};
// A local user, or else a user of the company's directory as of its last sign-in.
bool findUser(const std::string& user, UserInfo& out, std::string* hash = nullptr);
// Sets a user's right on a procedure ("*" for every procedure) for a user or a group.
void grantRight(const std::string& application, const std::string& subject, bool isGroup, const std::string& procedure,
                bool run, bool add, bool change, bool remove, bool viewOnly);

// True when the user may change the security definition: administrators, and users whose own
// or group's right names the security definition itself, runs and is not view-only. A right on
// every procedure ("*") does not reach it, for O_VERIFI either.
bool maySecure(const std::string& user, const std::string& application);

extern const char* const kZadeVersion;
extern const char* const kSecurityDefinition;  // "KRF045", the right of the security definition

}  // namespace zade
