#!/usr/bin/env bash
# The installed tree and the Debian package, checked as a user's desktop and tools read them.
# Usage: install_test.sh tree|package BUILD_DIR APP_ID [MIME_TYPE]
#   tree     install into a temporary DESTDIR: exactly the expected files; the desktop entry,
#            AppStream data and man pages pass their checkers; the completion completes; the
#            MIME type of .ram programs is what a desktop finds for them
#   package  cpack: the .deb lists the same files, has its dependencies and a description,
#            its trelliq_load prints the version screen, and the MIME database is left to the
#            triggers (lintian agrees)
set -uo pipefail

mode=$1
build=$2
app_id=$3
mime_type=${4:-application/x-trelliq-program}
programs=(trelliq_load trelliq-sim trelliq-ctl)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What an install under /usr holds, relative to /, sorted.
expected_files() {
  {
    for p in "${programs[@]}"; do
      echo "usr/bin/$p"
      echo "usr/share/man/man1/$p.1.gz"
      echo "usr/share/bash-completion/completions/$p"
    done
    echo "usr/share/applications/$app_id.desktop"
    echo "usr/share/metainfo/$app_id.metainfo.xml"
    echo "usr/share/mime/packages/$app_id.xml"
    for size in 16 22 24 32 48 64 128 256; do
      echo "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    echo "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    echo "usr/share/doc/trelliq-load/README.md"
    echo "usr/share/doc/trelliq-load/copyright"
    echo "usr/share/doc/trelliq-load/sim/README.md"
    echo "usr/share/doc/trelliq-load/examples/display_digits.ram"
    echo "usr/share/doc/trelliq-load/examples/led_counter.ram"
  } | LC_ALL=C sort
}

# The screen trelliq_load -v prints.
version_screen=$'\nTrelliq Loader Utility V1.3 Jan 19 2007\n\n'

check_version_screen() {
  local exe=$1 out status
  out=$("$exe" -v </dev/null 2>"$tmp/v.err"; echo x)
  status=$?
  out=${out%x}
  [ "$out" = "$version_screen" ] || fail "$exe -v printed: $(printf %q "$out")"
  [ -s "$tmp/v.err" ] && fail "$exe -v wrote on standard error: $(cat "$tmp/v.err")"
  return 0
}

check_tree() {
  local root=$tmp/root
  if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    fail "cmake --install failed"
    return
  fi
  (cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$tmp/got"
  expected_files >"$tmp/want"
  diff -u "$tmp/want" "$tmp/got" >&2 || fail "the installed files differ from the expected ones (- expected, + installed)"
  for p in "${programs[@]}"; do
    [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p is not executable"
  done

  local share=$root/usr/share
  desktop-file-validate "$share/applications/$app_id.desktop" >&2 || fail "desktop-file-validate"
  grep -qx "Name=Trelliq Loader" "$share/applications/$app_id.desktop" || fail "desktop entry: Name"
  grep -qx "Categories=Development;Electronics;" "$share/applications/$app_id.desktop" || fail "desktop entry: Categories"
  grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "desktop entry: Icon"
  grep -qx "StartupWMClass=$app_id" "$share/applications/$app_id.desktop" || fail "desktop entry: StartupWMClass"
  grep -qx "MimeType=$mime_type;" "$share/applications/$app_id.desktop" || fail "desktop entry: MimeType"
  check_mime_type "$share"
  appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml" >"$tmp/as.log" 2>&1 || {
    cat "$tmp/as.log" >&2
    fail "appstreamcli validate"
  }

  # Each PNG is the size its folder names.
  for png in "$share"/icons/hicolor/*x*/apps/"$app_id.png"; do
    local size
    size=$(basename "$(dirname "$(dirname "$png")")")
    local w h
    w=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    h=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}"
  done

  for p in "${programs[@]}"; do
    local page=$share/man/man1/$p.1.gz
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$tmp/man.out" 2>"$tmp/man.err" || fail "man $p failed"
    [ -s "$tmp/man.err" ] && fail "man page $p warns: $(cat "$tmp/man.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
      grep -q "^$section" "$tmp/man.out" || fail "man page $p has no $section"
    done
  done

  check_completion "$share/bash-completion/completions"
  check_completion_with_a_board "$share/bash-completion/completions" "$root/usr/bin"
  check_version_screen "$root/usr/bin/trelliq_load"
}

# The type of .ram programs, as a desktop reads it: the database built from the installed tree
# (as the package's trigger builds the system's) gives a .ram file our type, named "Trelliq
# program", over the type another package gives the name. The install itself ran nothing to
# build it.
check_mime_type() {
  local share=$1 mime=$tmp/mime-share/mime
  find "$build" -name cmake_install.cmake -exec grep -l -E "update-(mime|desktop)-database|gtk-update-icon-cache|xdg-(mime|desktop-menu|icon-resource)" {} + >"$tmp/runs" 2>/dev/null
  [ -s "$tmp/runs" ] && fail "the install rules update the desktop's databases: $(cat "$tmp/runs")"
  [ -e "$share/mime/mime.cache" ] && fail "the install built a MIME database of its own"
  mkdir -p "$mime"
  cp -r "$share/mime/packages" "$mime/"
  update-mime-database "$mime" 2>"$tmp/mime.err" || fail "update-mime-database: $(cat "$tmp/mime.err")"
  grep -q "<comment>Trelliq program</comment>" "$mime/$mime_type.xml" 2>/dev/null ||
    fail "the database has no \"Trelliq program\" for $mime_type"
  # By its name alone (what a file list shows first) and by its name and content.
  printf '; a program\n' >"$tmp/blink.ram"
  local attribute got
  for attribute in fast-content-type content-type; do
    got=$(env XDG_DATA_HOME="$tmp/no-data" XDG_DATA_DIRS="$tmp/mime-share:/usr/share" \
      gio info -a "standard::$attribute" "$tmp/blink.ram" 2>/dev/null | sed -n "s/^ *standard::$attribute: //p")
    [ "$got" = "$mime_type" ] || fail "a .ram file's $attribute is '$got', not '$mime_type'"
  done
}

# Completes the words of $2 (the last one is being typed) with the script $1 loaded, in a bash of
# its own with PATH $3 and the runtime directory $4; prints the candidates one a line.
complete_words() {
  local script=$1 words=$2 path=$3 runtime=${4:-$tmp/no-runtime}
  env -i PATH="$path" HOME="$tmp" XDG_RUNTIME_DIR="$runtime" bash --norc --noprofile -c '
    source "$1" || exit 9
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2
    binding=$(complete -p "${COMP_WORDS[0]}") || exit 8
    fn=${binding#*-F }
    fn=${fn%% *}
    "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$script" "$words"
}

check_completion() {
  local dir=$1 got
  # A stand-in trelliq-ctl whose port table names two ports.
  mkdir -p "$tmp/fakebin"
  cat >"$tmp/fakebin/trelliq-ctl" <<'STUB'
#!/bin/sh
[ "$2" = ports ] || exit 2
printf '/dev/ttyACM0    device  Trelliq board\n/run/user/1/trelliq/vboard.42  virtual  virtual board\n'
STUB
  chmod +x "$tmp/fakebin/trelliq-ctl"
  local path=$tmp/fakebin:/usr/bin:/bin
  # Paths a port may have: a --link path (a link to a device), and a file that is no port.
  mkdir -p "$tmp/links/sub"
  ln -sf /dev/null "$tmp/links/trelliq0"
  : >"$tmp/links/notes.txt"

  for p in "${programs[@]}"; do
    [ -f "$dir/$p" ] || continue
    got=$(complete_words "$dir/$p" "$p --" "$path") || fail "completion for $p did not load"
    [ -n "$got" ] || fail "completion for $p offers no option"
  done
  # One script serves the three programs; its copy for trelliq_load is always installed.
  local script=$dir/trelliq_load
  # table: words typed | candidates, one a line
  local cases=(
    "trelliq-ctl lo|load"
    "trelliq-ctl -p /dev/x res|reset"
    "trelliq-ctl --json au|autostart"
    "trelliq-ctl autostart o|on
off"
    "trelliq-ctl load --v|--verify"
    "trelliq-ctl help st|step"
    "trelliq-ctl -p /dev/ttyA|/dev/ttyACM0"
    "trelliq-ctl -p /run/user/1/|/run/user/1/trelliq/vboard.42"
    "trelliq_load -p /dev/ttyA|/dev/ttyACM0"
    "trelliq-ctl -p $tmp/links/|$tmp/links/trelliq0
$tmp/links/sub/"
    "trelliq_load -p $tmp/links/t|$tmp/links/trelliq0"
    "trelliq_load -p$tmp/links/t|-p$tmp/links/trelliq0"
    "trelliq_load --port = $tmp/lin|$tmp/links/"
    "trelliq-ctl -v|-v"
    "trelliq-sim --vers|--version"
    "trelliq_load --ver|--version"
    "trelliq-sim --au|--autostart"
  )
  local c words want
  for c in "${cases[@]}"; do
    words=${c%%|*}
    want=${c#*|}
    got=$(complete_words "$script" "$words" "$path")
    [ "$got" = "$want" ] || fail "completing '$words' gave '$got', not '$want'"
  done
  # Without trelliq-ctl the ports come from the devices that exist; a name is never invented.
  got=$(complete_words "$script" "trelliq_load -p /" "/usr/bin:/bin")
  local name
  while IFS= read -r name; do
    [ -z "$name" ] || [ -e "$name" ] || fail "completion offered $name, which does not exist"
  done <<<"$got"
}

# The installed trelliq-ctl's port table feeds -p: a running virtual board's published port is
# offered.
check_completion_with_a_board() {
  local dir=$1 bin=$2 runtime=$tmp/runtime
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  mkfifo "$tmp/sim.in"
  XDG_RUNTIME_DIR=$runtime "$bin/trelliq-sim" --name compl <"$tmp/sim.in" >"$tmp/sim.out" 2>&1 &
  local sim=$!
  exec 9>"$tmp/sim.in"
  local link="" i
  for ((i = 0; i < 200; i++)); do
    link=$(ls "$runtime"/trelliq/compl.* 2>/dev/null | head -n1)
    [ -n "$link" ] && break
    sleep 0.05
  done
  if [ -z "$link" ]; then
    fail "the virtual board published no port: $(cat "$tmp/sim.out")"
  else
    local got
    got=$(complete_words "$dir/trelliq_load" "trelliq_load -p $runtime/trelliq/co" "$bin:/usr/bin:/bin" "$runtime")
    [ "$got" = "$link" ] || fail "completing -p with a board running gave '$got', not '$link'"
  fi
  exec 9>&-
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  return 0
}

# The MIME database is updated by dpkg's file trigger of shared-mime-info (its interest in
# mime/packages), not by a script of ours: the package has no maintainer scripts, and lintian finds
# nothing to say of its desktop entry, MIME type or triggers.
check_package_triggers() {
  local deb=$1 member
  for member in postinst postrm preinst prerm triggers; do
    dpkg-deb --info "$deb" "$member" >/dev/null 2>&1 && fail "the package has a $member script"
  done
  local triggers
  triggers=$(dpkg-query --control-path shared-mime-info triggers 2>/dev/null)
  if [ -n "$triggers" ]; then
    grep -qx "interest-noawait /usr/share/mime/packages" "$triggers" ||
      fail "shared-mime-info does not watch /usr/share/mime/packages: $(cat "$triggers")"
  fi
  if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
    grep -E -i "mime|desktop|trigger|postinst|maintainer-script" "$tmp/lintian.log" >&2 &&
      fail "lintian has something to say of the desktop files"
  else
    fail "lintian is not installed"
  fi
  return 0
}

check_package() {
  if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack failed"
    return
  fi
  local debs=("$tmp"/pkg/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb: ${debs[*]}"; return; }
  local deb=${debs[0]}
  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort >"$tmp/got"
  expected_files >"$tmp/want"
  diff -u "$tmp/want" "$tmp/got" >&2 || fail "the package's files differ from the expected ones (- expected, + packaged)"

  [ "$(dpkg-deb -f "$deb" Package)" = trelliq-load ] || fail "package name"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  case $depends in
    *libgtkmm-3.0*) ;;
    *) fail "Depends lacks gtkmm: $depends" ;;
  esac
  case $depends in
    *libc6*) ;;
    *) fail "Depends lacks libc6: $depends" ;;
  esac
  # Not piped into grep -q: with pipefail, grep leaving at the first match can fail dpkg-deb's
  # write (SIGPIPE) and so the check.
  grep -q "Trelliq" <<<"$(dpkg-deb -f "$deb" Description)" || fail "no description"
  dpkg-deb -x "$deb" "$tmp/x"
  grep -q "Permission is hereby granted" "$tmp/x/usr/share/doc/trelliq-load/copyright" || fail "no licence"
  check_package_triggers "$deb"
  file -b "$tmp/x/usr/bin/trelliq_load" | grep -q "stripped" || fail "trelliq_load is not stripped"
  file -b "$tmp/x/usr/bin/trelliq_load" | grep -q "not stripped" && fail "trelliq_load is not stripped"
  check_version_screen "$tmp/x/usr/bin/trelliq_load"
}

case $mode in
  tree) check_tree ;;
  package) check_package ;;
  *)
    echo "usage: $0 tree|package BUILD_DIR APP_ID" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "$mode: all checks passed"
