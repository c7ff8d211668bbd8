#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
#
# Tries stack-demo on a minimal Debian system, made by debootstrap
# (--variant=minbase) and used through chroot, all in a mount namespace of
# its own, so that every mount made here goes when the script ends.
#
#   fresh_system.sh readme SUITE SOURCE_DIR REPORT WORK_DIR CACHE_DIR MIRROR
#     A user's first steps, read from the committed README.md so that they
#     cannot drift: the install line of the ```sh block under "## Build and
#     run" (run as root, without sudo, with -y), every other command of that
#     block, and the one command under "## Run every test", both as an
#     ordinary user in a copy of the committed tree (git archive HEAD). Each
#     build command must print the report last and nothing on standard error.
#     tests/readme_parse.cmake finds them, run by the cmake that
#     STACK_DEMO_CMAKE names (cmake on the PATH if it is unset).
#   fresh_system.sh release SUITE ARCHIVE REPORT WORK_DIR CACHE_DIR MIRROR
#     The release archive's bin/stack-demo, run by an ordinary user, prints
#     exactly the report, nothing on standard error, and exits with 0.
#   fresh_system.sh deb SUITE PACKAGE REPORT WORK_DIR CACHE_DIR MIRROR
#     apt installs the .deb on a system with man-db; stack-demo prints the
#     report as above and `man stack-demo` shows its page; a purge leaves
#     none of the package's files and no trace in dpkg's database.
#
# REPORT is the expected report, byte for byte. Everything the systems do
# goes to WORK_DIR/log.txt; the script prints what each step found, and on
# a failure the log's last lines. Systems are kept in CACHE_DIR, keyed by
# the suite, the mirror and the install line, for a week: each run starts
# from the kept system in an overlay (a copy where overlays cannot be
# mounted), so the kept one never changes.
set -Eeuo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ ${FRESH_SYSTEM_NAMESPACE:-} != 1 ]]; then
  exec env FRESH_SYSTEM_NAMESPACE=1 unshare --mount --propagation private -- \
    "$BASH" "$0" "$@"
fi

if (($# != 7)) || [[ $1 != readme && $1 != release && $1 != deb ]]; then
  echo "usage: fresh_system.sh readme|release|deb SUITE SOURCE_DIR|ARCHIVE|PACKAGE REPORT" \
    "WORK_DIR CACHE_DIR MIRROR" >&2
  exit 2
fi
mode=$1 suite=$2 input=$3 report=$4 work=$5 cache=$6 mirror=$7
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:$PATH
export LC_ALL=C.UTF-8

rm -rf "$work"
mkdir -p "$work"
log=$work/log.txt
# The test's own output on 3; everything else into the log.
exec 3>&1 >"$log" 2>&1

say() {
  printf '%s\n' "$*" >&3
  printf '==== %s\n' "$*"
}
fail() {
  trap - ERR
  {
    printf 'FAILED on %s: %s\n' "$suite" "$*"
    printf -- '---- the last lines of %s:\n' "$log"
    tail -n 60 "$log"
  } >&3
  exit 1
}
trap 'fail "line $LINENO: $BASH_COMMAND (status $?)"' ERR

# The system's commands, with nothing of this environment but what a login
# would set: as root, and as the user "user" (uid 1000) in ~/stack-demo.
root=$work/root
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
as_root() {
  chroot "$root" /usr/bin/env -i PATH="$path" HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/sh -c "$1"
}
as_user() {
  chroot --userspec=1000:1000 --groups=1000 "$root" /usr/bin/env -i \
    PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/user USER=user LOGNAME=user \
    LANG=C.UTF-8 /bin/bash -c "cd ~/stack-demo && $1"
}
# mount_system DIR: the host's devices and a process file system for DIR.
mount_system() {
  mount --rbind /dev "$1/dev"
  mount -t proc proc "$1/proc"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# same NAME EXPECTED ACTUAL: the files are equal byte for byte, or the
# difference is shown with line ends, tabs and control bytes made visible.
same() {
  cmp -s "$2" "$3" && return
  say "$1 differs from $2 (-expected +actual; \$ marks a line end):"
  diff -u <(cat -A "$2") <(cat -A "$3") >&3 || true
  fail "$1 is not the expected report"
}

# ---- The system ----
# system INSTALL_LINE: the kept system for this suite and install line,
# made if there is none or it is older than a week, in ROOT. A shared lock
# keeps it while it is in use; making it takes the lock alone.
system() {
  local key kept started=$SECONDS
  key=$(printf '%s\n' "$suite" "$mirror" "$1" | sha256sum | cut -c 1-16)
  kept=$cache/$suite-$key
  mkdir -p "$cache"
  exec 9>"$kept.lock"
  flock 9
  if [[ -d $kept && -n $(find "$kept" -maxdepth 0 -mtime -7) ]]; then
    say "system: $kept, kept from $(date -u -r "$kept" '+%F %H:%M UTC')"
  else
    rm -rf "$kept" "$kept.new"
    debootstrap --variant=minbase "$suite" "$kept.new" "$mirror" ||
      fail "debootstrap --variant=minbase $suite from $mirror failed"
    mount_system "$kept.new"
    if [[ -n $1 ]]; then
      root=$kept.new as_root "apt-get update && $1" || fail "the install line failed: $1"
    fi
    root=$kept.new as_root "apt-get clean"
    umount -R "$kept.new/dev" "$kept.new/proc"
    mv "$kept.new" "$kept"
    # Other systems past their week, unless one is in use.
    local other
    for other in "$cache"/*.lock; do
      [[ $other != "$kept.lock" && -z $(find "${other%.lock}" -maxdepth 0 -mtime -7) ]] ||
        continue
      (flock -n 8 && rm -rf "${other%.lock}" "$other") 8<"$other" || true
    done
    touch "$kept"
    say "system: $kept, made in $((SECONDS - started)) s"
  fi
  flock -s 9
  mkdir "$work/upper" "$work/overlay" "$root"
  if ! mount -t overlay overlay \
    -o "lowerdir=$kept,upperdir=$work/upper,workdir=$work/overlay" "$root"; then
    say "system: no overlay here; a copy"
    cp -a "$kept/." "$root/"
  fi
  mount_system "$root"
  as_root "useradd --create-home --uid 1000 --user-group --shell /bin/bash user"
  as_root "install -d -o user -g user /home/user/stack-demo"
  local name glibc
  name=$(as_root '. /etc/os-release && echo "$PRETTY_NAME"')
  glibc=$(as_root 'getconf GNU_LIBC_VERSION')
  say "system: $name, $glibc"
}

report_size=$(stat -c %s "$report")

# run_report COMMAND: as the user, it prints exactly the report, nothing on
# standard error, and exits with 0.
run_report() {
  say "run: $1"
  local status=0
  as_user "$1" >"$work/run.out" 2>"$work/run.err" || status=$?
  cat "$work/run.out" "$work/run.err"
  if [[ -s $work/run.err ]]; then
    say "it writes to standard error:"
    cat "$work/run.err" >&3
  fi
  ((status == 0)) || fail "$1 exits with status $status"
  [[ ! -s $work/run.err ]] || fail "$1 is not silent on standard error"
  same "its output" "$report" "$work/run.out"
}

if [[ $mode == readme ]]; then
  # ---- The README's commands ----
  source_dir=$input
  git -C "$source_dir" show HEAD:README.md >"$work/README.md" ||
    fail "git cannot read README.md at HEAD in $source_dir"
  # The install line, the build commands and the test command, as the
  # suite's reader of the README's conventions finds them.
  readme_list() {
    "${STACK_DEMO_CMAKE:-cmake}" -DREADME="$work/README.md" -DLIST="$1" \
      -P "$here/readme_parse.cmake"
  }
  install_line=$(readme_list install) || fail "README.md's install line cannot be read (below)"
  build=$(readme_list build) || fail "README.md's build commands cannot be read (below)"
  test_command=$(readme_list test) || fail "README.md's test command cannot be read (below)"
  mapfile -t build_lines <<<"$build"
  # Root runs it without sudo, and apt asks nothing.
  install=${install_line#sudo }
  install="apt-get install -y ${install#apt-get install }"

  system "$install"
  say "install: $install"
  as_root "$install" || fail "the install line failed: $install"
  say "toolchain: $(as_root 'g++ --version | head -n 1'); $(as_root 'cmake --version | head -n 1')"

  git -C "$source_dir" archive --format=tar HEAD |
    chroot --userspec=1000:1000 --groups=1000 "$root" tar -x -C /home/user/stack-demo ||
    fail "git archive HEAD of $source_dir cannot be unpacked"

  step=0
  for line in "${build_lines[@]}"; do
    step=$((step + 1))
    say "build $step: $line"
    status=0
    as_user "$line" >"$work/build-$step.out" 2>"$work/build-$step.err" || status=$?
    cat "$work/build-$step.out" "$work/build-$step.err"
    ((status == 0)) || fail "build $step exits with status $status: $line"
    grep 'stack-demo hardening:' "$work/build-$step.out" >&3 || true
    if [[ -s $work/build-$step.err ]]; then
      say "build $step writes to standard error:"
      cat "$work/build-$step.err" >&3
      fail "build $step is not silent on standard error: $line"
    fi
    tail -c "$report_size" "$work/build-$step.out" >"$work/build-$step.report"
    same "the output's last $report_size bytes" "$report" "$work/build-$step.report"
  done

  say "test: $test_command"
  status=0
  as_user "$test_command" >"$work/test.out" 2>&1 || status=$?
  cat "$work/test.out"
  grep -E 'stack-demo hardening:|tests passed' "$work/test.out" >&3 || true
  ((status == 0)) || fail "the test command exits with status $status: $test_command"
elif [[ $mode == deb ]]; then
  # ---- The Debian package ----
  package=$input
  [[ -f $package ]] || fail "no Debian package $package"
  system "apt-get install -y --no-install-recommends man-db"
  say "package: ${package##*/}"
  cp "$package" "$root/tmp/"
  as_root "apt-get install -y /tmp/${package##*/}" || fail "apt cannot install ${package##*/}"
  name=$(as_root "dpkg-deb --field /tmp/${package##*/} Package")
  say "installed: $(as_root "dpkg-query -W -f='\${Package} \${Version}, Depends: \${Depends}' $name")"
  run_report stack-demo
  as_user "man stack-demo" >"$work/man.out" 2>"$work/man.err" || fail "man stack-demo fails"
  cat "$work/man.out" "$work/man.err"
  [[ ! -s $work/man.err ]] || fail "man stack-demo writes to standard error: $(head -n 3 "$work/man.err")"
  grep -q '^NAME' "$work/man.out" || fail "man stack-demo shows no NAME section"
  say "man stack-demo: $(grep -A 1 '^NAME' "$work/man.out" | tail -n 1 | sed 's/^ *//')"
  as_root "dpkg-query -L $name" >"$work/files"
  as_root "apt-get purge -y $name" || fail "apt cannot purge $name"
  left=()
  while read -r file; do
    if [[ -e $root$file && ! -d $root$file ]]; then
      left+=("$file")
    fi
  done <"$work/files"
  ((${#left[@]} == 0)) || fail "the purge leaves ${left[*]}"
  if as_root "dpkg-query -W $name"; then
    fail "dpkg still knows $name after the purge"
  fi
  say "purged: no file left, nothing in dpkg's database"
else
  # ---- The release archive's program ----
  archive=$input
  [[ -f $archive ]] || fail "no release archive $archive"
  system ""
  say "archive: ${archive##*/}"
  chroot --userspec=1000:1000 --groups=1000 "$root" tar -xz -C /home/user/stack-demo \
    <"$archive" || fail "$archive cannot be unpacked"
  mapfile -t programs < <(cd "$root/home/user/stack-demo" && find . -path '*/bin/stack-demo')
  ((${#programs[@]} == 1)) || fail "the archive holds ${#programs[@]} bin/stack-demo, not 1"
  run_report "${programs[0]}"
fi
say "passed"
