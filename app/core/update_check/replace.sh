#!/bin/sh
# Replaces a running AppImage with a verified copy once the client has quit.
# Usage: replace.sh <pid> <staged image> <installed AppImage> <sha256> <1|0>
# A failure leaves one line in "install-fault.log" beside the staged image,
# which the next launch reports; the installed AppImage is never left half
# written: the new one takes its place with a single rename.
trap '' HUP
umask 077

pid=$1
staged=$2
target=$3
want=$4
relaunch=$5
fault=$(dirname -- "$staged")/install-fault.log
copy=
old=$target.qvold

cleanup() {
    if [ -n "$copy" ]; then
        rm -f -- "$copy"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    cleanup
    copy=
    printf '%s\n' "$1" > "$fault" 2>/dev/null
    exit 1
}

# Bytes of a file as hexadecimal text: <file> <offset> <count>.
bytes_of() {
    od -An -v -tx1 -j "$2" -N "$3" -- "$1" 2>/dev/null | tr -d ' \n'
}

# Wait for the client to be gone (60 seconds at most).
tries=0
while [ "$tries" -lt 120 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    tries=$((tries + 1))
done

if [ ! -f "$staged" ]; then
    fail "the staged update is gone; kept the installed build"
fi
if [ -L "$target" ] || [ ! -f "$target" ]; then
    fail "the installed AppImage is not where it was; nothing was replaced"
fi

folder=$(dirname -- "$target")
name=$(basename -- "$target")
copy=$(mktemp -- "$folder/.$name.qvnew.XXXXXX" 2>/dev/null) || {
    copy=
    fail "could not stage the new build beside $target (is the folder holding it writable?); kept the installed build"
}
if ! cat -- "$staged" > "$copy"; then
    fail "could not stage the new build beside $target; kept the installed build"
fi

got=$(sha256sum < "$copy" | cut -d ' ' -f 1)
if [ "$got" != "$want" ]; then
    fail "the update failed its digest check; kept the installed build"
fi
if [ "$(bytes_of "$copy" 0 4)" != "7f454c46" ] || [ "$(bytes_of "$copy" 8 3)" != "414902" ]; then
    fail "the update is not an AppImage; kept the installed build"
fi
if [ "$(bytes_of "$copy" 18 2)" != "$(bytes_of "$target" 18 2)" ]; then
    fail "the update is for another processor; kept the installed build"
fi

mode=$(stat -c %a -- "$target") || fail "could not read the installed build's mode; kept the installed build"
if ! chmod -- "$mode" "$copy"; then
    fail "could not give the new build its mode; kept the installed build"
fi
if ! sync -- "$copy"; then
    fail "could not write the new build to disk; kept the installed build"
fi

# The installed build stays reachable under a second name until the new one
# has taken its place.
rm -f -- "$old"
if ! ln -- "$target" "$old"; then
    fail "could not keep $target aside (is the folder holding it writable?); kept the installed build"
fi
if ! mv -f -T -- "$copy" "$target"; then
    if [ ! -f "$target" ]; then
        mv -f -T -- "$old" "$target" 2>/dev/null
    fi
    rm -f -- "$old"
    if [ -f "$target" ]; then
        fail "the new build did not land; rolled back to the installed one"
    fi
    fail "the new build did not land and there was nothing to roll back to"
fi
copy=
# The installed build stays as "$old" until the new one has drawn its first
# frame (the new build removes it then): a verified build that does not start
# leaves a working copy beside it.
rm -f -- "$fault"
sync 2>/dev/null

if [ "$relaunch" = "1" ]; then
    if kill -0 "$pid" 2>/dev/null; then
        printf '%s\n' "the update was installed, but the previous copy was still running; open Quorvane again" > "$fault" 2>/dev/null
        exit 1
    fi
    cd / && "$target" > /dev/null 2>&1 &
fi
exit 0
