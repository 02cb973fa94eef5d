// Reference-array, linking and naming helpers on top of the checked calls.
// Each returns a result code. A failed host call passes on as its
// CkruException or comes back as its hr, as the OnHostFailure mode says
// (RunHostCalls). No other exception is caught, except by NameObject, which
// catches everything.
#pragma once

#include <string>
#include <vector>

#include "checked.h"

using KruObjectList = std::vector<KruPtr<IkruObject>>;

// Appends the entries of the object's reference array `tag` to `list` (never
// clears it). E_OUTOFMEMORY, whatever the mode, when the array cannot be
// allocated. Takes at most the capacity it asked for, even when the host
// reports more.
HRESULT ReadReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, KruObjectList& list, OnHostFailure mode);

// first's kTagReferences array gains second, then second's kTagReferencedBy array
// gains first (UnlinkObjects: each loses the other). All or nothing: when
// the second step fails, the first is undone (best effort) before the
// failure is returned or rethrown.
HRESULT LinkObjects(const KruPtr<IkruObject>& first, const KruPtr<IkruObject>& second, OnHostFailure mode);
HRESULT UnlinkObjects(const KruPtr<IkruObject>& first, const KruPtr<IkruObject>& second, OnHostFailure mode);

// Sets the display name and the created-here mark, then commits; E_FAIL on
// any failure.
HRESULT NameObject(const KruPtr<IkruObject>& object, const std::string& name);
