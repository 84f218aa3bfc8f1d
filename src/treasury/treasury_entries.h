// The treasury side of the refund run: bank movements (MBC) with their accounting lines (MBCD),
// debiting the refund imputation and crediting the paying bank account, and the search and
// deletion of an earlier run's movements.
#pragma once
#include <string>

namespace zade::treasury {

class RefundRun;

// The twelve accounting dimensions carried from a group to its movement and lines.
struct Dimensions {
  std::string Ubicacion, Tercero, Ccosto, AreaDepto, Depto, Grupo, SubGrupo, Producto, Seccion, Sucursal, Proyecto,
      Nivel;
  void clear() { *this = Dimensions(); }
};

// Keeps each non-blank dimension whose name occurs in the imputation's list of dimension names
// (the trimmed, upper-cased IPFR.INDICE values joined without separator); an empty list clears
// them all. A plain substring test: "DEPTO" is found inside "AREADEPTO".
void filterDimensions(Dimensions& d, const std::string& indices);

std::string dimensionQuery(const std::string& company, const std::string& imputation);
std::string movementLinesQuery(const std::string& movementKey);

// True when the search for an earlier run's movements returns a row.
bool earlierRunExists(const std::string& searchQuery);
// How many movements the search returns: what a run made, counted where it was written.
long countRunMovements(const std::string& searchQuery);
// Deletes every movement the search returns and all its lines (inside the run's transaction).
long deleteEarlierRun(const std::string& searchQuery);  // the movements deleted

// Turns the run's group queue into movements and lines and sets the run total.
void postAccounting(RefundRun& run);

}  // namespace zade::treasury
