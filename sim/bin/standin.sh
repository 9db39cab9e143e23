# shellcheck shell=sh disable=SC2154
# The lines every stand-in of sim/bin shares: each sets $tool, its name,
# and sources this file from beside itself, where scripts/run lays it out
# with them (the root's sbin and usr/bin, and so the run's /sbin, which
# shows the root's sbin). It is no command of its own.
#
# call: how the stand-in was called, its path and its arguments.
call=$0
[ $# -eq 0 ] || call="$0 $*"
# Below which root it acts: NIVRA_ROOT, or, where that is not set (a shell
# that did not export it, a package script's `env -i`), the root it lies
# in, named by the file nivra-root that scripts/run lays out beside the
# stand-ins in the root's sbin and usr/bin (the run's /sbin shows the
# root's sbin, and that file with it). A stand-in that cannot tell its
# root does nothing: this computer's /var/log is no root's.
standin_root() {
    root=${NIVRA_ROOT:-}
    if [ -z "$root" ]; then
        here=$(cd -- "$(dirname -- "$0")" 2>/dev/null && pwd -P) || return 1
        read -r root 2>/dev/null <"$here/nivra-root" || return 1
        case $root in /?*) ;; *) return 1 ;; esac
        # It lies in that root, or in the run's /sbin, a mount that shows
        # that root's file: a copy of a root names the one it came from.
        if [ "$(cd -- "$root/sbin" 2>/dev/null && pwd -P)" != "$here" ] &&
            [ "$(cd -- "$root/usr/bin" 2>/dev/null && pwd -P)" != "$here" ]; then
            mountpoint -q -- "$here" && cmp -s -- "$here/nivra-root" "$root/sbin/nivra-root" || return 1
        fi
    fi
    root_resolved=$(realpath -m -- "$root" 2>/dev/null)
}
if ! standin_root; then
    echo "$tool (stand-in): NIVRA_ROOT is not set and $0 lies in no root laid out by scripts/run: nothing done" >&2
    exit 1
fi
# This computer's own folders are no root: its /var/log is not the
# stand-in's to write.
if [ "$root_resolved" = / ]; then
    echo "$tool (stand-in): the root $root is this computer's /: nothing done" >&2
    exit 1
fi
# inside PATH: PATH below the root stays in it, also through the links on
# its way; one that leads out is named, and nothing is written there.
inside() {
    case $(realpath -m -- "$root/$1" 2>/dev/null) in
    "$root_resolved"/*) return 0 ;;
    esac
    echo "$tool (stand-in): $root/$1 leads out of the root: nothing written there" >&2
    return 1
}
# record: the call's arguments, a line of var/log/TOOL.calls.
record() {
    inside "var/log/$tool.calls" || exit 1
    mkdir -p -- "$root/var/log" && printf '%s\n' "$*" >>"$root/var/log/$tool.calls"
}
# power ACTION: asks the run on the root (scripts/run) for ACTION, reboot
# or poweroff, with one line through its FIFO that names the call and the
# process that made it; without a FIFO (no run) the record is all. The
# line goes in one write, after a newline that ends whatever a writer cut
# short before it, and only to a FIFO that a run reads: one put in the
# place of the run's, which nothing reads, is named and not written.
power() {
    fifo=$root/var/lib/nivra-sim/power
    [ -e "$fifo" ] || [ -L "$fifo" ] || return 0
    if [ ! -p "$fifo" ] || [ -L "$fifo" ]; then
        echo "$tool (stand-in): $fifo is not the run's FIFO (a link, or no FIFO): the run was not asked" >&2
        return 0
    fi
    inside var/lib/nivra-sim/power || exit 1
    # The caller by this computer's pid and command line: in the run's PID
    # namespace $PPID is the namespace's pid, and the namespace's /proc
    # knows only those; the run keeps this computer's in NIVRA_HOST_PROC.
    # The shell's own read of /proc/self is the shell's.
    proc=${NIVRA_HOST_PROC:-/proc}
    self=""
    { read -r self <"$proc/self/stat"; } 2>/dev/null
    parent=${self##*) }
    parent=${parent#* }
    parent=${parent%% *}
    caller=""
    { caller=$(tr '\0\n' '  ' <"$proc/$parent/cmdline" | cut -c 1-121); } 2>/dev/null
    caller=${caller%"${caller##*[! ]}"}
    [ "${#caller}" -le 120 ] || caller="$(printf '%s' "$caller" | cut -c 1-120)..."
    # Well below what a FIFO keeps whole in one write.
    request_call=$(printf '%s' "$call" | cut -c 1-1000)
    [ "${#request_call}" -ge "${#call}" ] || request_call="$request_call..."
    line=$(printf '%s %s (from pid %s%s)' "$1" "$request_call" "$parent" "${caller:+: $caller}" |
        tr '\n' ' ' | tr -c '[:print:]' '?')
    # Opened for writing alone, the FIFO waits for a reader: the run holds
    # its FIFO open for reading from its start to its end.
    if ! timeout 2 sh -c 'printf "\n%s\n" "$1" >"$2"' sh "$line" "$fifo" 2>/dev/null; then
        echo "$tool (stand-in): no run reads $fifo (a FIFO put in the place of the run's, or left by a run" \
            "that was killed): the run was not asked" >&2
    fi
}
# power_tool ACTION ARGS: the whole of reboot, poweroff and halt, called
# with ARGS: the call is recorded, its line names what was asked for, and
# the run is asked for ACTION.
power_tool() {
    action=$1
    shift
    record "$@"
    asked=$action
    [ "$action" != poweroff ] || asked=power-off
    if [ $# -eq 0 ]; then
        echo "$tool (stand-in): $asked asked for"
    else
        echo "$tool (stand-in): $asked asked for ($*)"
    fi
    power "$action"
}
