# shellcheck shell=sh disable=SC2154
# Sourced by the scripts here for what they share in reading their
# arguments; each sets `me` and defines `usage` first.

# A wrong argument: named on standard error, status 2.
wrong() {
  echo "$me: $* (see $me --help)" >&2
  exit 2
}

# For a script that takes no arguments: --help, or nothing at all.
no_arguments() {
  case ${1:-} in
    --help | -h) usage; exit 0 ;;
    -?*) wrong "unknown option $1" ;;
  esac
  [ $# -eq 0 ] || wrong "takes no arguments"
}
