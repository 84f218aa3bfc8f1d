#!/usr/bin/env bash
# Installs what is missing, builds, creates a demo database on first run and serves it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
mkdir -p data
db="sqlite:data/zade.db"
if [ ! -f data/zade.db ]; then
  password=${ZADE_ADMIN_PASSWORD:-$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)}
  ZADE_ADMIN_PASSWORD="$password" build/zade init-db --db "$db"
  build/zade demo --db "$db" --employees "${ZADE_DEMO_EMPLOYEES:-300}"
  signin="usuario admin, clave $password (se muestra solo esta vez; cámbiela con: build/zade user passwd --db $db admin --password NUEVA)"
else
  # A demo database made by an earlier version is brought up to this one's schema.
  build/zade init-db --db "$db" --upgrade
  signin="usuario admin, con la clave mostrada al crear la base de datos (cámbiela con: build/zade user passwd --db $db admin --password NUEVA)"
fi
listen=${ZADE_LISTEN:-127.0.0.1:8080}
echo "ZADE en http://$listen/"
echo "Entrada del administrador: $signin"
exec build/zade serve --db "$db" --listen "$listen" --data data
