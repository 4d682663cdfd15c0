#!/usr/bin/env bash
# The build stamp script (cmake/build_stamp.cmake) on scratch repositories:
# a commit's stamp is its committer time in UTC whatever the machine's zone,
# the same commit gives the same file (and leaves it untouched), another
# commit another stamp, and outside a checkout the configure time and
# "unknown".
#   stamp_follows_commit.sh BUILD_STAMP_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fallback=2030-01-02T03:04:05

fail() { echo "FAIL: $*" >&2; exit 1; }
stamp() { TZ=${3:-Asia/Tokyo} cmake -DSOURCE_DIR="$1" -DOUTPUT="$2" -DFALLBACK_STAMP=$fallback -P "$script"; }
field() { sed -n "s/.*$2 = \"\(.*\)\";/\1/p" "$1"; }
expect_field() {
  local got; got=$(field "$1" "$2")
  [ "$got" = "$3" ] || fail "$1: $2 is \"$got\", expected \"$3\""
}
commit() {
  GIT_COMMITTER_DATE=$1 GIT_AUTHOR_DATE=$1 git -C "$repo" commit -q --allow-empty -m "$2"
}

export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org
export GIT_CONFIG_NOSYSTEM=1 HOME=$work
repo=$work/repo
git init -q "$repo"

echo "A commit made at 05:06:07 in UTC+2: stamped 03:06:07, with its short id"
commit 2026-03-04T05:06:07+02:00 one
stamp "$repo" "$work/a.hpp"
expect_field "$work/a.hpp" kBuildStamp 2026-03-04T03:06:07
expect_field "$work/a.hpp" kBuildCommit "$(git -C "$repo" rev-parse --short=10 HEAD)"

echo "The same commit again, in another zone and another build: the same file"
stamp "$repo" "$work/b.hpp" America/New_York
cmp "$work/a.hpp" "$work/b.hpp" || fail "the same commit gave two stamps"
echo "...and a build of it leaves the file it wrote untouched"
touch -d 2001-01-01 "$work/a.hpp"
stamp "$repo" "$work/a.hpp"
[ "$(stat -c %Y "$work/a.hpp")" = "$(date -d 2001-01-01 +%s)" ] || fail "an unchanged commit rewrote the header"

echo "Another commit, a second later: another stamp, another id, the file rewritten"
first_id=$(field "$work/a.hpp" kBuildCommit)
commit 2026-03-04T05:06:08+02:00 two
stamp "$repo" "$work/a.hpp"
expect_field "$work/a.hpp" kBuildStamp 2026-03-04T03:06:08
[ "$(field "$work/a.hpp" kBuildCommit)" != "$first_id" ] || fail "two commits gave one id"

echo "Outside a checkout: the configure time and \"unknown\""
mkdir "$work/archive"
stamp "$work/archive" "$work/c.hpp"
expect_field "$work/c.hpp" kBuildStamp $fallback
expect_field "$work/c.hpp" kBuildCommit unknown
echo "...also when the sources were unpacked inside some other repository"
mkdir "$repo/unpacked"
stamp "$repo/unpacked" "$work/d.hpp"
expect_field "$work/d.hpp" kBuildStamp $fallback
expect_field "$work/d.hpp" kBuildCommit unknown
echo "ok"
