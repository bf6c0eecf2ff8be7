#!/usr/bin/env bash
# A throw-away certificate authority and a server certificate signed by it, for a local or test
# dravel-server. Clients trust ca.pem (the app's "server CA" setting); the server gets
# server.pem and server.key. The CA's own key is deleted once it has signed, so this CA can
# never sign anything else.
#
#   scripts/dev-cert.sh [DIR] [NAME...]    (default DIR: ./dev-cert, names: localhost 127.0.0.1 ::1)
set -euo pipefail
dir=${1:-dev-cert}
shift || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(localhost 127.0.0.1 ::1)

san=""
for n in "${names[@]}"; do
  if [[ $n =~ ^[0-9.]+$ || $n == *:* ]]; then san+="IP:$n,"; else san+="DNS:$n,"; fi
done
san=${san%,}

mkdir -p "$dir"
umask 077
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
  -subj "/CN=Dravel throw-away CA" -keyout "$work/ca.key" -out "$dir/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=${names[0]}" -keyout "$dir/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$san" > "$work/ext"
openssl x509 -req -in "$work/server.csr" -CA "$dir/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -CAserial "$work/ca.srl" -days 30 -extfile "$work/ext" -out "$dir/server.pem" 2>/dev/null
chmod 644 "$dir/ca.pem" "$dir/server.pem"

echo "CA (give to clients):  $dir/ca.pem"
echo "server certificate:    $dir/server.pem   (for: ${names[*]})"
echo "server key:            $dir/server.key"
echo "run: dravel-server --cert $dir/server.pem --key $dir/server.key"
