# Splits a callgrind output file (events: Ir) by ELF object.
# Prints one line per object: "self OBJECT COUNT" (instructions executed in
# the object itself) and one per pair of objects that call each other:
# "call CALLER CALLEE COUNT" (instructions spent inside those calls, the
# callee's own and everything below it).
#
# The format compresses names as "(id) name" on first use and "(id)" after;
# a call line "calls=..." is followed by the call's inclusive cost line; the
# callee's object (cob=) holds for one call only and is the caller's object
# when absent.
function uncompress(kind, text,   id, rest) {
    if (match(text, /^\([0-9]+\)/)) {
        id = substr(text, 2, RLENGTH - 2)
        rest = substr(text, RLENGTH + 1)
        sub(/^ +/, "", rest)
        if (rest != "") names[kind, id] = rest
        return names[kind, id]
    }
    return text
}
/^ob=/ { ob = uncompress("ob", substr($0, 4)); next }
/^cob=/ { cob = uncompress("ob", substr($0, 5)); next }
/^calls=/ { incall = 1; next }
/^[0-9+*-]/ {
    cost = (NF >= 2) ? $2 : 0
    if (incall) {
        callee = (cob != "") ? cob : ob
        called[ob SUBSEP callee] += cost
        incall = 0
        cob = ""
    } else {
        self[ob] += cost
    }
    next
}
END {
    for (o in self) printf "self\t%s\t%.0f\n", o, self[o]
    for (k in called) {
        split(k, pair, SUBSEP)
        printf "call\t%s\t%s\t%.0f\n", pair[1], pair[2], called[k]
    }
}
