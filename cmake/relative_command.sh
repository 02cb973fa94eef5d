#!/bin/sh
# relative_command.sh SOURCE COMMAND ARG...: runs the compile or link command
# with every path below the source folder SOURCE given relative to the
# working folder (but in -D definitions, the values of the program), and the sources' recorded names mapped from there to "."
# (./expert/module_export.cpp). The command lines that a PDB keeps then
# name no folder the tree was checked out in, and two checkouts in any two
# folders build the same bytes.
source=$1
shift
relative=$(realpath -m --relative-to="$PWD" "$source")

# $1 with each occurrence of the source folder replaced.
relative_arg() {
    rest=$1
    out=
    while :; do
        case $rest in
        *"$source"/* | *"$source")
            out=$out${rest%%"$source"*}$relative
            rest=${rest#*"$source"}
            ;;
        *) break ;;
        esac
    done
    printf '%s' "$out$rest"
}

# The arguments rotated once through "$@", each rewritten; the compile's
# prefix map after the command itself.
count=$#
first=1
while [ "$count" -gt 0 ]; do
    arg=$1
    shift
    count=$((count - 1))
    case $arg in
    -D*) ;; # a value for the program, which runs elsewhere
    *"$source"*) arg=$(relative_arg "$arg") ;;
    esac
    set -- "$@" "$arg"
    if [ "$first" = 1 ]; then
        set -- "$@" "-ffile-prefix-map=$relative=."
        first=0
    fi
done
exec "$@"
