#!/usr/bin/env bash
# Builds the Debian package build/linux/corvell_<version>_amd64.deb of the window and the command
# line with CPack, from the build of a CMake preset (default ci: the optimised build the tests
# use, so scripts/test.sh packages what it has just built and tested; the programs are stripped
# into the package). Works from a fresh clone: what is missing is set up and built first.
#
#   scripts/package-linux.sh            CORVELL_PRESET=release scripts/package-linux.sh
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${CORVELL_PRESET:-ci}

scripts/setup.sh >/dev/null
[[ -f ui/dist/index.html ]] || scripts/build-ui.sh
# Installing (and so packaging) builds only what is installed, not the whole build folder.
cmake --preset "$preset" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build --preset "$preset" --target corvell corvell-cli corvell-icons corvell-cli-docs \
  corvell-cli-manpage corvell-deb-docs
mkdir -p build/linux
rm -f build/linux/corvell_*.deb
cpack --config "build/$preset/CPackConfig.cmake" -B build/linux/cpack >/dev/null
mv build/linux/cpack/corvell_*.deb build/linux/
rm -rf build/linux/cpack
ls build/linux/corvell_*.deb
