// Payroll-variables library: settings, concept variables, SQL quoting, consecutive numbers,
// the payroll-variable selection and the classification helpers.
#pragma once
#include <string>

namespace zade {

// The setting's value as text; the default when it has no value. A "Numerica" setting
// comes back as a number ("1", "0.5"); an empty default stays empty.
std::string LEERVSV(const std::string& id, int mode, const std::string& description, const std::string& type,
                    const std::string& defaultValue, const std::string& = "", const std::string& = "");
// Stores a setting (administration, demo data).
void saveSetting(const std::string& id, const std::string& type, const std::string& description, const std::string& value);

// The value of a concept variable for a concept.
std::string VARCPTGEN(const std::string& conceptCode, const std::string& = "No", const std::string& = "No",
                      const std::string& variable = "");

// The value as an SQL literal that no input can break out of: single quotes doubled,
// backslashes kept literal on every engine; a NUL byte or invalid UTF-8 is refused
// (std::invalid_argument with a Spanish message).
std::string FNSQLFMT(const std::string& value);
std::string FNSQLFMT(double value);

long ODRIVERPEGAR(const std::string& = "");

// The next consecutive number of GLO.MODULO, left in CNS.CONSECUTIVO and returned.
// Atomic: concurrent callers never get the same number.
long OGENCNS();
long nextConsecutive(const std::string& module);

// The consecutive numbers of a module for a batch that numbers many rows inside one
// transaction: the first next() takes the counter's row lock as OGENCNS does, so nobody else
// can take a number until the batch's transaction ends; the others count on from it, and
// finish() writes the last number taken. finish() must come before the commit; a batch that
// rolls back gives every number back. Used outside a transaction it throws.
class ConsecutiveRun {
 public:
  explicit ConsecutiveRun(std::string module);
  long next();
  void finish();

 private:
  std::string module_;
  long last_ = 0;
  long written_ = 0;
  bool started_ = false;
};

void O_CARGARCAD();                      // fills GLO.QCAD
void O_CREARQCL(const std::string& table);  // fills GLO.QCL with the table's classifications
// True when the probe in KRF.SELFSV passes the user's payroll-variable selection. Kind 9
// leaves the selection's SQL condition in GLO.FILTRO_SELF.
bool O_VERSELFSV(int, int kind);
// True when an administrator gave the signed-on user lists of employees or concepts, so that
// O_VERSELFSV (kinds 0 and 1) can leave rows out; lists check their rows only then.
bool selectionRestricts();
// Non-blank when the caption is a level of the administrative structure; leaves the level's
// row in the DTR buffer.
std::string VERDTR(const std::string& caption);

}  // namespace zade
