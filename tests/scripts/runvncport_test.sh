#!/bin/sh
# scripts/run with its VNC port taken by another program, on IPv4 and on
# IPv6: it names the port, starts nothing and ends with status 1, instead
# of a GUI that no viewer can reach.
#
#   runvncport_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"
command -v socat >/dev/null 2>&1 || skip "socat is missing: nothing can take the port"

WORK=$(mktemp -d /tmp/nv-vnc.XXXXXX)
holder=""
cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

listening() {
    awk -v port="$(printf ':%04X' "$1")" \
        'FNR > 1 && $4 == "0A" && substr($2, length($2) - 4) == port { found = 1 } END { exit !found }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
# A port nobody listens on, from a range of its own; another test may take
# it first, which take_port notices.
free_port() {
    while :; do
        port=$((30000 + $(od -An -N2 -tu2 /dev/urandom) % 20000))
        listening "$port" || { echo "$port"; return; }
    done
}
# take_port FAMILY ADDRESS: a listener of another program on a free port
# (socat's TCP4 or TCP6); sets port and holder (its process) once the
# listener is up.
take_port() {
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        socat "$1-LISTEN:$port,bind=$2,reuseaddr,fork" /dev/null >/dev/null 2>&1 &
        holder=$!
        tries=0
        while [ $tries -lt 100 ] && kill -0 "$holder" 2>/dev/null; do
            listening "$port" && return 0
            sleep 0.1
            tries=$((tries + 1))
        done
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
        holder=""
    done
    return 1
}

# A case left out is named when the test is skipped at its end.
LEFT_OUT=""
for address in 127.0.0.1 "[::1]"; do
    family=TCP4
    if [ "$address" = "[::1]" ] && [ ! -r /proc/net/tcp6 ]; then
        LEFT_OUT="no IPv6 here: the IPv6 case was left out"
        continue
    fi
    [ "$address" = 127.0.0.1 ] || family=TCP6
    if ! take_port "$family" "$address"; then
        if [ "$family" = TCP6 ]; then
            LEFT_OUT="no IPv6 listener could be made here: the IPv6 case was left out"
        else
            fail "$address: no port could be taken"
        fi
        continue
    fi
    root="$WORK/root-$port"
    mkdir -p "$root/usr/share/nivra"
    # The licence texts are gathered from the packages when missing (a minute
    # on a loaded PC): had the refusal gone, the run would be cut short.
    echo licence >"$root/usr/share/nivra/licenses.txt"
    status=0
    NIVRA_ROOT=$root BUILD_DIR=$BUILD_DIR RUN_PREBUILT=1 \
        WEBRIN_HTTP_PORT=$(free_port) BRISKO_TCP_PORT=$(free_port) \
        QT_QPA_PLATFORM="vnc:size=640x400:port=$port" \
        timeout -s INT 120 sh "$SOURCE_DIR/scripts/run" >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" -eq 1 ] || fail "$address: exit status $status, not 1"
    grep -q "^run: VNC port $port is in use by another program" "$WORK/err" ||
        fail "$address: the port was not named: $(cat "$WORK/err")"
    if grep -q "run: started\|GUI on VNC port" "$WORK/out"; then
        fail "$address: it went on:"
        cat "$WORK/out"
    fi
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    holder=""
done

[ "$failures" -eq 0 ] || exit 1
[ -z "$LEFT_OUT" ] || skip "$LEFT_OUT"
echo "a taken VNC port was named and nothing was started"
