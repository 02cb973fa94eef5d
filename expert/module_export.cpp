// kruCreateResourceExpert, the module's only export.
#include <new>

#include "expert/resource_expert.h"
#include "platform/driver_api.h"

extern "C" KRU_MODULE_EXPORT HRESULT KRU_CALL kruCreateResourceExpert(CLSID classId, IkruResourceExpert** expert) {
    if (classId != CLSID_ResourceExpert) return E_FAIL;
    ResourceExpert* created = new (std::nothrow) ResourceExpert();
    if (created == nullptr) return E_FAIL;
    const HRESULT hr = created->QueryInterface(IID_IkruResourceExpert, reinterpret_cast<void**>(expert));
    // The object starts with a count of 0 and only a successful QueryInterface adds the caller's
    // reference, so on failure nobody holds it and it is deleted directly.
    if (FAILED(hr)) delete created;
    return hr;
}
