#!/usr/bin/env bash
# The main job on a demo pharmacy. Installs what is missing, builds the
# program and the local platform, starts a private MariaDB server with a demo
# ERP database of the nfky kind (scripts/demo-data.sql) and the local platform,
# then sets the program up, allows the catalogue, pushes once, and shows what
# the platform received and what the log store recorded.
#
# usage: scripts/demo.sh            run the demo (again: a fresh demo database each time)
#        scripts/demo.sh --desktop  the same, then opens the desktop program on the demo's
#                                   home, database and platform (needs a display); the local
#                                   platform also serves a release archive for F12's download
#        scripts/demo.sh stop       stop the demo's database server and local platform
# Everything lives under $BUILD_DIR/demo (default build/demo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
demo=$build/demo
db_dir=$demo/mariadb
home=$demo/home
sim_pidfile=$demo/platform-sim.pid
sim_out=$demo/platform-sim.out
record=$demo/platform-requests.jsonl
dbname=nfky_demo
bin=$build/src/tavelo-push
desktop_bin=$build/src/app/tavelo-push-desktop
releases=$demo/releases
sim=$build/tools/platform-sim/platform-sim
mariadb_sh=$root/tests/support/mariadb.sh

stop_sim() {
  if [ -f "$sim_pidfile" ]; then
    local pid
    pid=$(cat "$sim_pidfile")
    # Only the simulator this script started, recognised by its pid and name.
    if [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = platform-sim ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$sim_pidfile"
  fi
}

desktop=0
case "${1:-}" in
  --desktop)
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "demo: --desktop needs a display (DISPLAY or WAYLAND_DISPLAY); without one, run scripts/demo.sh" >&2
      exit 2
    fi
    desktop=1
    ;;
  stop)
    stop_sim
    echo "local platform stopped"
    [ -d "$db_dir" ] && "$mariadb_sh" stop "$db_dir"
    exit 0
    ;;
  "") ;;
  *) echo "usage: scripts/demo.sh [--desktop | stop]" >&2; exit 2 ;;
esac

step() { printf '\n== %s\n' "$*"; }
mkdir -p "$demo"

step "Installing what is missing and building (log: $demo/build.log)"
start=$(date +%s)
{
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
  targets=(tavelo-push platform-sim)
  [ "$desktop" = 1 ] && targets+=(tavelo-push-desktop)
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
} >"$demo/build.log" 2>&1 || { tail -n 30 "$demo/build.log"; echo "demo: the build failed" >&2; exit 1; }
echo "built in $(($(date +%s) - start)) s: $bin"

step "Starting the ERP database: a private MariaDB server with the demo database '$dbname'"
"$mariadb_sh" start "$db_dir"
set -a
# shellcheck disable=SC1091
. "$db_dir/env"  # PORT SOCKET ODBCSYSINI ODBCINI DSN USER PASSWORD
set +a
sql() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -uroot --default-character-set=utf8mb4 "$@"; }
sql -e "drop database if exists $dbname; create database $dbname character set utf8mb4"
sql "$dbname" <"$root/scripts/demo-data.sql"
sql -N "$dbname" -e "select concat(
  (select count(*) from t_bas_goods), ' goods, ',
  (select count(*) from t_warehouse_inventory), ' stock rows, ',
  (select count(*) from t_warehouse_instore), ' receipts, ',
  (select count(*) from t_warehouse_outstore), ' returns to suppliers, ',
  (select count(*) from t_retail_order where status='A'), ' sales, ',
  (select count(*) from t_retail_order where status='T'), ' sale returns')"
echo "ODBC data source '$DSN' (ODBCINI=$ODBCINI)"

step "Starting the local platform"
stop_sim
rm -f "$record"
: >"$sim_out"
sim_files=()
if [ "$desktop" = 1 ]; then
  # A release for the version window (F12) to download: the local platform
  # serves this folder to every GET that is not one of its own paths.
  mkdir -p "$releases/tavelo/erppushdata"
  printf 'tavelo-push demo release\n' >"$releases/README.txt"
  rm -f "$releases/tavelo/erppushdata/taveloPushData.zip"
  if command -v zip >/dev/null 2>&1; then
    (cd "$releases" && zip -q tavelo/erppushdata/taveloPushData.zip README.txt)
  else
    printf 'PK\005\006\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$releases/tavelo/erppushdata/taveloPushData.zip"  # an empty archive
  fi
  sim_files=(--files "$releases")
fi
setsid "$sim" --port 0 --record "$record" "${sim_files[@]}" >"$sim_out" 2>&1 </dev/null &
echo $! >"$sim_pidfile"
sim_port=""
for _ in $(seq 1 100); do
  sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$sim_out")
  [ -n "$sim_port" ] && break
  sleep 0.05
done
[ -n "$sim_port" ] || { cat "$sim_out" >&2; echo "demo: the local platform did not start" >&2; exit 1; }
export TAVELO_PLATFORM_URL=http://127.0.0.1:$sim_port/
[ "$desktop" = 1 ] && export TAVELO_UPDATE_URL=http://127.0.0.1:$sim_port/tavelo/erppushdata/
echo "platform-sim on $TAVELO_PLATFORM_URL (every request recorded in $record)"

# The program's own home: bin/FormLayout.ini and the day logs in Log/.
rm -rf "$home"
mkdir -p "$home"
push() { "$bin" --home "$home" "$@"; }

step "tavelo-push setup"
TAVELO_DB_PASSWORD=$PASSWORD TAVELO_CLIENT_SECRET=tavelo-secret \
  push setup --erp nfky --db-ip "$DSN" --db-user "$USER" --db-name "$dbname" \
  --client-id tavelo-test --user-id 10001 --minutes 30

step "tavelo-push allow medicine --all"
push allow medicine --all >"$demo/allow.out"
if [ "$(wc -l <"$demo/allow.out")" -le 5 ]; then
  cat "$demo/allow.out"
else
  head -n 3 "$demo/allow.out"
  echo "... (every line in $demo/allow.out)"
  tail -n 1 "$demo/allow.out"
fi

step "tavelo-push push-now"
push push-now

# What the platform received, read from its control endpoint and summed up
# with the database's JSON functions (nothing else to install).
get() {
  if command -v curl >/dev/null 2>&1; then
    curl -sf "http://127.0.0.1:$sim_port$1"
  else
    exec 3<>"/dev/tcp/127.0.0.1/$sim_port"
    printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&3
    sed '1,/^\r$/d' <&3
    exec 3<&-
  fi
}
get /__sim/requests >"$demo/requests.json"
sql_literal() { sed -e 's/\\/\\\\/g' -e "s/'/\\\\'/g" "$1"; }

step "What the platform received"
{
  printf "set @r = '"; sql_literal "$demo/requests.json"; printf "';\n"
  cat <<'SQL'
select path as endpoint, count(*) as requests,
       ifnull(sum(if(json_type(body) = 'ARRAY', json_length(body), null)), '') as elements,
       ifnull(sum(json_length(json_extract(body, '$[*].items[*]'))), '') as `lines`
from json_table(@r, '$[*]' columns(n for ordinality, path varchar(100) path '$.path',
                                   body longtext path '$.body')) t
group by path order by min(n);
SQL
} | sql -t

echo "One sale as sent (the first element of the body posted to pharmacy/pushPharmacyOrder):"
{
  printf "set @r = '"; sql_literal "$demo/requests.json"; printf "';\n"
  cat <<'SQL'
select json_detailed(json_extract(body, '$[0]'))
from json_table(@r, '$[*]' columns(path varchar(100) path '$.path', body longtext path '$.body')) t
where path = 'pharmacy/pushPharmacyOrder' limit 1;
SQL
} | sql -N -r

step "What the log store recorded (database '$dbname')"
sql -t "$dbname" <<'SQL'
select 'taveloMedicine' as `log table`, count(*) as `rows`, sum(allowFlag = 1) as allowed,
       sum(uploadFlag = 1) as uploaded, '' as documents from taveloMedicine
union all select 'taveloStock', count(*), '', sum(uploadFlag = 1), '' from taveloStock
union all select 'taveloStockIn', count(*), '', sum(uploadFlag = 1), count(distinct sourceOrderCode) from taveloStockIn
union all select 'taveloStockOut', count(*), '', sum(uploadFlag = 1), count(distinct sourceOrderCode) from taveloStockOut
union all select 'taveloSaleOrder', count(*), '', sum(uploadFlag = 1), count(distinct sourceOrderCode) from taveloSaleOrder
union all select 'taveloSaleOrderReturned', count(*), '', sum(uploadFlag = 1), count(distinct sourceOrderCode)
  from taveloSaleOrderReturned
union all select 'taveloConfig', count(*), '', '', '' from taveloConfig;
SQL
echo "Marks on the ERP's documents (taveloFlag: 1 sent, -1 retired, empty still new):"
sql -t "$dbname" <<'SQL'
select 'receipts' as documents, sum(taveloFlag = 1) as `sent (1)`, sum(taveloFlag = -1) as `retired (-1)`,
       sum(ifnull(taveloFlag, 0) = 0) as `new` from t_warehouse_instore
union all select 'returns to suppliers', sum(taveloFlag = 1), sum(taveloFlag = -1), sum(ifnull(taveloFlag, 0) = 0)
  from t_warehouse_outstore
union all select 'sales', sum(taveloFlag = 1), sum(taveloFlag = -1), sum(ifnull(taveloFlag, 0) = 0)
  from t_retail_order where status = 'A'
union all select 'sale returns', sum(taveloFlag = 1), sum(taveloFlag = -1), sum(ifnull(taveloFlag, 0) = 0)
  from t_retail_order where status = 'T';
SQL
echo "(receipts still new: one of another receipt type, one not approved; the ERP keeps them from the push)"

step "Still running"
cat <<EOF
  MariaDB server   127.0.0.1:$PORT, socket $SOCKET (data in $db_dir)
  local platform   $TAVELO_PLATFORM_URL (pid $(cat "$sim_pidfile"))
  program home     $home (bin/FormLayout.ini, day logs in Log/)
Push again by hand:
  export ODBCSYSINI=$ODBCSYSINI ODBCINI=$ODBCINI TAVELO_PLATFORM_URL=$TAVELO_PLATFORM_URL
  $bin --home $home push-now
Stop both:  scripts/demo.sh stop        Run the demo again:  scripts/demo.sh
EOF

if [ "$desktop" = 1 ]; then
  step "The desktop program"
  cat <<EOF
  $desktop_bin --home $home
  It lives in the notification area (double click: the window; right click: 显示主界面 / 隐藏主界面 / 退出);
  where the desktop has none, the window is shown. F1 system settings (password 580273),
  F2 upload now (password 917408), F12 version window (downloads from $TAVELO_UPDATE_URL).
  Only 退出 in the tray menu ends it; the database server and the local platform keep running.
EOF
  "$desktop_bin" --home "$home"
fi
