// RemoveObjectTree: removes an object and, depth-first, every object its
// kTagReferences array references, unlinking each pair before either side goes.
//
// Each referenced object is unlinked from its referencing object, has its own
// tree removed, and is committed, identified and removed before the next
// entry; the root goes last. Returns S_OK when the tree is gone. When the
// root's reference array cannot be allocated, E_OUTOFMEMORY is returned with
// the tree untouched (whatever the mode); the same on a referenced
// object leaves that object, already unlinked, and the walk goes on.
//
// A null database or object gives E_POINTER and nothing is called.
//
// Only CkruException is caught: with OnHostFailure::kRethrow it passes on,
// with kReturnCode its hr is returned (RunHostCalls). Either way the walk ends at the failing call; what was
// removed before stays removed, the objects above it stay in place. Other
// exceptions pass through unchanged. Objects that the walk unlinked from
// their referencing object and could not remove are linked back to it (best
// effort), so that the next removal of the root finds them again.
//
// A reference cycle ends the walk: an entry that is already on the path from
// the root is unlinked but not walked again. The walk keeps its path on the
// heap, so a deep tree cannot exhaust the stack.
#pragma once

#include "hostdb/interfaces.h"
#include "hostdb/kru_exception.h"
#include "hostdb/kru_ptr.h"

HRESULT RemoveObjectTree(KruPtr<IkruConfiguration> database, KruPtr<IkruObject> object,
                         OnHostFailure mode = OnHostFailure::kReturnCode);

// Removes an object that a pass made and cannot leave where no later pass
// finds it, with what it references. Best effort: every failure is ignored.
void DiscardObjectTree(const KruPtr<IkruConfiguration>& database, const KruPtr<IkruObject>& object) noexcept;
