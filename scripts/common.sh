# Shared by the README's commands: package list, installer, build.
# shellcheck shell=bash

LUMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LUMORA_BUILD=${LUMORA_BUILD:-$LUMORA_ROOT/build}

# Debian 12 packages the build, the app, the service and the tests need.
LUMORA_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev libqt6svg6 libqt6sql6-sqlite libqt6sql6-psql
    qt6-base-dev-tools libgl-dev
    qt6-base-private-dev
    qtkeychain-qt6-dev
    libboost-dev libgmime-3.0-dev libssl-dev libsodium-dev libzip-dev libzstd-dev zlib1g-dev
    postgresql
    libvisio-tools
    xvfb xauth fonts-dejavu-core
    dpkg-dev desktop-file-utils appstream nginx-light openssl python3
    chromium chromium-driver python3-selenium
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever of LUMORA_PACKAGES is missing; a no-op when all are there.
install_packages() {
    local missing=()
    local p
    for p in "${LUMORA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds everything with Ninja.
build_all() {
    if [ ! -f "$LUMORA_BUILD/build.ninja" ]; then
        cmake -S "$LUMORA_ROOT" -B "$LUMORA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$LUMORA_BUILD"
}

# A free TCP port on the loopback interface.
free_port() {
    local p low
    # Below the range the kernel hands out to outgoing connections: a client socket opened
    # after the port was chosen (a server's database connections) could otherwise take it.
    low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
    [ "$low" -gt 15000 ] 2>/dev/null || low=32768
    while :; do
        p=$((10000 + RANDOM % (low - 10000)))
        (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
    done
}

# Starts a private PostgreSQL server for the tests in a temporary folder and exports
# LUMORA_TEST_POSTGRES (a postgresql:// URL). stop_test_postgres removes it again.
start_test_postgres() {
    local bindir
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$bindir/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }
    LUMORA_PG_DIR=$(mktemp -d /tmp/lumora-pg.XXXXXX)
    local port password run=()
    port=$(free_port)
    password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" > "$LUMORA_PG_DIR/pwfile"
    # initdb refuses to run as root: the server then runs as the postgres account.
    if [ "$(id -u)" -eq 0 ]; then
        chown -R postgres "$LUMORA_PG_DIR"
        run=(runuser -u postgres --)
    fi
    LUMORA_PG_RUN=("${run[@]}")
    LUMORA_PG_BIN=$bindir
    "${run[@]}" "$bindir/initdb" -D "$LUMORA_PG_DIR/data" -U lumora --pwfile="$LUMORA_PG_DIR/pwfile" \
        -A scram-sha-256 --no-sync -E UTF8 >"$LUMORA_PG_DIR/initdb.log" 2>&1 \
        || { cat "$LUMORA_PG_DIR/initdb.log" >&2; return 1; }
    "${run[@]}" "$bindir/pg_ctl" -D "$LUMORA_PG_DIR/data" -l "$LUMORA_PG_DIR/server.log" -w \
        -o "-p $port -k $LUMORA_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null \
        || { cat "$LUMORA_PG_DIR/server.log" >&2; return 1; }
    PGPASSWORD=$password "$bindir/createdb" -h 127.0.0.1 -p "$port" -U lumora lumora_test
    export LUMORA_TEST_POSTGRES="postgresql://lumora:$password@127.0.0.1:$port/lumora_test"
    echo "Test PostgreSQL running on 127.0.0.1:$port"
}

stop_test_postgres() {
    [ -n "${LUMORA_PG_DIR:-}" ] || return 0
    "${LUMORA_PG_RUN[@]}" "$LUMORA_PG_BIN/pg_ctl" -D "$LUMORA_PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$LUMORA_PG_DIR"
    LUMORA_PG_DIR=
}
