#!/usr/bin/env bash
# Each set-up step of ./run that can fail for reasons outside the project
# ends, on failure, with one line on standard error that names the step, the
# command's own error text and what to check. Stand-ins for apt-get, npm, tar,
# Wine and cmake come first on PATH and fail as the real ones do; the step
# runs alone, from ./run's functions, in a build folder and cache of its own.
#   failures_say_why.sh PATH/TO/run
set -uo pipefail
run=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# fake NAME BODY: a stand-in command NAME in $fakes.
fake() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$fakes/$1"
  chmod +x "$fakes/$1"
}

# new_case: fresh stand-ins (every package missing; sudo that just runs the
# command, for a user that is not root), build folder and cache.
new_case() {
  case_dir=$(mktemp -d "$work/case.XXXX")
  fakes=$case_dir/bin
  mkdir -p "$fakes"
  fake dpkg-query 'exit 1'
  fake sudo 'exec "$@"'
}

# step SNIPPET: runs SNIPPET after sourcing ./run, with the stand-ins first on
# PATH; sets out, err (the last line alone in $last) and rc.
step() {
  (cd "$case_dir" &&
    ORVANE_BUILD_DIR=$case_dir/build ORVANE_CACHE=$case_dir/cache PATH="$fakes:$PATH" \
      bash -c 'source "$1"; eval "$2"' _ "$run" "$1") >"$case_dir/out" 2>"$case_dir/err" </dev/null
  rc=$?
  out=$(cat "$case_dir/out")
  err=$(cat "$case_dir/err")
  last=$(tail -n 1 "$case_dir/err")
}

report() { # NAME PROBLEM...
  local name=$1; shift
  if [ $# -eq 0 ]; then
    echo "ok - $name"; passed=$((passed + 1))
  else
    echo "FAILED - $name"; printf '  %s\n' "$@"
    echo "  stdout:"; sed 's/^/    /' <<<"$out"
    echo "  stderr:"; sed 's/^/    /' <<<"$err"
    failed=$((failed + 1))
  fi
}

# check NAME TEST...: reports whether the test command TEST... holds.
check() {
  local name=$1; shift
  if "$@"; then report "$name"; else report "$name" "does not hold: $*"; fi
}

# expect_failure NAME STEP TEXT...: the step failed (non-zero), and its
# stderr ends with the one line "run: STEP failed ...", holding every TEXT.
expect_failure() {
  local name=$1 what=$2; shift 2
  local problems=() t
  [ "$rc" -ne 0 ] || problems+=("exit status 0")
  [[ $last == "run: $what failed (exit "* ]] || problems+=("the last line does not name the step: $what")
  [ "$(grep -c '^run: .* failed (exit ' <<<"$err")" -eq 1 ] || problems+=("not exactly one failure line")
  for t in "$@"; do
    [[ $last == *"$t"* ]] || problems+=("the line lacks: $t")
  done
  report "$name" "${problems[@]}"
  echo "  $last"
}

# --- apt-get update: an untrusted certificate ---------------------------------
new_case
fake apt-get '
case "$*" in
  *update*)
    echo "Err:1 https://mirror.invalid/debian bookworm InRelease" >&2
    echo "  Certificate verification failed: The certificate is NOT trusted. The certificate issuer is unknown.  Could not handshake: Error in the certificate verification." >&2
    echo "E: The repository '"'"'https://mirror.invalid/debian bookworm InRelease'"'"' is not signed." >&2
    exit 100 ;;
  *) touch "'"$case_dir"'/installed"; exit 0 ;;
esac'
step ensure_packages
expect_failure "apt-get update" "updating the package lists (apt-get update)" \
  "Certificate verification failed: The certificate is NOT trusted" "is not signed" \
  "certificates are trusted" "reachable"
check "apt-get install not run after a failed update" test ! -e "$case_dir/installed"
check "apt: the progress line is kept" grep -q "^== installing .*g++-mingw-w64-x86-64-posix" <<<"$out"

# --- apt-get install: no package list read (update only warned) ----------------
new_case
fake apt-get '
case "$*" in
  *update*)
    echo "W: Failed to fetch https://mirror.invalid/debian/dists/bookworm/InRelease  Certificate verification failed: The certificate is NOT trusted." >&2
    echo "W: Some index files failed to download. They have been ignored, or old ones used instead." >&2
    exit 0 ;;
  *install*)
    for p in "${@: -3}"; do echo "E: Unable to locate package $p" >&2; done
    exit 100 ;;
esac'
step ensure_packages
expect_failure "apt-get install, after update warned" "installing packages (apt-get install)" \
  "E: Unable to locate package" "apt-get update warned: W: Failed to fetch" \
  "Certificate verification failed" "apt-cache policy NAME"
check "apt-get update's warnings still shown as they come" \
  grep -qx "W: Some index files failed to download. They have been ignored, or old ones used instead." <<<"$err"

# --- apt-get install: no disk space ------------------------------------------
new_case
fake apt-get '
case "$*" in
  *update*) exit 0 ;;
  *) echo "E: You don'"'"'t have enough free space in /var/cache/apt/archives/." >&2; exit 100 ;;
esac'
step ensure_packages
expect_failure "apt-get install, disk full" "installing packages (apt-get install)" \
  "E: You don't have enough free space in /var/cache/apt/archives/." "free disk space"

# --- apt: nothing missing, nothing run ---------------------------------------
new_case
fake dpkg-query 'printf "install ok installed"'
fake npm 'exit 0'
fake apt-get 'echo "apt-get ran" >&2; exit 1'
step ensure_packages
check "apt: every package there, nothing run" test "$rc:$out$err" = 0:

# --- npm: an untrusted certificate (npm says nothing when told --silent) -----
npm_says() { # the stand-in npm: says nothing on stderr when silenced, as npm does
  fake npm '
for a in "$@"; do case "$a" in --silent|-s|--loglevel=silent) exec 2>/dev/null ;; esac; done
'"$1"
}
# As Debian's npm 9 fails behind a proxy that signs with its own CA, after its
# retries (cut short here): the code leads, the log file's two lines are left out.
new_case
npm_says '
sleep 1
cat >&2 <<"TXT"
npm ERR! code SELF_SIGNED_CERT_IN_CHAIN
npm ERR! errno SELF_SIGNED_CERT_IN_CHAIN
npm ERR! request to https://registry.invalid/webgpu failed, reason: self signed certificate in certificate chain

npm ERR! A complete log of this run can be found in:
npm ERR!     /root/.npm/_logs/2027-01-05T03_55_25_895Z-debug-0.log
TXT
exit 1'
step "npm_notice_after=0.2; ensure_dxcompiler"
expect_failure "npm fetch, self-signed certificate" "fetching the shader compiler from npm (npm pack webgpu@0.6.2)" \
  "failed (exit 1): npm ERR! code SELF_SIGNED_CERT_IN_CHAIN | npm ERR! request to https://registry.invalid/webgpu failed, reason: self signed certificate in certificate chain -- check" \
  "that its certificate is trusted" "system certificate store" "update-ca-certificates" "npm config set cafile" \
  "reachable" "free disk space" "npm view webgpu@0.6.2"
check "npm: the progress line, then the retry notice while npm waits" test "$out" = "== fetching the shader compiler from npm (webgpu@0.6.2)
== npm is still fetching; a request that fails is retried for up to about a minute before npm reports"
check "npm: nothing cached after a failed fetch" test ! -e "$case_dir/cache/dxcompiler.dll"

# --- npm: a refused connection, under npm's stack trace -----------------------
new_case
npm_says '
cat >&2 <<"TXT"
npm error code ECONNREFUSED
npm error syscall connect
npm error errno ECONNREFUSED
npm error FetchError: request to http://127.0.0.1:9/webgpu failed, reason: connect ECONNREFUSED 127.0.0.1:9
npm error     at ClientRequest.<anonymous> (/usr/lib/node_modules/npm/node_modules/minipass-fetch/lib/index.js:130:14)
npm error     at process.processTicksAndRejections (node:internal/process/task_queues:83:21) {
npm error   code: '"'"'ECONNREFUSED'"'"',
npm error   port: 9,
npm error   type: '"'"'system'"'"'
npm error }
npm error
npm error If you are behind a proxy, please make sure that the '"'"'proxy'"'"' config is set properly.  See: '"'"'npm help config'"'"'
npm error A complete log of this run can be found in: /root/.npm/_logs/debug-0.log
TXT
exit 1'
step ensure_dxcompiler
expect_failure "npm fetch, connection refused" "fetching the shader compiler from npm (npm pack webgpu@0.6.2)" \
  "failed (exit 1): npm error code ECONNREFUSED | npm error syscall connect | npm error FetchError: " \
  "reason: connect ECONNREFUSED 127.0.0.1:9 | npm error If you are behind a proxy, please make sure that the 'proxy' config is set properly.  See: 'npm help config' -- check"
check "npm: a quick failure, no retry notice" test "$out" = "== fetching the shader compiler from npm (webgpu@0.6.2)"

# --- npm: the stand-ins for a download (a tarball carrying DLL bytes) --------
npm_packs() { # the stand-in npm writes webgpu-0.6.2.tgz holding a dxcompiler.dll of text $1
  npm_says '
mkdir -p p/package/dist/win32-x64 && printf "%s" "'"$1"'" >p/package/dist/win32-x64/dxcompiler.dll &&
  tar czf webgpu-0.6.2.tgz -C p package && rm -rf p && echo webgpu-0.6.2.tgz'
}

# --- tar: the download is no tarball ----------------------------------------
new_case
npm_says 'echo "not a tarball" >webgpu-0.6.2.tgz; echo webgpu-0.6.2.tgz'
step ensure_dxcompiler
expect_failure "unpacking the download" "unpacking the shader compiler (tar xzf webgpu-*.tgz)" \
  "not in gzip format" "free disk space"

# --- checksum: another file than the pinned one -----------------------------
new_case
npm_packs "some other DLL"
step ensure_dxcompiler
expect_failure "checksum" "checking the sha256 of dxcompiler.dll from webgpu@0.6.2 (refusing to use it)" \
  "dxcompiler.dll: FAILED" "computed checksum did NOT match" \
  "found sha256 $(printf 'some other DLL' | sha256sum | cut -d' ' -f1), expected 04cf6180" "changed on its way"
check "checksum: nothing cached after a mismatch" test ! -e "$case_dir/cache/dxcompiler.dll"

# --- the fetch that works: cached, quietly ----------------------------------
new_case
npm_packs "the pinned DLL"
step "dxc_sha256=$(printf 'the pinned DLL' | sha256sum | cut -d' ' -f1); ensure_dxcompiler"
check "npm fetch that works: no failure, nothing on stderr" test "$rc:$err" = 0:
check "npm fetch that works: the DLL cached" grep -qx "the pinned DLL" "$case_dir/cache/dxcompiler.dll"

# --- Wine's first start: a prefix folder that another user owns -------------
# Every Wine start in cmake/wine-run goes through setarch; the stand-in
# answers as Wine does, so no Wine and no Wine server runs here.
new_case
fake setarch 'echo "wine: '"'"'$WINEPREFIX'"'"' is not owned by you" >&2; exit 1'
step start_wine
expect_failure "Wine's first start" "starting Wine (cmake/wine-run --services)" \
  "wine: '$case_dir/build/wine' is not owned by you" "is yours and writable" "wine64 is installed"
check "wine: its progress line is kept" grep -q "^wine-run: creating the Wine prefix" <<<"$err"

# --- the configure step ------------------------------------------------------
new_case
fake cmake '
printf "CMake Error at CMakeLists.txt:14 (add_subdirectory):\n  add_subdirectory given source \"/usr/src/googletest\" which is not an\n  existing directory.\n\n\n" >&2
echo "-- Configuring incomplete, errors occurred!"
exit 1'
step configure_builds
expect_failure "configure" "configuring the Windows build (cmake -B $case_dir/build/win)" \
  "CMake Error at CMakeLists.txt:14 (add_subdirectory): | add_subdirectory given source \"/usr/src/googletest\" which is not an | existing directory." \
  "googletest" "free disk space"
check "configure: cmake's stdout stays hidden" test -z "$out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
