# Sourced by the scripts that build: what every tree they build has in
# common, and how the test legs that run side by side wait for each other.
# Warnings fail the build, and where Debian's ccache is installed it serves
# the compiler between runs on one machine. The base directory and the
# unhashed working directory let a fresh clone elsewhere reuse what an
# earlier clone compiled.
ulk_cmake_options=(-G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
# Optimised trees keep line tables only (-g1): backtraces and sanitizer
# reports still name file and line, and full debug information made a third
# of an optimised tree's compile time. The shipped programs are stripped
# either way; a tree of one's own with -g shows variables too.
ulk_cmake_options+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
if command -v ccache >/dev/null; then
  ulk_cmake_options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=1
fi
# Each leg may use every core: the legs that run side by side wait on
# different things (compilers, Wine, sockets), and ninja keeps its own
# jobs to the number given.
ulk_jobs=${ULK_JOBS:-$(nproc)}

# ulk_leg_mark NAME: tells legs running beside this one that NAME is done.
ulk_leg_mark() {
  [[ -n ${ULK_LEGS_DIR:-} ]] && touch "$ULK_LEGS_DIR/$1"
  return 0
}
# ulk_leg_wait NAME LEG: waits for the mark NAME of the leg LEG, while that
# leg still runs. Fails if the leg ended without making it.
ulk_leg_wait() {
  local name=$1 leg=$2
  while [[ ! -e $ULK_LEGS_DIR/$name ]]; do
    if [[ -e $ULK_LEGS_DIR/$leg.rc ]]; then
      [[ -e $ULK_LEGS_DIR/$name ]] && return 0
      echo "the $leg leg ended without $name" >&2
      return 1
    fi
    sleep 2
  done
}
