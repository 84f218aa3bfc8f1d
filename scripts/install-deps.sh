#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when they are missing.
set -euo pipefail
PKGS=(build-essential cmake pkg-config
  libsoci-dev libboost-dev libsqlite3-dev libpq-dev libicu-dev
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev
  libcairo2-dev libpango1.0-dev fonts-liberation2 libjpeg-dev libpng-dev poppler-utils
  libxlsxwriter-dev libcurl4-openssl-dev libsodium-dev libcli11-dev libspdlog-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  prometheus-cpp-dev prometheus
  libldap-dev slapd ldap-utils
  postgresql sqlite3
  dpkg-dev curl python3 nginx-light)
# The browser tests drive Debian's Chromium from Node; a Node that brings its own npm is kept.
PKGS+=(chromium)
if ! command -v npm >/dev/null 2>&1; then PKGS+=(nodejs npm); fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Instalando paquetes: ${missing[*]}"
  $SUDO apt-get update -qq
  # The tests run a directory server of their own in a temporary folder: the package is told
  # not to set up (and start) a system-wide one.
  if [[ " ${missing[*]} " == *" slapd "* ]]; then
    echo "slapd slapd/no_configuration boolean true" | $SUDO debconf-set-selections
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
