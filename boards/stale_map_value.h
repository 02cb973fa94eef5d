// Which values of the driver's configuration key a pruning deletes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the value named `name` is stale: neither one of the driver's six
// dialog settings nor one of the installed boards' entries (`installedEntries`:
// "sn %x" names folded with FoldedName, sorted in std::string's order). Names
// compare without regard to letter case, as the registry compares them: a
// setting or an entry spelt in another case is the value the driver reads. A
// name that holds a zero byte is never stale: deleting it would go by the
// text before the zero byte, which may be a live entry's name.
bool IsStaleMapValue(std::string_view name, const std::vector<std::string>& installedEntries);
