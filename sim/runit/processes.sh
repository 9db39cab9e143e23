# shellcheck shell=sh
# How the run's stages tell and name the run's processes; sourced by
# sim/runit/2 and sim/runit/3, no command of its own.
#
# The run's processes are those of its PID namespace: the kernel keeps
# that membership, and no process can leave it. The namespace sees this
# computer's /proc, so that every pid the run prints is this computer's
# (the one kill, gdb and strace take there); a signal from inside takes
# the pid the namespace gives the process. Each process is listed as
# HOST:NS:PARENT (the parent by this computer's pid).

# The namespace, by the number of this shell's own, which stays the run's
# as long as the run has a process.
RUN_PIDNS=${RUN_PIDNS:-$(stat -L -c %i /proc/self/ns/pid)}
export RUN_PIDNS

# list_run: $run_listed lists every process of the run that has not ended,
# as HOST:NS:PARENT. A process that ends while it is listed is left out, and
# nothing else with it.
list_run() {
    # shellcheck disable=SC2046
    run_listed=$(grep -H -E '^(State|PPid|NSpid):' -- $(stat -L -c '%i %n' -- /proc/[0-9]*/ns/pid 2>/dev/null |
        awk -v ns="$RUN_PIDNS" '$1 == ns { sub(/ns\/pid$/, "status", $2); print $2 }') /dev/null 2>/dev/null |
        awk -F '[:\t ]+' '
            { split($1, path, "/"); pid = path[3] }
            $2 == "State" { state[pid] = $3 }
            $2 == "PPid" { parent[pid] = $3 }
            $2 == "NSpid" && NF >= 4 { inrun[pid] = $4 }
            END { for (pid in inrun) if (state[pid] != "Z") printf " %s:%s:%s", pid, inrun[pid], parent[pid] }')
}

# host_of NS: $host_pid is this computer's pid of the run's process NS
# (as sv status and $! give it); empty when it has ended.
host_of() {
    host_pid=""
    list_run
    for entry in $run_listed; do
        entry_rest=${entry#*:}
        [ "${entry_rest%%:*}" != "$1" ] || host_pid=${entry%%:*}
    done
}

# printable [LENGTH]: standard input as one line of printable text, at
# most LENGTH (120) characters of it, whatever it holds (a newline, a
# terminal's escape).
printable() {
    tr '\0\n' '  ' | tr -c '[:print:]' '?' | cut -c "1-${1:-120}"
}

# name_of HOST: $process_name is the program name of process HOST.
name_of() {
    process_name=""
    { read -r process_name <"/proc/$1/comm"; } 2>/dev/null
}

# ended HOST: process HOST is gone, or a zombie that has yet to be reaped.
ended() {
    process_stat=""
    { read -r process_stat <"/proc/$1/stat"; } 2>/dev/null
    process_stat=${process_stat##*) }
    [ "${process_stat%% *}" = "" ] || [ "${process_stat%% *}" = Z ]
}

# command_of HOST: $process_command names process HOST in a line, "COMMAND
# LINE (pid HOST)" (its program name in brackets when it cleared its
# command line), read while it is there; empty once it has ended.
command_of() {
    process_command=$({ printable <"/proc/$1/cmdline"; } 2>/dev/null)
    process_command=${process_command% }
    if [ -z "$process_command" ]; then
        name_of "$1"
        [ -z "$process_name" ] || process_command="[$(printf '%s' "$process_name" | printable)]"
    fi
    [ -z "$process_command" ] || process_command="$process_command (pid $1)"
    ! ended "$1" || process_command=""
}
