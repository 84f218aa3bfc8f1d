// The standby of a database: a read-only copy kept by streaming replication, where reports,
// statements and queries read while it is up and within its allowed lag. Each change of that
// state is logged, so an administrator sees when reads went back to the primary and why.
#include <soci/soci.h>

#include <cstdio>

#include "suite/core/log.h"
#include "suite/data/database.h"
#include "suite/data/standby_state.h"

namespace zade {

void Database::attachStandby(std::unique_ptr<Database> standby, std::chrono::milliseconds maxLag,
                             std::chrono::milliseconds checkEvery) {
  if (standby && standby->dialect().standbyLagQuery().empty())
    throw std::runtime_error("La base de datos de lectura (réplica) debe ser PostgreSQL: " +
                             urlWithoutPassword(standby->url()));
  if (standby && dialect().standbyLagQuery().empty())
    throw std::runtime_error("Una base de datos de lectura (réplica) solo se admite con PostgreSQL");
  standby_ = std::move(standby);
  standbyState_ = std::make_unique<StandbyState>();
  standbyState_->maxLag = maxLag;
  standbyState_->checkEvery = checkEvery;
}

namespace {
std::string seconds(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", s);
  return b;
}
}  // namespace

Database* Database::readStandby() {
  if (!standby_) return nullptr;
  StandbyState& st = *standbyState_;
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> l(st.state);
    if (now - st.checked < st.checkEvery) return st.usable ? standby_.get() : nullptr;
  }
  // One thread looks; the others read by the last look meanwhile.
  std::unique_lock<std::mutex> looking(st.checking, std::try_to_lock);
  if (!looking) {
    std::lock_guard<std::mutex> l(st.state);
    return st.usable ? standby_.get() : nullptr;
  }
  double lag = -1;
  std::string why;
  try {
    ConnectionLease s = standby_->acquire();
    try {
      *s << standby_->dialect().standbyLagQuery(), soci::into(lag);
    } catch (const std::exception& e) {
      s.noteFailure(e);
      throw;
    }
  } catch (const std::exception& e) {
    lag = -1;
    why = e.what();
  }
  double allowed = std::chrono::duration<double>(st.maxLag).count();
  bool usable = lag >= 0 && lag <= allowed;
  std::lock_guard<std::mutex> l(st.state);
  bool was = st.usable;
  bool first = st.checked == std::chrono::steady_clock::time_point{};
  st.checked = std::chrono::steady_clock::now();
  st.lag = lag;
  st.usable = usable;
  std::string where = urlWithoutPassword(standby_->url());
  if (usable && (!was || first)) {
    logInfo("Los informes, extractos y consultas leen de la réplica " + where);
  } else if (!usable && (was || first)) {
    logWarning(lag < 0 ? "La réplica " + where + " no responde; las lecturas vuelven a la base de datos principal: " + why
                       : "La réplica " + where + " lleva " + seconds(lag) + " s de retraso (máximo " + seconds(allowed) +
                             " s); las lecturas vuelven a la base de datos principal");
  }
  return usable ? standby_.get() : nullptr;
}

double Database::standbyLag() const {
  if (!standbyState_) return -1;
  std::lock_guard<std::mutex> l(standbyState_->state);
  return standbyState_->lag;
}

void Database::standbyFailed(const std::string& why) {
  if (!standbyState_) return;
  std::lock_guard<std::mutex> l(standbyState_->state);
  if (standbyState_->usable)
    logWarning("Falló la conexión con la réplica " + urlWithoutPassword(standby_->url()) +
               "; las lecturas vuelven a la base de datos principal: " + why);
  standbyState_->usable = false;
  standbyState_->lag = -1;
  // Looked at again at the next check, not at once: a standby that is down is not knocked
  // on by every read.
  standbyState_->checked = std::chrono::steady_clock::now();
}

}  // namespace zade
