#!/usr/bin/env bash
# Fetches what the Windows app needs from outside Debian's mingw packages, into build/windows-deps/,
# and checks each download against a pinned checksum before anything uses it:
#   - the WebView2 SDK: NuGet package Microsoft.Web.WebView2, restored with `dotnet restore` of
#     packaging/windows/webview2-sdk/WebView2Sdk.csproj (the only pin of its version);
#   - Brotli's decoder: the source of Debian's package brotli (1.0.9-2), fetched by apt through a
#     private configuration with a deb-src entry (apt checks it against the archive's signed
#     index), then against the pinned SHA-256 below.
# Prints the folders as shell assignments (WEBVIEW2_SDK=..., BROTLI_SOURCE=...). Safe to run again:
# what is already there and checks out is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps="$root/build/windows-deps"
mkdir -p "$deps"

say() { echo "fetch-windows-deps: $*" >&2; }

# --- WebView2 SDK -------------------------------------------------------------------------------
project="$root/packaging/windows/webview2-sdk/WebView2Sdk.csproj"
version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")
expected_sha512=$(tr -d ' \n' <"$root/packaging/windows/webview2-sdk/Microsoft.Web.WebView2.sha512")
package_dir="$deps/nuget/microsoft.web.webview2/$version"
nupkg="$package_dir/microsoft.web.webview2.$version.nupkg"

verify_sdk() {
  [[ -f $nupkg ]] || return 1
  local actual
  actual=$(sha512sum "$nupkg" | cut -c1-128 | tr a-f A-F | basenc --base16 -d | base64 -w0)
  [[ $actual == "$expected_sha512" ]]
}

if ! verify_sdk; then
  if ! command -v dotnet >/dev/null 2>&1; then
    say "the .NET SDK (dotnet) is needed to restore the WebView2 SDK and is not on PATH"
    exit 1
  fi
  say "restoring Microsoft.Web.WebView2 $version"
  rm -rf "$package_dir" "$deps/webview2-sdk"
  mkdir -p "$deps/webview2-sdk"
  # Restored from a copy, so that the restore's obj/ folder lands under build/, not in the sources.
  cp "$project" "$deps/webview2-sdk/"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$deps/webview2-sdk/WebView2Sdk.csproj" --packages "$deps/nuget" >&2
  if ! verify_sdk; then
    say "Microsoft.Web.WebView2 $version does not match the pinned SHA-512; refusing to use it"
    rm -rf "$package_dir"
    exit 1
  fi
fi
sdk="$package_dir/build/native"
for file in include/WebView2.h x64/WebView2Loader.dll; do
  [[ -f $sdk/$file ]] || { say "the WebView2 SDK has no $file"; exit 1; }
done

# --- Brotli decoder source ----------------------------------------------------------------------
brotli_version=1.0.9
brotli_debian_version=1.0.9-2
brotli_sha256=f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46
brotli_source="$deps/brotli-$brotli_version"
tarball="$deps/apt/source/brotli_$brotli_version.orig.tar.gz"

if [[ ! -f $brotli_source/c/dec/decode.c ]]; then
  if ! echo "$brotli_sha256  $tarball" | sha256sum --check --status 2>/dev/null; then
    say "fetching the source of Debian's brotli $brotli_debian_version"
    apt_dir="$deps/apt"
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/etc/preferences.d" \
      "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
      >"$apt_dir/etc/sources.list"
    apt_options=(-o "Dir::Etc=$apt_dir/etc" -o "Dir::Etc::sourcelist=$apt_dir/etc/sources.list"
      -o "Dir::Etc::sourceparts=$apt_dir/etc/sources.list.d" -o "Dir::State=$apt_dir/state"
      -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
    apt-get "${apt_options[@]}" -qq update >&2
    (cd "$apt_dir/source" && apt-get "${apt_options[@]}" -qq source --download-only \
      "brotli=$brotli_debian_version" >&2)
    if ! echo "$brotli_sha256  $tarball" | sha256sum --check --status; then
      say "brotli_$brotli_version.orig.tar.gz does not match the pinned SHA-256; refusing to use it"
      exit 1
    fi
  fi
  rm -rf "$brotli_source"
  tar -xzf "$tarball" -C "$deps" "brotli-$brotli_version/c/common" "brotli-$brotli_version/c/dec" \
    "brotli-$brotli_version/c/include" "brotli-$brotli_version/LICENSE"
fi

echo "WEBVIEW2_SDK=$sdk"
echo "BROTLI_SOURCE=$brotli_source"
