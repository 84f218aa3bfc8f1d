// What the module's security keeps of the company's directory: which directory groups carry
// which of the module's groups of rights (ZSYGDI), and the users who signed in through the
// directory with the groups their last sign-in gave them (ZSYUDI, ZSYUDG), so that O_VERIFI
// finds a directory user's rights as it finds a local user's. The directory itself is the
// host's to ask; only what it answered at a sign-in is kept here.
#pragma once
#include <string>
#include <vector>

#include "suite/services/security.h"

namespace zade {

// A group's DN as the mapping keeps it: in lower case, without the spaces a DN may carry
// around its separators, so the DN an administrator types and the one the directory answers
// meet ("CN=Nomina, OU=Grupos,DC=empresa" and "cn=nomina,ou=grupos,dc=empresa").
std::string directoryGroupKey(const std::string& dn);

struct DirectoryGroupMapping {
  std::string directoryGroup;  // as directoryGroupKey gives it
  std::string group;           // the module's group of rights
};
// Every mapping, in the order of the directory groups.
std::vector<DirectoryGroupMapping> directoryGroupMappings();
// Maps a directory group to one of the module's groups, replacing its earlier mapping, or
// removes its mapping when the group is empty (false when there was none). Recorded in the
// audit trail in the same transaction.
bool mapDirectoryGroup(const std::string& directoryGroup, const std::string& group);
// The module's groups that the given directory groups carry, in code order, each once.
std::vector<std::string> groupsOfDirectoryGroups(const std::vector<std::string>& directoryGroups);

// A directory user's sign-in: its name and groups replace those of its last one. Joins the
// caller's transaction.
void recordDirectoryUser(const std::string& account, const std::string& name, const std::vector<std::string>& groups);
// Whether a local user bears this name, in any case: a directory account of that name would be
// taken for that user by whoever reads the change log, or by a right granted to the name.
bool isLocalUserName(const std::string& name);
// A directory user as of its last sign-in: active, never an administrator, its first group
// the one per-control and per-field security go by.
bool findDirectoryUser(const std::string& account, UserInfo& out);

}  // namespace zade
