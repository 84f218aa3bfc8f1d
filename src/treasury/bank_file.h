// The bank payment file of the refund run: fixed records of 95 characters plus CR LF, a header
// (type 1) for the paying company and account and one detail (type 6) per payment, in the
// bank's layout. Characters are single bytes of Windows-1252, as the bank's systems read them.
#pragma once
#include <string>
#include <vector>
#include <string_view>

#include "suite/core/code_page.h"
#include "suite/core/dates.h"

namespace zade::treasury {

// A text field: the value left-justified, blank-padded and cut to n bytes of Windows-1252
// (toWindows1252: '?' for what the code page lacks, a blank for a control character).
std::string textField(std::string_view utf8, size_t n);
// A number field: rounded half away from zero to whole units, zero-filled to n digits, no sign;
// '#' repeated n times when the value does not fit. The records below never carry that: they
// refuse such a value (BankFieldOverflow).
std::string numberField(double value, size_t n);
// A code kept as text (identification and account numbers) taken as a number: its digits, in
// order, zero-filled to n; "80.123.456" gives 80123456. '#' when more than n digits remain.
std::string digitsField(std::string_view text, size_t n);

// A value too large for its field of the bank file. A record is never formed with it: a file
// with '#' in an amount, an identification or an account would be refused by the bank or,
// worse, read as something else. `field` says which ("valor", "identificacion", "cuenta",
// "total", "registros"); `value` is the value as the user knows it.
struct BankFieldOverflow {
  std::string field, value;
  size_t width = 0;
};
// Year (two digits), month and day of a date: 5 March 2024 gives "240305".
std::string dateField(Date d);

struct BankHeader {
  std::string nit, empresa, clase_tran, descripcion, secuencia, cta_bco_cp, tp_cuenta;
  Date fecha = 0;      // first date of the refund range
  long count = 0;      // detail records
  double total = 0;    // run total of the accounting
};
std::string headerRecord(const BankHeader& h);  // 95 bytes; throws BankFieldOverflow

struct BankDetail {
  std::string cedula;      // identification number as kept by the employee record
  std::string nombre;      // surname, blank, first names
  std::string codTransf;   // the employee's bank for transfers
  std::string cuenta;      // account number
  std::string tipoCta;     // "A" savings account
  double valor = 0;
  std::string descripcion, empresa;
};
std::string detailRecord(const BankDetail& d);  // 95 bytes; throws BankFieldOverflow

// The bank file is written beside its target under a temporary name and moved into place only
// when the run's transaction has committed; a run that fails or is killed leaves the previous
// file as it was. Appending starts from a copy of the existing file.
class BankFileWriter {
 public:
  BankFileWriter(std::string target, bool emptyFirst);
  ~BankFileWriter();  // an uncommitted file is removed
  BankFileWriter(const BankFileWriter&) = delete;
  BankFileWriter& operator=(const BankFileWriter&) = delete;

  void write(const std::string& record);  // the record and CR LF
  void seal();                            // written and synced, before the transaction commits
  void commit();                          // renames the temporary file over the target
  void discard();
  const std::string& target() const { return target_; }
  const std::string& tempPath() const { return temp_; }
  long records() const { return records_; }
  // The SHA-256 of the sealed file, in hexadecimal: what the bank receives, as the audit trail
  // records it.
  std::string sha256() const;

 private:
  std::string target_, temp_;
  int fd_ = -1;
  std::string pending_;
  long records_ = 0;
  bool done_ = false;
  void flush();
};

// A sealed bank file whose run is committing: recorded in the run's transaction and cleared
// once the file is in place.
void notePendingBankFile(const BankFileWriter& out);
void clearPendingBankFile(const BankFileWriter& out);
// Puts in place the files of committed runs whose process died before the rename, drops the
// records of the others; returns the paths put in place.
std::vector<std::string> completePendingBankFiles();

}  // namespace zade::treasury
