# Sourced by the scripts that build (run.sh, test.sh, bench.sh): how a tree is configured and
# cached, said once, so that every command builds the same tree and the second of two commands
# finds what the first one compiled.

# The compile cache finds results again from another checkout of the same files (a second clone,
# CI's fresh clone of a nearby commit): paths below the checkout are taken relative to it, and
# the folder a compiler ran in is not part of what it looks up. A caller's own choice stands.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# Configures the tree of one preset (default, asan or tsan), with warnings as errors.
corvane_configure() {
  cmake --preset "$1" -DCORVANE_WERROR=ON
}
