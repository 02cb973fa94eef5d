// One synchronisation pass over the host's database.
#pragma once

#include "hostdb/interfaces.h"

// Removes what earlier passes entered, enters the installed boards and
// commits the database. Only a failed closing commit leaves it, as a
// CkruException; without a database it throws the bare code E_FAIL.
void Synchronize(IkruConfiguration* database);

// The interface objects of earlier passes, with a reference for the caller;
// null when any step fails.
IkruEnumID* FindExistingInterfaces(IkruConfiguration* database);
