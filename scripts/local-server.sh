#!/bin/bash
# A game server on this machine, for trying online play: makes a throw-away certificate
# authority and a server certificate for localhost under the build folder (once), then starts
# dravel-server on 127.0.0.1. Stop it with Ctrl+C.
#
#   scripts/local-server.sh [PRESET] [PORT] [more dravel-server options]   (defaults: dev 8443)
#
# Then, in each app window: Options -> Game server "wss://localhost:PORT/" and Server
# certificate authority "<build>/local-server/ca.pem" (both printed below). Nothing here is
# trusted by anything else on the machine; delete the folder to start afresh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
port=${2:-8443}
shift $(( $# > 2 ? 2 : $# ))
build="$root/build/$preset"
server="$build/server/dravel-server"
if [ ! -x "$server" ]; then
  echo "local-server: $server is not built; run: cmake --preset $preset && cmake --build --preset $preset --target dravel-server dravel" >&2
  exit 1
fi

pki="$build/local-server"
mkdir -p "$pki"
chmod 700 "$pki"
if [ ! -s "$pki/server.pem" ] || ! openssl x509 -checkend 86400 -noout -in "$pki/server.pem" >/dev/null 2>&1; then
  echo "local-server: making a throw-away CA and a certificate for localhost in $pki"
  ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$pki/ca-key.pem" -out "$pki/ca.pem" -days 30 \
    -subj "/CN=Dravel local test CA" 2>/dev/null
  openssl req "${ec[@]}" -keyout "$pki/server-key.pem" -out "$pki/server.csr" -subj /CN=localhost 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    > "$pki/server.ext"
  openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca-key.pem" -CAcreateserial \
    -days 30 -extfile "$pki/server.ext" -out "$pki/server.pem" 2>/dev/null
  chmod 600 "$pki"/*-key.pem
fi

cat <<INFO
local-server: in each app window set
  Options -> Game server:                   wss://localhost:$port/
  Options -> Server certificate authority:  $pki/ca.pem
A second window with its own settings:  XDG_CONFIG_HOME=/tmp/dravel-second $build/app/dravel
INFO
exec "$server" --cert "$pki/server.pem" --key "$pki/server-key.pem" --address 127.0.0.1 --port "$port" "$@"
