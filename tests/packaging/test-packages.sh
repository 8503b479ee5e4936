#!/usr/bin/env bash
# Installs the two Debian packages on this machine with dpkg, checks what
# they put where, then removes and purges them and checks that nothing is
# left behind. Needs root and changes the machine's package set, so run it
# on a throw-away machine (CI), where tavelo-push is not installed otherwise.
#
#   tests/packaging/test-packages.sh [PACKAGE_DIR]
#
# PACKAGE_DIR (default build/packages) holds tavelo-push_*.deb and
# tavelo-push-desktop_*.deb; scripts/package.sh makes them when it holds none.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
pkgdir=${1:-$root/build/packages}
started=$(date +%s)
account=tavelo-push
state=/var/lib/tavelo-push
unit=/usr/lib/systemd/system/tavelo-push.service
sizes=(16 32 48 64 128 256)

if [ "$(id -u)" -ne 0 ]; then
  echo "test-packages: needs root (it installs and removes packages)" >&2
  exit 2
fi
for p in tavelo-push tavelo-push-desktop; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv '^unknown ok not-installed'; then
    echo "test-packages: $p is on this machine already ($(dpkg-query -W -f='${Status}' "$p")); not touching it" >&2
    exit 2
  fi
done
if getent passwd "$account" >/dev/null || [ -e "$state" ]; then
  echo "test-packages: the account $account or $state exists already; not touching it" >&2
  exit 2
fi

# The validators (desktop-file-validate; file for the icon sizes).
missing=()
for p in desktop-file-utils file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

shopt -s nullglob
debs=("$pkgdir"/tavelo-push_*.deb "$pkgdir"/tavelo-push-desktop_*.deb)
if [ ${#debs[@]} -ne 2 ]; then
  echo "== making the packages into $pkgdir"
  "$root/scripts/package.sh" --out "$pkgdir" || exit 1
  debs=("$pkgdir"/tavelo-push_*.deb "$pkgdir"/tavelo-push-desktop_*.deb)
fi
[ ${#debs[@]} -eq 2 ] || { echo "test-packages: expected one package of each in $pkgdir" >&2; exit 2; }
version=$(dpkg-deb -f "${debs[0]}" Version)

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
    return 1
  fi
}
same() {  # same EXPECTED ACTUAL: prints both when they differ
  [ "$1" = "$2" ] && return 0
  echo "     expected: $1"
  echo "     actual:   $2"
  return 1
}
empty() {  # empty TEXT: prints it when not empty
  [ -z "$1" ] && return 0
  sed 's/^/     | /' <<<"$1"
  return 1
}

# dpkg, waiting while another apt or dpkg holds its lock.
dpkg_() {
  local out rc
  for _ in $(seq 120); do
    out=$(dpkg "$@" 2>&1)
    rc=$?
    if [ $rc -ne 0 ] && grep -q 'dpkg frontend lock' <<<"$out"; then
      sleep 5
      continue
    fi
    sed 's/^/     : /' <<<"$out"
    return $rc
  done
  echo "$out" >&2
  return 1
}

# Everything a package, its scripts or dpkg's triggers could touch.
snapshot() {
  {
    find /usr/bin /usr/lib/systemd /usr/share/man/man1 /usr/share/applications /usr/share/icons/hicolor \
      /etc/systemd /var/lib/systemd /var/lib/dpkg/info /var/cache/man /var/lib/tavelo-push -xdev \
      -printf '%p %y %l\n' 2>/dev/null
    getent passwd "$account" | sed 's/^/passwd: /'
    getent group "$account" | sed 's/^/group: /'
  } | LC_ALL=C sort
}
# Anything named after the program anywhere outside the source tree.
named_after_us() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /work \
    -o -path "$root" \) -prune -o -name '*tavelo*' -print 2>/dev/null | LC_ALL=C sort
}

# Leaves the machine as it was, whatever failed.
cleanup() {
  dpkg-query -W tavelo-push tavelo-push-desktop >/dev/null 2>&1 && dpkg_ -P tavelo-push-desktop tavelo-push
}
trap cleanup EXIT

before=$(snapshot)
named_before=$(named_after_us)

echo "== installing ${debs[*]##*/}"
check "dpkg -i installs both packages" dpkg_ -i "${debs[@]}"
echo "== what landed where"
cli_files=$(dpkg -L tavelo-push | while read -r f; do [ -d "$f" ] || echo "$f"; done | sort)
desktop_files=$(dpkg -L tavelo-push-desktop | while read -r f; do [ -d "$f" ] || echo "$f"; done | sort)
check "tavelo-push holds the program, the unit, the man page, its copyright and changelog" same \
  "$(printf '%s\n' /usr/bin/tavelo-push /usr/lib/systemd/system/tavelo-push.service \
       /usr/share/man/man1/tavelo-push.1.gz /usr/share/doc/tavelo-push/copyright \
       /usr/share/doc/tavelo-push/changelog.Debian.gz | sort)" "$cli_files"
expected_desktop=$(
  printf '%s\n' /usr/bin/tavelo-push-desktop /usr/share/applications/tavelo-push-desktop.desktop \
    /usr/share/man/man1/tavelo-push-desktop.1.gz /usr/share/doc/tavelo-push-desktop/copyright \
    /usr/share/doc/tavelo-push-desktop/changelog.Debian.gz \
    /usr/share/icons/hicolor/scalable/apps/tavelo-push.svg
  for s in "${sizes[@]}"; do echo "/usr/share/icons/hicolor/${s}x${s}/apps/tavelo-push.png"; done
)
check "tavelo-push-desktop holds the window, its menu entry, man page, icons, copyright and changelog" same \
  "$(sort <<<"$expected_desktop")" "$desktop_files"
check "every listed file is there" \
  empty "$(for f in $cli_files $desktop_files; do [ -e "$f" ] || echo "missing: $f"; done)"
for s in "${sizes[@]}"; do
  check "the ${s}-pixel icon is ${s} x ${s}" \
    grep -q "PNG image data, $s x $s," <(file "/usr/share/icons/hicolor/${s}x${s}/apps/tavelo-push.png")
done
check "the command line needs no Qt" empty "$(ldd /usr/bin/tavelo-push | grep -i qt)"
check "... nor does its package" empty "$(dpkg-query -W -f='${Depends}\n' tavelo-push | tr ',' '\n' | grep -i qt)"
check "the package depends on the ODBC and HTTP libraries it links" \
  grep -q 'libodbc2.*libcurl4\|libcurl4.*libodbc2' <<<"$(dpkg-query -W -f='${Depends}' tavelo-push)"
check "the ODBC drivers are recommended" same "odbc-mariadb, tdsodbc" \
  "$(dpkg-query -W -f='${Recommends}' tavelo-push)"
check "the desktop package needs the same tavelo-push and Qt Widgets" \
  grep -q "tavelo-push (= $version).*libqt6widgets6" <<<"$(dpkg-query -W -f='${Depends}' tavelo-push-desktop)"
check "... and Qt's translations, for its standard buttons and dialogs" \
  grep -q "qt6-translations-l10n" <<<"$(dpkg-query -W -f='${Depends}' tavelo-push-desktop)"
check "Qt's Chinese translation is where the program looks for it" \
  test -f /usr/share/qt6/translations/qtbase_zh_CN.qm

echo "== the service's account and state folder"
IFS=: read -r _ _ uid _ _ home shell <<<"$(getent passwd "$account")"
check "the account $account exists" test -n "${uid:-}"
check "... as a system account" test "${uid:-1000}" -lt 1000
check "... with its home $state and no login shell" same "$state /usr/sbin/nologin" "${home:-} ${shell:-}"
check "... and a group of its own" grep -q "^$account:" <(getent group "$account")
check "$state belongs to the account, mode 750" same "$account:$account 750" "$(stat -c '%U:%G %a' "$state")"
check "the unit is enabled at boot" test -L /etc/systemd/system/multi-user.target.wants/tavelo-push.service

echo "== running from the installed path"
check "tavelo-push is the one on PATH" same /usr/bin/tavelo-push "$(command -v tavelo-push)"
registry=$(cd / && tavelo-push registry)
check "tavelo-push registry runs" test $? -eq 0
check "... and lists the kinds" grep -q $'^3\tnfky\tmysql-odbc' <<<"$registry"
check "... with its header and 14 kinds" same 15 "$(wc -l <<<"$registry")"
check "tavelo-push registry runs as the service's account" \
  same "$registry" "$(cd / && runuser -u "$account" -- tavelo-push registry)"
where_root=$(cd / && tavelo-push where)
check "tavelo-push where, as root: the service's home, /usr/bin being a system folder" \
  grep -q "^why: .*/usr/bin holds no bin/ and is a system folder" <<<"$where_root"
check "... home $state" grep -qx "home: *$state" <<<"$where_root"
check "tavelo-push where, as the account: $state too" \
  grep -qx "home: *$state" <<<"$(cd / && runuser -u "$account" -- tavelo-push where)"
check "tavelo-push where --home names another" \
  grep -qx "home: */srv/x" <<<"$(tavelo-push where --home /srv/x)"

# The unit's command as the unit runs it: unconfigured, it waits; SIGTERM ends it.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
check "the unit runs /usr/bin/tavelo-push in $state" same "/usr/bin/tavelo-push --home $state run" "$exec_start"
run_log=$(mktemp)
# setpriv switches the account and execs, as systemd does; the signal reaches the agent itself.
(cd / && exec setpriv --reuid="$account" --regid="$account" --init-groups -- $exec_start) >"$run_log" 2>&1 &
run_pid=$!
for _ in $(seq 50); do
  grep -q 'no ERP kind configured' "$run_log" && break
  sleep 0.2
done
kill -TERM "$run_pid" 2>/dev/null
wait "$run_pid"
run_rc=$?
check "the service's command starts as the account and stops on SIGTERM with status 0" \
  same "0 stopped" "$run_rc $(tail -1 "$run_log" | awk '{print $3}')" || sed 's/^/     | /' "$run_log"
rm -f "$run_log"
check "setup's settings folder can be made by the account" \
  runuser -u "$account" -- sh -c "mkdir -p $state/bin && echo '[x]' > $state/bin/FormLayout.ini"

echo "== installing again over itself (an upgrade's path through the scripts)"
check "dpkg -i of the same package again succeeds" dpkg_ -i "${debs[0]}"
check "... keeps the account" same "${uid:-}" "$(id -u "$account" 2>&1)"
check "... keeps the state" test -f "$state/bin/FormLayout.ini"
check "... and the state's owner" same "$account:$account 750" "$(stat -c '%U:%G %a' "$state")"

echo "== the files' own checks"
if command -v systemd-analyze >/dev/null; then
  # Its Documentation= page is checked below; verify's own check runs man, which
  # would leave a formatted copy in /var/cache/man.
  verify=$(systemd-analyze verify --man=no "$unit" 2>&1)
  check "systemd-analyze verify passes the unit without a remark" empty "$verify"
  for key in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes PrivateDevices=yes \
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6" "ReadWritePaths=$state" StateDirectory=tavelo-push \
    User=$account Restart=on-failure; do
    check "the unit has $key" grep -qx "$key" "$unit"
  done
  if systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
    systemd-analyze security --offline=true "$unit" 2>/dev/null | tail -1 | sed 's/^/     /'
  fi
else
  echo "skip systemd-analyze verify: systemd-analyze is not on this machine"
fi
check "desktop-file-validate passes the menu entry without a remark" \
  empty "$(desktop-file-validate /usr/share/applications/tavelo-push-desktop.desktop 2>&1)"
# groff itself: man would leave a formatted copy in /var/cache/man.
for page in tavelo-push tavelo-push-desktop; do
  man_out=$(zcat /usr/share/man/man1/$page.1.gz | groff -k -man -Tutf8 -ww -z 2>&1)
  check "the man page of $page renders without a warning" empty "$man_out"
  check "man $page finds it" same /usr/share/man/man1/$page.1.gz "$(man -w $page 2>&1)"
done
for package in tavelo-push tavelo-push-desktop; do
  check "the copyright file of $package is machine-readable (DEP-5)" same \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$(head -1 /usr/share/doc/$package/copyright)"
done
check "lintian reports no error on either package" "$root/tests/packaging/lint-packages.sh" "$pkgdir"

echo "== removing"
check "dpkg -r removes both packages" dpkg_ -r tavelo-push-desktop tavelo-push
check "the packages' files are gone" \
  empty "$(for f in $cli_files $desktop_files; do if [ -e "$f" ] || [ -L "$f" ]; then echo "left: $f"; fi; done)"
check "the state is kept: $state/bin/FormLayout.ini" test -f "$state/bin/FormLayout.ini"
check "the account is kept" grep -q "^$account:" <(getent passwd "$account")
# Only the state and the unit's enablement (which Debian keeps until purge) may remain.
after_remove=$(LC_ALL=C comm -13 <(echo "$before") <(snapshot) |
  grep -v "^$state[ /]" |
  grep -v '^/etc/systemd/system/multi-user.target.wants/tavelo-push.service l ' |
  grep -v '^/etc/systemd/system/tavelo-push.service l /dev/null$' |
  grep -v '^/var/lib/systemd/deb-systemd-helper-[a-z]*\(/.*\)\? ' |
  grep -v '^/var/lib/dpkg/info/tavelo-push\.' |
  grep -v '^passwd: \|^group: ')
check "nothing else is left after remove" empty "$after_remove"

echo "== purging"
check "dpkg -P purges tavelo-push" dpkg_ -P tavelo-push
check "$state is gone" test ! -e "$state"
check "the account is gone" empty "$(getent passwd "$account")"
check "its group is gone" empty "$(getent group "$account")"
check "nothing differs from before the install" empty "$(diff <(echo "$before") <(snapshot))"
check "nothing named after tavelo is left on the machine" \
  empty "$(LC_ALL=C comm -13 <(echo "$named_before") <(named_after_us))"
echo "== $failures checks failed; $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ]
