# shellcheck shell=sh
# How runit's scripts of the run write their small records (started,
# ends, asked; stage 3's down files are svwait's); sourced, no command of
# its own.

# made_anew PATH [LINE]: PATH made anew, holding LINE (empty without one),
# by a rename over whatever is at the name, so never written through a
# link, whatever it leads to. Fails, leaving nothing of its own, when it
# cannot.
made_anew() {
    made=$(mktemp "$1.XXXXXX" 2>/dev/null) || return 1
    if { [ $# -lt 2 ] || printf '%s\n' "$2" >"$made"; } && mv -f -T -- "$made" "$1"; then
        return 0
    fi
    rm -f -- "$made"
    return 1
}
