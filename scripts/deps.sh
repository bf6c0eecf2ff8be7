#!/usr/bin/env bash
# Installs the Debian packages Dravel builds and runs with, only those that are missing.
# Sourced by run.sh and test.sh; quiet when nothing is missing.
dravel_packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-websockets-dev qt6-multimedia-dev libgl-dev
  qt6-qpa-plugins libqt6svg6 libssl-dev openssl
  libboost1.81-dev
  libhiredis-dev redis-server
)
# The fuzz preset (scripts/fuzz.sh, CI's fuzz smoke): clang with libFuzzer and its sanitizer
# runtimes, and llvm-cov for coverage reports.
dravel_fuzz_packages=(clang-16 libfuzzer-16-dev libclang-rt-16-dev llvm-16)
dravel_install_missing() {
  local missing=() p
  for p in "${dravel_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null &&
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    { echo "Could not install: ${missing[*]}" >&2; return 1; }
}
