#!/usr/bin/env bash
# The Windows build, proven under Wine: builds tavelo-push.exe and the unit
# tests of the pure layers with MinGW-w64 (scripts/build-windows.sh), runs the
# tests as Windows programs, then runs tavelo-push.exe end to end against a
# private MariaDB server (Wine's odbc32 hands the ODBC calls to the host's
# unixODBC and MariaDB driver) and the local platform (tools/platform-sim,
# built for Linux): setup, allow, push-now, then checks what the platform
# received, the marks and log rows in the ERP database, and the GBK day logs.
# Installs what is missing (wine64 among it). Everything lives under
# $WINDOWS_BUILD_DIR (default build-windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-$root/build-windows}
build=$WINDOWS_BUILD_DIR
host=$build/host            # the Linux build of the local platform
work=$build/wine-test       # database, platform record, program home
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64   # Debian's wine64 puts its loader here, not on the PATH
mariadb_sh=$root/tests/support/mariadb.sh
dbname=nfky_wine

step() { printf '\n== %s\n' "$*"; }
fail() { echo "test-windows: $*" >&2; exit 1; }

step "Installing what is missing"
"$root/scripts/install-deps.sh"
if ! dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q 'install ok installed'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends wine64
fi

step "Building tavelo-push.exe and windows_unit_tests.exe"
"$root/scripts/build-windows.sh"
cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DTAVELO_BUILD_DESKTOP=OFF -DTAVELO_BUILD_TESTS=OFF >/dev/null
cmake --build "$host" -j"$(nproc)" --target platform-sim tavelo-push
sim_bin=$host/tools/platform-sim/platform-sim

sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -d "$work/mariadb" ] && "$mariadb_sh" stop "$work/mariadb" >/dev/null 2>&1 || true
  # This prefix's own server only.
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

step "Unit tests of the pure layers under Wine"
mkdir -p "$WINEPREFIX"
"$wine" "$build/windows_unit_tests.exe" --gtest_brief=1 2>&1 | grep -v 'rundll32.exe' || fail "the unit tests failed under Wine"

step "End to end: a private MariaDB server with an nfky ERP database, and the local platform"
rm -rf "$work/home" "$work/record.jsonl"
mkdir -p "$work/home"
"$mariadb_sh" start "$work/mariadb"
set -a
# shellcheck disable=SC1091
. "$work/mariadb/env"  # PORT SOCKET ODBCSYSINI ODBCINI DSN USER PASSWORD: read by unixODBC inside Wine too
set +a
sql() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -uroot --default-character-set=utf8mb4 "$@"; }
sql -e "drop database if exists $dbname; create database $dbname character set utf8mb4"
sql "$dbname" <"$root/scripts/demo-data.sql"
# Goods names as people type them: emoji, a CJK Extension B character, quotes
# and backslashes, a tab and a line break, a right-to-left mark, markup.
sql "$dbname" <<'SQL'
update t_bas_goods set GoodsName = case id
  when 1 then '维生素😀片' when 2 then '𠮷野家颗粒' when 3 then 'O''Brien "双" C:\\药\\'
  when 4 then concat('第一行', char(9), '制表', char(13), char(10), '第二行')
  when 5 then concat('abc', _utf8mb4 x'E2808F', 'שלום片') when 6 then '<b>&amp;</b><script>x</script>'
  else GoodsName end where id <= 6;
SQL

: >"$work/platform-sim.out"  # there before the loop below reads it
"$sim_bin" --port 0 --record "$work/record.jsonl" >"$work/platform-sim.out" 2>&1 </dev/null &
sim_pid=$!
sim_port=""
for _ in $(seq 1 100); do
  sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/platform-sim.out")
  [ -n "$sim_port" ] && break
  sleep 0.05
done
[ -n "$sim_port" ] || fail "the local platform did not start: $(cat "$work/platform-sim.out")"
export TAVELO_PLATFORM_URL=http://127.0.0.1:$sim_port/

# The program home as Windows names it (Z: is Wine's drive for /).
win_home="Z:${work//\//\\}\\home"
push() { "$wine" "$build/tavelo-push.exe" --home "$win_home" "$@"; }

step "tavelo-push.exe setup"
TAVELO_DB_PASSWORD=$PASSWORD TAVELO_CLIENT_SECRET=tavelo-secret \
  push setup --erp nfky --db-ip "$DSN" --db-user "$USER" --db-name "$dbname" \
  --client-id tavelo-test --user-id 10001 --minutes 30 || fail "setup failed"

step "tavelo-push.exe allow medicine --all"
push allow medicine --all >"$work/allow.out" || fail "allow failed"
tail -n 1 "$work/allow.out"

unmarked() {
  sql -N "$dbname" -e "select (select count(*) from t_warehouse_instore where taveloFlag = 1)
    + (select count(*) from t_warehouse_outstore where taveloFlag = 1)
    + (select count(*) from t_retail_order where taveloFlag = 1)
    + (select count(*) from taveloMedicine where uploadFlag = 1)"
}

step "tavelo-push.exe push-now with the platform out of reach: it fails and marks nothing"
dead_port=$(( sim_port == 65535 ? sim_port - 1 : sim_port + 1 ))
while (exec 3<>"/dev/tcp/127.0.0.1/$dead_port") 2>/dev/null; do dead_port=$((dead_port + 1)); done
set +e
TAVELO_PLATFORM_URL=http://127.0.0.1:$dead_port/ push push-now >"$work/refused.out" 2>&1
status=$?
set -e
tail -n 2 "$work/refused.out"
[ "$status" -ne 0 ] || fail "push-now reported success without a platform"
[ "$(unmarked)" = 0 ] || fail "a failed push marked documents"
ls "$work/home/Log"/ErrorLog_*.txt >/dev/null 2>&1 || fail "no ErrorLog day log for the refused connection"

step "tavelo-push.exe push-now with a platform that does not answer in time (HTTPTIMEOUT=2)"
# The agent's own section of the settings file; GBK, CR LF.
printf '[TAVELOPUSH]\r\nHTTPTIMEOUT=2\r\n' >>"$work/home/bin/FormLayout.ini"
exec 3<>"/dev/tcp/127.0.0.1/$sim_port"
body='{"path":"oauth/token","mode":"delay","delayMs":6000,"times":1}'
printf 'POST /__sim/script HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' \
  "${#body}" "$body" >&3
grep -q '"ok":true' <&3 || fail "the local platform refused the script"
exec 3<&-
start=$(date +%s%N)
set +e
push push-now >"$work/timeout.out" 2>&1
status=$?
set -e
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
tail -n 2 "$work/timeout.out"
echo "push-now ended after $elapsed_ms ms"
[ "$status" -ne 0 ] || fail "push-now reported success after a time-out"
[ "$elapsed_ms" -lt 5500 ] || fail "the exchange was not ended at its time-out ($elapsed_ms ms)"
[ "$(unmarked)" = 0 ] || fail "a timed-out push marked documents"
first_push=$(wc -l <"$work/record.jsonl")  # what the platform saw so far: setup and the timed-out token

step "tavelo-push.exe push-now"
push push-now || fail "push-now failed (exit $?)"
step "tavelo-push.exe push-now again: nothing is sent twice"
push push-now || fail "the second push-now failed (exit $?)"

step "Checks: what the platform received, the marks and log rows, the day logs"
# The ERP's documents as marked, and the log store, dumped as text for the check.
sql -N -B "$dbname" >"$work/marked.tsv" <<'SQL'
select 'pharmacy/pushPharmacyStockin', BillNo from t_warehouse_instore where taveloFlag = 1
union all select 'pharmacy/pushPharmacyReturned', BillNo from t_warehouse_outstore where taveloFlag = 1
union all select 'pharmacy/pushPharmacyOrder', billNo from t_retail_order where status = 'A' and taveloFlag = 1
union all select 'pharmacy/pushPharmacyOrderReturned', billNo from t_retail_order where status = 'T' and taveloFlag = 1;
SQL
sql -N -B "$dbname" >"$work/logstore.tsv" <<'SQL'
select 'medicine', medicineCode, hex(medicineName), uploadFlag from taveloMedicine where allowFlag = 1
union all select 'pharmacy/pushPharmacyStockin', sourceOrderCode, '', min(uploadFlag) from taveloStockIn group by sourceOrderCode
union all select 'pharmacy/pushPharmacyReturned', sourceOrderCode, '', min(uploadFlag) from taveloStockOut group by sourceOrderCode
union all select 'pharmacy/pushPharmacyOrder', sourceOrderCode, '', min(uploadFlag) from taveloSaleOrder group by sourceOrderCode
union all select 'pharmacy/pushPharmacyOrderReturned', sourceOrderCode, '', min(uploadFlag) from taveloSaleOrderReturned
  group by sourceOrderCode;
SQL
sql -N -B "$dbname" -e "select goodscode, hex(GoodsName), id <= 6 from t_bas_goods where GoodsName <> ''" >"$work/goods.tsv"
checks=0
node - "$work" "$first_push" <<'JS' || checks=1
const fs = require('fs');
const work = process.argv[2];
const firstPush = Number(process.argv[3]);
let failures = 0, passed = 0;
const check = (ok, what) => { if (ok) { passed++; } else { failures++; console.log('FAILED: ' + what); } };
const rows = f => fs.readFileSync(`${work}/${f}`, 'utf8').split('\n').filter(Boolean).map(l => l.split('\t'));
const all = fs.readFileSync(`${work}/record.jsonl`, 'utf8').split('\n').filter(Boolean).map(l => JSON.parse(l));
check(JSON.stringify(all.slice(0, firstPush).map(r => r.path)) === JSON.stringify(['oauth/token', 'oauth/token']),
      'before the pushes: the token of setup and the one that timed out');
const requests = all.slice(firstPush);

// Requests in the order of the cycle; the second push-now finds nothing new.
const paths = requests.map(r => r.path);
check(JSON.stringify(paths) === JSON.stringify([
  'oauth/token', 'pharmacy/pushPharmacyMedicine', 'pharmacy/getPharmacyPushStatus', 'pharmacy/pushPharmacyStock',
  'pharmacy/pushPharmacyStockin', 'pharmacy/pushPharmacyReturned', 'pharmacy/pushPharmacyOrderReturned',
  'pharmacy/pushPharmacyOrder',
  'oauth/token', 'pharmacy/getPharmacyPushStatus', 'pharmacy/pushPharmacyStock',  // second push-now: stock only
]), 'requests in order: ' + paths.join(' '));
for (const r of requests.filter(r => r.method === 'POST')) {
  check(r.bodyIsUtf8 === true, `${r.path}: body is UTF-8`);
  check(/application\/json; charset=UTF-8/i.test(JSON.stringify(r.headers)), `${r.path}: JSON content type`);
  check(JSON.stringify(r.headers).includes('"token"'), `${r.path}: token header`);
}

// Every document sent once, and marked once in the ERP database, and its
// log rows marked uploaded.
const sent = {};
for (const r of requests) {
  if (!/Stockin|Returned|Order/.test(r.path)) continue;
  for (const d of JSON.parse(r.body)) (sent[r.path] = sent[r.path] || []).push(d.sourceOrderCode);
}
const marked = {};
for (const [path, code] of rows('marked.tsv')) (marked[path] = marked[path] || []).push(code);
const logged = {};
const medicines = {};
const fromHex = hex => Buffer.from(hex, 'hex').toString('utf8');
for (const [kind, code, name, flag] of rows('logstore.tsv')) {
  if (kind === 'medicine') medicines[code] = { name: fromHex(name), flag };
  else (logged[kind] = logged[kind] || []).push([code, flag]);
}
for (const path of ['pharmacy/pushPharmacyStockin', 'pharmacy/pushPharmacyReturned', 'pharmacy/pushPharmacyOrder',
                    'pharmacy/pushPharmacyOrderReturned']) {
  const codes = (sent[path] || []).slice().sort();
  check(codes.length > 0, `${path}: documents sent`);
  check(new Set(codes).size === codes.length, `${path}: no document sent twice`);
  check(JSON.stringify(codes) === JSON.stringify((marked[path] || []).slice().sort()),
        `${path}: the documents sent are the documents marked (${codes.length} sent, ${(marked[path] || []).length} marked)`);
  const uploaded = (logged[path] || []).filter(([, flag]) => flag === '1').map(([code]) => code).sort();
  check(JSON.stringify(uploaded) === JSON.stringify(codes), `${path}: their log rows are marked uploaded`);
}

// The catalogue: every allowed entry sent once with its Chinese name as the
// database holds it (read through the wide ODBC functions, sent as UTF-8).
const catalogue = JSON.parse(requests.find(r => r.path === 'pharmacy/pushPharmacyMedicine').body);
check(catalogue.length === Object.keys(medicines).length, `catalogue: ${catalogue.length} sent, ${Object.keys(medicines).length} allowed`);
check(catalogue.every(m => medicines[m.medicineCode] && medicines[m.medicineCode].name === m.medicineName),
      'catalogue: names as the database holds them');
check(catalogue.some(m => /[\u4e00-\u9fff]/.test(m.medicineName)), 'catalogue: Chinese names');
// Every name arrives exactly as the ERP holds it, the ones typed with emoji,
// quotes, line breaks and markup among them.
const sentNames = Object.fromEntries(catalogue.map(m => [m.medicineCode, m.medicineName]));
const goods = rows('goods.tsv').map(([code, hex, hostile]) => [code, fromHex(hex), hostile === '1']);
const hostile = goods.filter(([, , h]) => h);
check(hostile.some(([, name]) => name.includes('😀')) && hostile.some(([, name]) => name.includes('𠮷')),
      'the ERP holds the emoji and the Extension B character');
const differ = goods.filter(([code, name]) => code in medicines && (sentNames[code] !== name || medicines[code].name !== name));
check(differ.length === 0, `catalogue: every name sent and recorded as the ERP holds it; not: ${JSON.stringify(differ.slice(0, 3))}`);
check(hostile.filter(([code]) => code in medicines).length >= 4, 'most of the hostile names are in the catalogue');
check(Object.values(medicines).every(m => m.flag === '1'), 'catalogue: every allowed entry marked uploaded');

// The day log: GBK, every line ended by CR LF, one success line per exchange.
const logs = fs.readdirSync(`${work}/home/Log`);
const success = logs.find(f => /^SuccessLog_\d{8}\.txt$/.test(f));
check(!!success, 'a SuccessLog_YYYYMMDD.txt day log: ' + logs.join(' '));
if (success) {
  const bytes = fs.readFileSync(`${work}/home/Log/${success}`);
  const text = bytes.toString('latin1');
  check(!/[^\r]\n/.test(text) && text.endsWith('\r\n'), 'day log lines end with CR LF');
  const decoded = new TextDecoder('gbk').decode(bytes);
  check(!decoded.includes('\ufffd'), 'day log is GBK');
  check(decoded.includes('销售上传成功') && decoded.includes('药品目录上传成功'), 'day log names the uploads in Chinese');
  check(!bytes.includes(Buffer.from('销售', 'utf8')), 'day log is not UTF-8');
  check(text.split('\r\n').filter(Boolean).every(l => /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d /.test(l)), 'day log lines start with the time');
}
console.log(`${passed} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
JS

step "The same bytes as on Linux: sql and list"
same_ok=1
same() {
  local name=$1
  shift
  # @HOME@: the program home, as each system names it.
  "$host/src/tavelo-push" "${@//@HOME@/$work/home}" >"$work/$name.linux" 2>&1 || true
  "$wine" "$build/tavelo-push.exe" "${@//@HOME@/$win_home}" >"$work/$name.windows" 2>&1 || true
  if cmp -s "$work/$name.linux" "$work/$name.windows"; then
    echo "same bytes: $* ($(wc -c <"$work/$name.linux") bytes)"
  else
    echo "FAILED: tavelo-push $* prints other bytes on Windows"
    cmp "$work/$name.linux" "$work/$name.windows" | head -n 3 || true
    same_ok=0
  fi
}
same sql-items sql SaleOrderItemSourceSql --erp 3 --set saleOrderId=7
same sql-table sql SaleOrderTableSql --erp 3
same list-catalogue --home @HOME@ list catalogue --format csv
same list-sales --home @HOME@ list sales --date 2020-01-01 --format json
grep -q '😀' "$work/list-catalogue.windows" || { echo "FAILED: list lost the emoji"; same_ok=0; }

step "tavelo-push.exe service install, then Wine's service manager starts, stops and removes it"
# One cmd session, so that one service manager sees it all.
win_exe="Z:${build//\//\\}\\tavelo-push.exe"
{
  printf '@echo off\r\n'
  printf '"%s" --home "%s" service install\r\n' "$win_exe" "$win_home"
  printf 'sc start tavelo-push >nul\r\n'
  printf 'ping -n 4 127.0.0.1 >nul\r\n'
  printf 'sc query tavelo-push\r\n'
  printf 'sc stop tavelo-push >nul\r\n'
  printf 'ping -n 6 127.0.0.1 >nul\r\n'
  printf 'sc query tavelo-push\r\n'
  printf '"%s" service uninstall\r\n' "$win_exe"
} >"$work/service.bat"
"$wine" cmd /c "Z:${work//\//\\}\\service.bat" >"$work/service.out" 2>&1 || true
tr -d '\r' <"$work/service.out" | grep -E 'registered|STATE|removed' || true
service_ok=1
states=$(tr -d '\r' <"$work/service.out" | sed -n 's/.*STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p' | tr '\n' ' ')
[ "$states" = "RUNNING STOPPED " ] || { echo "FAILED: service states were: $states"; service_ok=0; }
# Who held the home last: the service's loop (the pushes before wrote "push-now").
grep -q ': tavelo-push run' "$work/home/tavelo-push.lock" || { echo "FAILED: the service did not hold the program home"; service_ok=0; }
grep -q 'service tavelo-push removed' "$work/service.out" || { echo "FAILED: the service was not removed"; service_ok=0; }
[ "$service_ok" = 1 ] && echo "service: 3 passed, 0 failed"

[ "$checks" = 0 ] && [ "$service_ok" = 1 ] && [ "$same_ok" = 1 ] || fail "checks failed"

if [ "${TAVELO_WINDOWS_DESKTOP:-1}" = 1 ]; then
  step "The desktop program's Qt tests under Wine (offscreen platform)"
  export TAVELO_TEST_PLATFORM_URL=http://127.0.0.1:$sim_port/
  qt_failed=()
  for name in $(tr ';' ' ' <"$build/windows-qt-tests.txt"); do
    log=$work/$name.log
    # QtTest writes its report to a file: a Windows program's standard output
    # does not reach the terminal under Wine. Wine does not hand
    # QT_QPA_PLATFORM on, so the platform is named on the command line.
    rm -f "$log"
    if timeout 600 "$wine" "$build/$name.exe" -platform offscreen -o "Z:${log//\//\\},txt" >/dev/null 2>&1; then
      grep -E '^Totals:' "$log" | sed "s/^/$name: /"
    else
      echo "FAILED: $name"
      grep -E '^(FAIL!|   Loc:|Totals:)' "$log" | head -n 20
      qt_failed+=("$name")
    fi
  done
  [ ${#qt_failed[@]} -eq 0 ] || fail "Qt tests failed under Wine: ${qt_failed[*]}"

  step "The installer, silent: both programs into Program Files"
  setup=$(ls "$build"/tavelo-push-setup-*.exe | head -n 1)
  "$wine" "$setup" /S || fail "the installer failed"
  installed="$WINEPREFIX/drive_c/Program Files/tavelo-push"
  for f in tavelo-push.exe tavelo-push-desktop.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll \
           styles/qwindowsvistastyle.dll translations/qtbase_zh_CN.qm libstdc++-6.dll; do
    [ -f "$installed/$f" ] || fail "the installer left out $f"
  done
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tavelo-push' /v DisplayVersion \
    2>/dev/null | tr -d '\r' | grep -q DisplayVersion || fail "the uninstaller is not listed among the programs"
  echo "installed: $(find "$installed" -type f | wc -l) files"

  step "The installed desktop program under Xvfb: F2 and its password push, F1, F12, quit"
  # A new sale for the desktop program's push.
  sql "$dbname" -e "insert into t_retail_order (id, billNo, createdt, status, totalamount, discountAmount, factamount)
    values (990001, 'LS-WINE-DESKTOP', now(), 'A', 12, 0, 12);
    insert into t_retail_order_detail (retailOrderId, sno, GoodsId, IsSplit, UseUnitCount, UnitPrice, TotalAmount,
      discountAmount, factAmount, BatchNo, status)
    select 990001, 1, id, 'F', 1, 12, 12, 0, 12, 'B-WINE', 'A' from t_bas_goods where id = 1;"
  before=$(wc -l <"$work/record.jsonl")
  shots=$work/desktop-shots
  rm -rf "$shots"
  mkdir -p "$shots"
  # Wine has none of Chinese Windows' fonts; the settings window asks for
  # 宋体 (SimSun) by name. The machine's WenQuanYi font stands in for it.
  fonts_reg=$work/fonts.reg
  { printf '\xff\xfe'
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"宋体"="WenQuanYi Micro Hei"\r\n"SimSun"="WenQuanYi Micro Hei"\r\n' |
      iconv -f UTF-8 -t UTF-16LE; } >"$fonts_reg"
  "$wine" regedit /S "Z:${fonts_reg//\//\\}" || fail "the font replacement for Wine was not taken"
  # Wine's desktop process belongs to the display of the first program that
  # started the prefix's server: the installer and the tests before it had
  # none, and windows of a later program on Xvfb then never hide (a dialog
  # stays open after its OK). A new server for the program on Xvfb.
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w || true
  TAVELO_DESKTOP_SCREENSHOTS="Z:${shots//\//\\}" timeout 600 xvfb-run -a -s "-screen 0 1280x800x24" \
    "$wine" "$installed/tavelo-push-desktop.exe" --home "$win_home" >"$work/desktop.out" 2>&1 ||
    { tail -n 20 "$work/desktop.out"; fail "the desktop program did not finish its tour"; }
  desktop_ok=1
  # Wine has a notification area: the close button hides the window to it,
  # so there is no quit question.
  for picture in main-window f1-prompt settings-1-database settings-2-log-tables settings-3-pharmacy version preview; do
    [ -s "$shots/$picture.png" ] || { echo "FAILED: no picture $picture"; desktop_ok=0; }
  done
  grep -q '^screenshots: the end done' "$work/desktop.out" || { echo "FAILED: the tour did not end"; desktop_ok=0; }
  [ "$(sql -N "$dbname" -e "select taveloFlag from t_retail_order where id = 990001")" = 1 ] ||
    { echo "FAILED: the desktop program's push did not mark the new sale"; desktop_ok=0; }
  sent=$(tail -n +"$((before + 1))" "$work/record.jsonl" | grep -c 'LS-WINE-DESKTOP' || true)
  [ "$sent" = 1 ] || { echo "FAILED: the new sale reached the platform $sent times"; desktop_ok=0; }
  [ "$desktop_ok" = 1 ] && echo "desktop: $(ls "$shots" | wc -l) pictures, the new sale sent once and marked, quit"
  mkdir -p "$build/windows-pictures"
  cp "$shots"/*.png "$build/windows-pictures/"

  step "The uninstaller, silent: no program file left, the program home kept"
  # The uninstaller runs from a copy of itself, so that it can remove itself:
  # wait for Wine's processes to end.
  "$wine" "$installed/uninstall.exe" /S || fail "the uninstaller failed"
  /usr/lib/wine/wineserver -w || true  # its status says nothing about the uninstaller
  left=0
  [ -d "$installed" ] && left=$(find "$installed" -type f | wc -l)
  [ "$left" = 0 ] || { find "$installed" -type f | head; fail "the uninstaller left $left files"; }
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tavelo-push' >/dev/null 2>&1 &&
    fail "the uninstaller left its entry among the programs"
  [ -f "$work/home/bin/FormLayout.ini" ] || fail "the uninstaller removed the program home's settings"
  [ "$desktop_ok" = 1 ] || fail "the desktop program under Wine failed"
  echo "installer: installed, listed, removed"
fi
echo "test-windows: everything passed under Wine"
