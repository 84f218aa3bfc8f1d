// What a typed name becomes inside a directory filter, and the form a directory group's DN is
// kept in for its mapping.
#include <gtest/gtest.h>

#include "host/directory.h"
#include "suite/services/directory_users.h"

namespace zade::test {
namespace {

TEST(DirectoryFilter, ATypedNameCannotChangeWhatTheFilterAsks) {
  struct Case {
    std::string name, filter;
  } cases[] = {
      {"luisa", "(uid=luisa)"},
      {"lu*", "(uid=lu\\2a)"},
      {"a)(uid=*", "(uid=a\\29\\28uid=\\2a)"},
      {"lu\\69sa", "(uid=lu\\5c69sa)"},
      {std::string("ana\0x", 5), "(uid=ana\\00x)"},
      {"Peña", "(uid=Pe\\c3\\b1a)"},
      {"50%s", "(uid=50%s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::ldapFilter("(uid=%s)", c.name, ""), c.filter) << c.name;
  EXPECT_EQ(host::ldapFilter("(|(member=%d)(memberUid=%s)(x=100%%))", "ana", "cn=Pérez\\, Ana,ou=p"),
            "(|(member=cn=P\\c3\\a9rez\\5c, Ana,ou=p)(memberUid=ana)(x=100%))");
}

TEST(DirectoryGroupKey, TheDnTypedAndTheDnAnsweredMeet) {
  struct Case {
    const char* dn;
    const char* key;
  } cases[] = {
      {"cn=nomina,ou=grupos,dc=empresa,dc=co", "cn=nomina,ou=grupos,dc=empresa,dc=co"},
      {" CN=Nomina, OU=Grupos , DC=empresa,DC=co ", "cn=nomina,ou=grupos,dc=empresa,dc=co"},
      {"cn = Nómina Central,dc=co", "cn=nómina central,dc=co"},
      {"cn=Pérez\\, Ana,dc=co", "cn=pérez\\, ana,dc=co"},
  };
  for (const auto& c : cases) EXPECT_EQ(directoryGroupKey(c.dn), c.key) << c.dn;
}

}  // namespace
}  // namespace zade::test
