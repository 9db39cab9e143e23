# shellcheck shell=sh
# How the run's stop tells and names the run's processes; sourced by
# sim/runit/3, no command of its own.
#
# The run's namespace has a /proc of its own, which knows its processes by
# the namespace's pids (those sv status shows and a signal from inside
# takes); the pid a line prints is this computer's, which the run's
# process 1 reads from this computer's /proc (runinit host-pid).
RUNINIT=${RUN_BUILD:-}/sim/runinit/runinit

# alive NS: the run's process NS runs (neither gone nor a zombie).
alive() {
    process_stat=""
    { read -r process_stat <"/proc/$1/stat"; } 2>/dev/null
    process_stat=${process_stat##*) }
    [ -n "$process_stat" ] && [ "${process_stat%% *}" != Z ]
}

# printable [LENGTH]: standard input as one line of printable text, at
# most LENGTH (120) characters of it and "..." after a cut one, whatever
# it holds (a newline, a terminal's escape).
printable() {
    printable_text=$(tr '\0\n' '  ' | tr -c '[:print:]' '?')
    printable_text=${printable_text%"${printable_text##*[! ]}"}
    if [ "${#printable_text}" -gt "${1:-120}" ]; then
        printf '%s...' "$(printf '%s' "$printable_text" | cut -c "1-${1:-120}")"
    else
        printf '%s' "$printable_text"
    fi
}

# command_of NS: $process_command names the run's process NS in a line,
# "COMMAND LINE (pid HOST)" (its program name in brackets when it cleared
# its command line), read while it is there; empty once it has ended.
command_of() {
    process_command=$({ printable <"/proc/$1/cmdline"; } 2>/dev/null)
    if [ -z "$process_command" ]; then
        process_name=""
        { read -r process_name <"/proc/$1/comm"; } 2>/dev/null
        [ -z "$process_name" ] || process_command="[$(printf '%s' "$process_name" | printable)]"
    fi
    host_pid=$("$RUNINIT" host-pid "$1" 2>/dev/null) || host_pid=$1
    [ -z "$process_command" ] || process_command="$process_command (pid ${host_pid:-$1})"
    alive "$1" || process_command=""
}
