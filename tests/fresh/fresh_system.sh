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
#     tools/docs.py finds them, run by the python3 that STACK_DEMO_PYTHON
#     names (python3 on the PATH if it is unset).
#   fresh_system.sh release SUITE ARCHIVE REPORT WORK_DIR CACHE_DIR MIRROR
#     The release archive's bin/stack-demo, run by an ordinary user, prints
#     exactly the report, nothing on standard error, and exits with 0.
#   fresh_system.sh deb SUITE PACKAGE REPORT WORK_DIR CACHE_DIR MIRROR
#     apt installs the .deb on a system with man-db; stack-demo prints the
#     report as above and `man stack-demo` shows its page; a purge leaves
#     none of the package's files and no trace in dpkg's database.
#   fresh_system.sh silent SUITE ARCHIVE REPORT WORK_DIR
#     The release mode with a mirror that accepts connections and never
#     answers (a listener on 127.0.0.1) and a cache of its own in WORK_DIR:
#     it fails within 300 s, naming the step and the mirror.
#   fresh_system.sh offline SUITE ARCHIVE REPORT WORK_DIR CACHE_DIR [MIRROR]
#     The release mode without a network, on a copy (hard links, in
#     CACHE_DIR/offline.SUITE) of the kept system dated eight days older:
#     its replacement cannot be made, so the old one is used, the run says
#     it is old, and passes.
#
# REPORT is the expected report, byte for byte. Everything the systems do
# goes to WORK_DIR/log.txt; the script prints what each step found, and on
# a failure the log's last lines. Systems are kept in CACHE_DIR, keyed by
# the suite, the mirror and the install line, for a week: each run starts
# from the kept system in an overlay (a copy where overlays cannot be
# mounted), so the kept one never changes. An empty MIRROR is debootstrap's
# default. Every network step is bounded in time (see "The system").
set -Eeuo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ ${FRESH_SYSTEM_NAMESPACE:-} != 1 ]]; then
  exec env FRESH_SYSTEM_NAMESPACE=1 unshare --mount --propagation private -- \
    "$BASH" "$0" "$@"
fi

if ! { (($# == 6 || $# == 7)) && [[ $1 =~ ^(readme|release|deb|offline)$ ]]; } &&
  ! { (($# == 5)) && [[ $1 == silent ]]; }; then
  echo "usage: fresh_system.sh readme|release|deb|offline SUITE SOURCE_DIR|ARCHIVE|PACKAGE REPORT" \
    "WORK_DIR CACHE_DIR [MIRROR]" >&2
  echo "       fresh_system.sh silent SUITE ARCHIVE REPORT WORK_DIR" >&2
  exit 2
fi
mode=$1 suite=$2 input=$3 report=$4 work=$5 cache=${6:-$5/cache} mirror=${7:-}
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
  chroot "$root" "${root_env[@]}" "$1"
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
# Kept systems are CACHE_DIR/NAME.MADE folders, NAME naming the suite, the
# mirror and the install line, MADE the time it was made (seconds since the
# epoch); the link CACHE_DIR/NAME points to the newest. NAME.lock is held,
# alone, only while a system is looked up, made or replaced, so runs on
# kept systems go side by side. A run holds NAME.MADE.use, shared, while it
# uses that system; an old one is removed only when no run holds it, and
# nobody waits for that.
week=$((7 * 24 * 3600))
# An empty MIRROR is debootstrap's own default, named as debootstrap has it.
mirror_shown=$mirror
if [[ -z $mirror ]]; then
  mirror_shown="$(sed -n 's/^DEF_MIRROR="\(.*\)"$/\1/p' "$(command -v debootstrap)")"
  mirror_shown+=" (debootstrap's default)"
fi
# Every download gives up after 20 s without a byte, twice (wget for
# debootstrap, apt in the system), and every network step after 240 s
# (a run's three, debootstrap, apt-get update and the install, fit the
# test's limit), so a mirror that accepts connections but never answers
# fails in about a minute and a half, and one that trickles within 5.
printf 'timeout = 20\ntries = 2\nwaitretry = 1\n' >"$work/wgetrc"
apt_limits='Acquire::http::Timeout "20"; Acquire::https::Timeout "20"; Acquire::Retries "1";'
network_limit=240
root_env=(/usr/bin/env -i "PATH=$path" HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
          /bin/sh -c)
why=""

# network STEP COMMAND...: a step that downloads, bounded in time; on a
# failure WHY names the step and the mirror.
network() {
  local step=$1 status=0
  shift
  timeout --kill-after=10 "$network_limit" "$@" || status=$?
  if ((status == 124 || status == 137)); then
    why="$step: not done within $network_limit s, with the mirror $mirror_shown"
  elif ((status != 0)); then
    why="$step failed (status $status), with the mirror $mirror_shown; the log says why"
  fi
  return "$status"
}

# make_system INSTALL_LINE DIR: a new system in DIR, or status 1 and WHY.
# It runs in an if, where errexit does not hold: each step is checked.
make_system() {
  local part=$2.part
  # Left by a run that failed; its mounts went with its namespace.
  rm -rf "${2%.*}".*.part || return 1
  network "debootstrap --variant=minbase $suite" env WGETRC="$work/wgetrc" \
    debootstrap --variant=minbase "$suite" "$part" ${mirror:+"$mirror"} || return 1
  printf '%s\n' "$apt_limits" >"$part/etc/apt/apt.conf.d/80stack-demo-limits" || return 1
  mount_system "$part" || return 1
  if [[ -n $1 ]]; then
    network "apt-get update" chroot "$part" "${root_env[@]}" "apt-get update" &&
      network "the install line ($1)" chroot "$part" "${root_env[@]}" "$1" ||
      { umount -R "$part/dev" "$part/proc"; return 1; }
  fi
  chroot "$part" "${root_env[@]}" "apt-get clean" || why="apt-get clean failed"
  umount -R "$part/dev" "$part/proc" || return 1
  [[ -z $why ]] || return 1
  mv "$part" "$2"
}

# system INSTALL_LINE: the kept system for this suite and install line in
# ROOT, made if there is none; one older than a week is replaced once its
# replacement is made, and used, said to be old, where it cannot be.
system() {
  local name link made=0 version started=$SECONDS now other
  name=$suite-$(printf '%s\n' "$suite" "$mirror" "$1" | sha256sum | cut -c 1-16)
  link=$cache/$name
  mkdir -p "$cache"
  exec 9>"$link.lock"
  flock 9
  now=$(date +%s)
  version=$(readlink "$link" || true)
  if [[ -n $version && -d $cache/$version ]]; then
    made=${version##*.}
  else
    version=""
  fi
  if [[ -n $version ]] && ((now - made < week)); then
    say "system: $cache/$version, made $(date -u -d "@$made" '+%F %H:%M UTC')"
  elif make_system "$1" "$cache/$name.$now"; then
    ln -sfn "$name.$now" "$link"
    version=$name.$now
    say "system: $cache/$version, made in $((SECONDS - started)) s"
  elif [[ -n $version ]]; then
    say "system: $cache/$version is OLD: made $(date -u -d "@$made" '+%F %H:%M UTC')," \
      "$(((now - made) / 86400)) days ago, and kept, for its replacement failed: $why"
  else
    fail "$why"
  fi
  exec 8>"$cache/$version.use"
  flock -s 8
  touch "$link.used"
  flock -u 9
  # Systems that no run uses: this one's older ones, and those that no run
  # has asked for in four weeks (an install line or mirror of the past),
  # each taken only if nobody holds its locks.
  for other in "$cache"/*.*.use; do
    other=${other%.use}
    [[ -e $other.use && ${other##*/} != "$version" ]] || continue
    local base=${other%.*}
    [[ $base == "$link" || -z $(find "$base.used" -mtime -28 2>/dev/null || true) ]] || continue
    (flock -n 6 && flock -n -x 7 && rm -rf "$other" && rm -f "$other.use") \
      6<"$base.lock" 7<"$other.use" || true
  done

  mkdir "$work/upper" "$work/overlay" "$root"
  if ! mount -t overlay overlay \
    -o "lowerdir=$cache/$version,upperdir=$work/upper,workdir=$work/overlay" "$root"; then
    say "system: no overlay here; a copy"
    cp -a "$cache/$version/." "$root/"
  fi
  mount_system "$root"
  as_root "useradd --create-home --uid 1000 --user-group --shell /bin/bash user"
  as_root "install -d -o user -g user /home/user/stack-demo"
  local pretty glibc
  pretty=$(as_root '. /etc/os-release && echo "$PRETTY_NAME"')
  glibc=$(as_root 'getconf GNU_LIBC_VERSION')
  say "system: $pretty, $glibc"
}

report_size=$(stat -c %s "$report")

if [[ $mode == offline ]]; then
  # ---- Offline, with a kept system past its week ----
  name=$suite-$(printf '%s\n' "$suite" "$mirror" "" | sha256sum | cut -c 1-16)
  kept=$(readlink "$cache/$name" || true)
  [[ -n $kept && -d $cache/$kept ]] ||
    fail "no kept $suite system in $cache to copy (fresh.${suite}_release makes it)"
  old=$((${kept##*.} - 8 * 24 * 3600))
  copy=$cache/offline.$suite
  # Left by an earlier run, whose mounts went with its namespace.
  rm -rf "$copy"
  mkdir -p "$copy"
  cp -al "$cache/$kept" "$copy/$name.$old"
  ln -s "$name.$old" "$copy/$name"
  status=0
  unshare --net "$BASH" "$0" release "$suite" "$input" "$report" "$work/run" "$copy" \
    ${mirror:+"$mirror"} >"$work/run.out" || status=$?
  cat "$work/run.out"
  ((status == 0)) || fail "offline, with a system past its week, the run fails"
  grep -q "is OLD" "$work/run.out" || fail "the run does not say that its system is old"
  [[ -d $copy/$name.$old ]] || fail "the old system is gone"
  say "$(grep -F 'is OLD' "$work/run.out")"
  say "passed"
  exit 0
fi

if [[ $mode == silent ]]; then
  # ---- A mirror that never answers ----
  # Perl's own sockets (perl-base, on every Debian system): it accepts every
  # connection and keeps it open without a byte.
  perl -MIO::Socket::INET -e '$| = 1;
    my $server = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0,
                                       Listen => 16, ReuseAddr => 1) or die "listen: $!\n";
    print $server->sockport, "\n";
    my @held;
    while (my $client = $server->accept) { push @held, $client }' >"$work/port" &
  listener=$!
  trap 'kill "$listener" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    [[ ! -s $work/port ]] || break
    sleep 0.1
  done
  [[ -s $work/port ]] || fail "the silent listener did not start"
  silent=http://127.0.0.1:$(cat "$work/port")/debian
  say "mirror: $silent, which accepts connections and never answers"
  started=$SECONDS
  status=0
  "$BASH" "$0" release "$suite" "$input" "$report" "$work/run" "$work/cache" "$silent" \
    >"$work/run.out" || status=$?
  elapsed=$((SECONDS - started))
  cat "$work/run.out"
  ((status != 0)) || fail "with a mirror that never answers, the run passes"
  grep -F "FAILED on $suite: debootstrap" "$work/run.out" | grep -qF "$silent" ||
    fail "the failure names not the step (debootstrap) and the mirror $silent"
  ((elapsed < 300)) || fail "the failure took $elapsed s, not less than 300"
  say "failed in $elapsed s: $(grep -F FAILED "$work/run.out")"
  say "passed"
  exit 0
fi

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
  # A git checkout's committed tree; an unpacked source archive's own files.
  if [[ -e $source_dir/.git ]]; then
    git -C "$source_dir" show HEAD:README.md >"$work/README.md" ||
      fail "git cannot read README.md at HEAD in $source_dir"
    tree() { git -C "$source_dir" archive --format=tar HEAD; }
    say "source: the committed tree of $source_dir"
  else
    cp "$source_dir/README.md" "$work/README.md"
    tree() { tar -C "$source_dir" --exclude=./build -cf - .; }
    say "source: $source_dir, not a git checkout: its files as they are, but build/"
  fi
  # The install line, the build commands and the test command, as the
  # suite's reader of the README's conventions finds them.
  readme_list() {
    "${STACK_DEMO_PYTHON:-python3}" -B "$here/../../tools/docs.py" commands "$work/README.md" "$1"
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
  network "the install line ($install)" chroot "$root" "${root_env[@]}" "$install" || fail "$why"
  say "toolchain: $(as_root 'g++ --version | head -n 1'); $(as_root 'cmake --version | head -n 1')"

  tree | chroot --userspec=1000:1000 --groups=1000 "$root" tar -x -C /home/user/stack-demo ||
    fail "the tree of $source_dir cannot be unpacked"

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
  network "apt-get install -y /tmp/${package##*/}" \
    chroot "$root" "${root_env[@]}" "apt-get install -y /tmp/${package##*/}" || fail "$why"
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
