# Sourced by the build scripts: installs what is missing and sets up the compiler cache.
# Leaves `root` (the checkout, also the working folder), `launcher` (the cmake arguments
# that put ccache in front of the compilers, when it is there), `build` (the Release
# build folder, TVQ_BUILD_DIR or build) and `jobs` (parallel build and test jobs,
# TVQ_JOBS or the number of processors).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
build=${TVQ_BUILD_DIR:-build}
jobs=${TVQ_JOBS:-$(nproc)}
