#!/usr/bin/env bash
# A private MariaDB server for the tests: its own data folder, socket and a
# free port on 127.0.0.1, and ODBC files beside it that name one data source.
# usage: mariadb.sh start|stop|status|resume DIR
# "start" reuses a server still running from an earlier run and replaces one
# left broken by a killed run.
set -euo pipefail

cmd=${1:?usage: mariadb.sh start|stop|status DIR}
dir=${2:?usage: mariadb.sh start|stop|status DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data=$dir/data
sock=$dir/mysqld.sock
pidfile=$dir/mariadbd.pid
envfile=$dir/env
dsn=tavelo_test
user=tavelo
password=tavelo-test-pw

admin() { mariadb-admin --no-defaults --protocol=socket --socket="$sock" -uroot "$@"; }
client() { mariadb --no-defaults --protocol=socket --socket="$sock" -uroot "$@"; }

alive() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null && admin ping >/dev/null 2>&1
}

stop_server() {
  if [ -f "$pidfile" ]; then
    local pid
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
      admin shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
  fi
  rm -f "$sock" "$envfile"
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

driver_path() {
  local p
  for p in /usr/lib/*/odbc/libmaodbc.so /usr/lib/odbc/libmaodbc.so /usr/lib64/libmaodbc.so; do
    [ -f "$p" ] && { echo "$p"; return; }
  done
  echo "mariadb.sh: the MariaDB ODBC driver (odbc-mariadb) is not installed" >&2
  exit 1
}

write_odbc_files() {
  local port=$1
  cat >"$dir/odbcinst.ini" <<INI
[MariaDB]
Description=MariaDB Connector/ODBC
Driver=$(driver_path)
INI
  cat >"$dir/odbc.ini" <<INI
[$dsn]
Driver=MariaDB
Server=127.0.0.1
Port=$port
User=$user
Password=$password
Charset=utf8mb4
INI
  cat >"$envfile.tmp" <<ENV
PORT=$port
SOCKET=$sock
ODBCSYSINI=$dir
ODBCINI=$dir/odbc.ini
DSN=$dsn
USER=$user
PASSWORD=$password
ENV
  mv "$envfile.tmp" "$envfile"
}

# Starts mariadbd on the given port and waits until it answers.
launch() {
  setsid mariadbd --no-defaults --datadir="$data" --socket="$sock" --port="$1" \
    --bind-address=127.0.0.1 --user="$(id -un)" --pid-file="$pidfile" --log-error="$dir/error.log" \
    --skip-name-resolve --innodb-buffer-pool-size=128M --max-connections=500 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    </dev/null >/dev/null 2>&1 &
  local server=$!
  for _ in $(seq 1 300); do
    admin ping >/dev/null 2>&1 && return 0
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.1
  done
  admin ping >/dev/null 2>&1
}

start_server() {
  local runas
  runas=$(id -un)
  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"
    mariadb-install-db --no-defaults --datadir="$data" --auth-root-authentication-method=normal \
      --user="$runas" --skip-test-db >"$dir/install.log" 2>&1
  fi
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    port_free "$port" || continue
    if launch "$port"; then
      client <<SQL
DELETE FROM mysql.global_priv WHERE User='';
FLUSH PRIVILEGES;
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
      write_odbc_files "$port"
      return 0
    fi
    stop_server
  done
  echo "mariadb.sh: the server did not start; see $dir/error.log" >&2
  tail -n 20 "$dir/error.log" >&2 || true
  return 1
}

case "$cmd" in
  start)
    if alive && [ -f "$envfile" ]; then
      echo "reusing the MariaDB server on port $(sed -n 's/^PORT=//p' "$envfile")"
      exit 0
    fi
    # Whatever a killed run left behind is stopped; a data folder that will not
    # start again is made anew.
    stop_server
    if ! start_server; then
      rm -rf "$data"
      start_server
    fi
    echo "MariaDB server on 127.0.0.1:$(sed -n 's/^PORT=//p' "$envfile") (socket $sock)"
    ;;
  resume)
    # The server of a test that stopped or crashed it, again on its own port.
    port=$(sed -n 's/^PORT=//p' "$envfile" 2>/dev/null)
    [ -n "$port" ] || { echo "mariadb.sh: no server was started in $dir" >&2; exit 1; }
    alive && exit 0
    rm -f "$pidfile" "$sock"
    launch "$port" || { echo "mariadb.sh: the server did not come back; see $dir/error.log" >&2; exit 1; }
    ;;
  stop)
    stop_server
    echo "MariaDB server stopped"
    ;;
  status)
    alive && echo running || { echo stopped; exit 1; }
    ;;
  *)
    echo "usage: mariadb.sh start|stop|status|resume DIR" >&2
    exit 2
    ;;
esac
