#!/usr/bin/env bash
# Starts and stops the private servers the tests use, all on loopback and in one state folder:
#   scripts/test-servers.sh start STATE_DIR   starts them and writes STATE_DIR/env
#   scripts/test-servers.sh stop STATE_DIR    stops them
# STATE_DIR/env holds the variables the tests read (source it before running ctest).
# Each server keeps its temporary files in a folder of its own inside STATE_DIR: in a /tmp
# shared with other jobs, mariadb-install-db stops on another server's "#sql-temptable-..." file.
set -euo pipefail

cmd=${1:-}
state=${2:-}
[ -n "$cmd" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_for() { # wait_for SECONDS COMMAND...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

start_mariadb() { # start_mariadb FOLDER_NAME ENV_PREFIX
  local dir=$state/$1 prefix=$2 port
  mkdir -p "$dir/data" "$dir/tmp"
  port=$(free_port)
  TMPDIR="$dir/tmp" mariadb-install-db --no-defaults --datadir="$dir/data" \
    --auth-root-authentication-method=normal --skip-test-db --tmpdir="$dir/tmp" >"$dir/install.log" 2>&1
  TMPDIR="$dir/tmp" mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user="$(id -un)" \
    --socket="$dir/sock" --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/pid" --log-error="$dir/error.log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 --skip-log-bin &
  echo $! >"$dir/server.pid"
  if ! wait_for 60 mariadb --no-defaults -S "$dir/sock" -uroot -e 'SELECT 1'; then
    echo "MariaDB did not start; see $dir/error.log" >&2
    cat "$dir/error.log" >&2 || true
    return 1
  fi
  mariadb --no-defaults -S "$dir/sock" -uroot <<SQL
CREATE USER IF NOT EXISTS 'tarvo'@'127.0.0.1' IDENTIFIED BY 'tarvo-test';
CREATE USER IF NOT EXISTS 'tarvo'@'localhost' IDENTIFIED BY 'tarvo-test';
GRANT ALL PRIVILEGES ON *.* TO 'tarvo'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'tarvo'@'localhost';
CREATE USER IF NOT EXISTS 'tarvo_nocreate'@'127.0.0.1' IDENTIFIED BY 'tarvo-test';
CREATE USER IF NOT EXISTS 'tarvo_nocreate'@'localhost' IDENTIFIED BY 'tarvo-test';
GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO 'tarvo_nocreate'@'127.0.0.1';
GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO 'tarvo_nocreate'@'localhost';
FLUSH PRIVILEGES;
SQL
  {
    echo "export ${prefix}_HOST=127.0.0.1"
    echo "export ${prefix}_PORT=$port"
    echo "export ${prefix}_USER=tarvo"
    echo "export ${prefix}_PASSWORD=tarvo-test"
    # May read and write every database but create none (same password).
    echo "export ${prefix}_NOCREATE_USER=tarvo_nocreate"
    echo "export ${prefix}_SOCKET=$dir/sock"
    echo "export ${prefix}_PID=$(cat "$dir/server.pid")"
  } >>"$state/env"
}

start_pulseaudio() {
  local dir=$state/pulse
  mkdir -p "$dir/home" "$dir/run" "$dir/tmp"
  chmod 700 "$dir/run"
  TMPDIR="$dir/tmp" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disallow-exit --log-target=file:"$dir/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    -L "module-null-sink sink_name=vsink rate=44100 channels=2" \
    -L "module-sine-source source_name=vsine rate=44100 frequency=440" \
    -L "module-always-sink" >/dev/null 2>&1 &
  echo $! >"$dir/server.pid"
  if ! wait_for 20 env PULSE_SERVER="unix:$dir/native" pactl info; then
    echo "PulseAudio did not start; see $dir/pulse.log" >&2
    return 1
  fi
  PULSE_SERVER="unix:$dir/native" pactl set-default-sink vsink
  PULSE_SERVER="unix:$dir/native" pactl set-default-source vsine
  # A null sink that no client asks for a short latency renders silence up to 2 s ahead, and a
  # stream that connects then waits behind what is rendered: a client asking for 20 ms can make
  # it rewind only that much, so a new playback stream (the program's output) takes no sound for
  # up to 2 s after its first buffer. The sink has no setting for its latency, so a reader of
  # its monitor asks for 20 ms for as long as the server runs. The tests' own recorders of the
  # monitor ask for the same and each gets its own copy. Started before the server counts as up.
  PULSE_SERVER="unix:$dir/native" parec --device=vsink.monitor --latency-msec=20 --raw >/dev/null 2>&1 &
  echo $! >"$dir/reader.pid"
  if ! wait_for 20 sink_latency_short "unix:$dir/native"; then
    echo "The sink vsink did not come down to a short latency; see $dir/pulse.log" >&2
    return 1
  fi
  echo "export PULSE_SERVER=unix:$dir/native" >>"$state/env"
}

# sink_latency_short SERVER: vsink is configured for at most 20 ms and what it rendered ahead
# before is played out (under 100 ms left).
sink_latency_short() {
  PULSE_SERVER=$1 pactl list sinks | awk '
    /^\tName: / { mine = ($2 == "vsink") }
    mine && /^\tLatency: / { now = $2; configured = $5 }
    END { exit !(configured != "" && configured <= 20000 && now < 100000) }'
}

start_icecast() {
  local dir=$state/icecast port
  mkdir -p "$dir/log" "$dir/tmp"
  port=$(free_port)
  cat >"$dir/icecast.xml" <<XML
<icecast>
  <location>test</location>
  <admin>test@localhost</admin>
  <limits>
    <clients>20</clients><sources>8</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>
    <burst-size>65535</burst-size>
  </limits>
  <authentication>
    <source-password>tarvo-source</source-password>
    <relay-password>tarvo-relay</relay-password>
    <admin-user>admin</admin-user>
    <admin-password>tarvo-admin</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>1</fileserve>
  <paths>
    <basedir>/usr/share/icecast2</basedir>
    <logdir>$dir/log</logdir>
    <webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
  <security><chroot>0</chroot></security>
</icecast>
XML
  chown -R icecast2:icecast "$dir"
  chmod 755 "$state"
  TMPDIR="$dir/tmp" setpriv --reuid=icecast2 --regid=icecast --init-groups icecast2 -c "$dir/icecast.xml" \
    >/dev/null 2>&1 &
  echo $! >"$dir/server.pid"
  if ! wait_for 20 curl -sf "http://127.0.0.1:$port/status-json.xsl"; then
    echo "Icecast did not start; see $dir/log/error.log" >&2
    return 1
  fi
  {
    echo "export TARVO_TEST_ICECAST_PORT=$port"
    echo "export TARVO_TEST_ICECAST_SOURCE_PASSWORD=tarvo-source"
    echo "export TARVO_TEST_ICECAST_ADMIN_USER=admin"
    echo "export TARVO_TEST_ICECAST_ADMIN_PASSWORD=tarvo-admin"
    echo "export TARVO_TEST_ICECAST_CONFIG=$dir/icecast.xml"
  } >>"$state/env"
}

stop_one() { # stop_one PIDFILE
  local pidfile=$1 pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

case "$cmd" in
  start)
    mkdir -p "$state"
    : >"$state/env"
    chmod 600 "$state/env"
    start_mariadb mariadb TARVO_TEST_MYSQL
    # A second server that the on-air tests stop (SIGSTOP) and resume, so that no other test
    # meets a server that does not answer.
    start_mariadb mariadb-pausable TARVO_TEST_PAUSABLE_MYSQL
    start_pulseaudio
    start_icecast
    echo "export TARVO_TEST_STATE=$state" >>"$state/env"
    ;;
  stop)
    stop_one "$state/icecast/server.pid"
    stop_one "$state/pulse/reader.pid"
    stop_one "$state/pulse/server.pid"
    # A server left stopped by a test that broke off must run again to end.
    [ -f "$state/mariadb-pausable/server.pid" ] && kill -CONT "$(cat "$state/mariadb-pausable/server.pid")" 2>/dev/null || true
    stop_one "$state/mariadb-pausable/server.pid"
    stop_one "$state/mariadb/server.pid"
    ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
