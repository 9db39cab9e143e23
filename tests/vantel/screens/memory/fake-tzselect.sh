#!/bin/bash
# A stand-in for the system's tzselect: the same kind of dialogue on a few
# made-up menus, the menus and questions on standard error, the chosen zone
# on standard output. Files in $NIVRA_ROOT/tmp/tzfake steer it and record
# what it read: "hold-first-menu" stops the first menu halfway until "go"
# exists, "zone" replaces the zone it prints, "ignore-term" makes it ignore
# SIGTERM; it writes its process id to "pid" and each answer to "answers".
ctl="${0%/usr/bin/tzselect}/tmp/tzfake"
mkdir -p "$ctl"
echo $$ >"$ctl/pid"
[ -e "$ctl/ignore-term" ] && trap '' TERM

ask() {
    printf '#? ' >&2
    IFS= read -r answer || exit 1
    printf '%s\n' "$answer" >>"$ctl/answers"
}

confirm() {
    printf '\nThe following information has been given:\n\n\t%s\n\nTherefore TZ=%s will be used.\n' "$1" "$2" >&2
    printf 'Is the above information OK?\n1) Yes\n2) No\n' >&2
    ask
    [ "$answer" = 1 ] || exit 1
    if [ -e "$ctl/zone" ]; then
        cat "$ctl/zone"
    else
        printf ' %s\n' "$2"
    fi
    exit 0
}

printf 'Please identify a location so that time zone rules can be set correctly.\n' >&2
printf 'Please select a continent, ocean, "coord", or "TZ".\n' >&2
printf ' 1) Africa\n 2) Americas\n 3) Antarctica\n 4) Asia\n 5) Atlantic Ocean\n 6) Australia\n 7) Eu' >&2
if [ -e "$ctl/hold-first-menu" ]; then
    while [ ! -e "$ctl/go" ]; do sleep 0.02; done
fi
printf 'rope\n 8) Indian Ocean\n 9) Pacific Ocean\n10) Arctic Ocean\n' >&2
printf '11) coord - I want to use geographical coordinates.\n' >&2
printf '12) TZ - I want to specify the time zone using the Posix TZ format.\n' >&2
ask
continent=$answer

printf 'Please select a country whose clocks agree with yours.\n' >&2
case $continent in
7)
    printf '1) Albania\n2) Germany\n3) Iceland\n' >&2
    ask
    case $answer in
    2)
        printf 'Please select one of the following time zone regions.\n1) most of Germany\n2) Busingen\n' >&2
        ask
        if [ "$answer" = 2 ]; then confirm Germany Europe/Busingen; fi
        confirm Germany Europe/Berlin
        ;;
    3) confirm Iceland Atlantic/Reykjavik ;;
    *) confirm Albania Europe/Tirane ;;
    esac
    ;;
2)
    for country in $(seq 1 48); do printf '%d) Country %d\n' "$country" "$country" >&2; done
    printf '49) United States\n' >&2
    ask
    if [ "$answer" = 49 ]; then
        printf 'Please select one of the following time zone regions.\n' >&2
        printf '1) Eastern (most areas)\n2) Alaska - Juneau area\n3) Alaska - Annette Island (Metlakatla)\n' >&2
        printf '4) Hawaii\n5) Central - ND (Mercer)\n' >&2
        ask
        confirm "United States" America/New_York
    fi
    confirm Americas America/Bogota
    ;;
*) confirm Elsewhere Etc/UTC ;;
esac
