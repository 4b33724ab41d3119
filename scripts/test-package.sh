#!/usr/bin/env bash
# The Debian package: builds it (scripts/package-linux.sh, from the ci build), checks it with
# lintian (no errors), desktop-file-validate and appstreamcli validate on what it installs, then
# installs it with apt-get, runs the installed corvell-cli on a fixture, purges it and checks that
# nothing of it is left outside the user's own data.
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi

scripts/package-linux.sh >/dev/null
deb=$(ls "$PWD"/build/linux/corvell_*_amd64.deb)
failures=0
check() {  # check <name> <command...>
  local name=$1
  shift
  if "$@"; then
    echo "  ok: $name"
  else
    echo "  FAILED: $name"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "  lintian $(basename "$deb")"
if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  echo "  ok: lintian reports no error"
else
  echo "  FAILED: lintian reports errors"
  failures=$((failures + 1))
fi
grep -v "running with root privileges" "$work/lintian.log" | sed 's/^/    /' || true
dpkg-deb -x "$deb" "$work/root"
check "desktop entry" desktop-file-validate "$work/root/usr/share/applications/com.corvell.desktop.desktop"
check "AppStream metainfo" appstreamcli validate --no-net --pedantic \
  "$work/root/usr/share/metainfo/com.corvell.desktop.metainfo.xml"

# What exists of the package's paths before it is installed (folders it shares with others).
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/paths"
while read -r path; do [[ -e $path ]] && echo "$path"; done <"$work/paths" >"$work/before"

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  -o DPkg::Lock::Timeout=300 "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "  FAILED: apt-get install"; exit 1; }
echo "  ok: apt-get install ./$(basename "$deb")"
check "corvell-cli --version" bash -c '[[ $(/usr/bin/corvell-cli --version) == "corvell-cli "* ]]'
check "the window is installed" test -x /usr/bin/corvell
# The network and key-store module: where the programs look for it, its libraries resolved by the
# package's dependencies, and none of them linked into the command line.
module=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/corvell/corvell-online.so
check "the network and key-store module is installed" test -f "$module"
check "the module's libraries are all found" bash -c "! ldd $module | grep -q 'not found'"
check "the command line links no network or key-store library" \
  bash -c '! ldd /usr/bin/corvell-cli | grep -qE "libcurl|libsecret|libglib"'

# A fixture home: the installed command line finds the project's dependencies.
home="$work/home"
mkdir -p "$home/Documents/web/node_modules/pkg"
echo '{}' >"$home/Documents/web/package.json"
head -c 5000 /dev/zero >"$home/Documents/web/node_modules/pkg/index.js"
answer=$(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" /usr/bin/corvell-cli scan --json "$home/Documents")
check "scan --json from the installed path" \
  grep -q "\"path\":\"$home/Documents/web/node_modules\",\"category\":\"dependencies\"" <<<"$answer"
check "man page installed" test -f /usr/share/man/man1/corvell-cli.1.gz
check "bash completion installed" test -f /usr/share/bash-completion/completions/corvell-cli

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq \
  -o DPkg::Lock::Timeout=300 corvell >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; echo "  FAILED: apt-get purge"; exit 1; }
echo "  ok: apt-get purge corvell"
while read -r path; do [[ -e $path ]] && echo "$path"; done <"$work/paths" >"$work/after"
check "nothing of the package left" diff "$work/before" "$work/after"
check "no package state left" bash -c '! dpkg-query -W corvell 2>/dev/null | grep -q .; ! ls /var/lib/dpkg/info/corvell.* 2>/dev/null | grep -q .'

if ((failures > 0)); then
  echo "test-package: $failures check(s) failed"
  exit 1
fi
echo "test-package: all checks passed"
