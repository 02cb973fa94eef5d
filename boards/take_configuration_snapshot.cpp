#include "expert/resource_expert.h"

HRESULT ResourceExpert::TakeConfigurationSnapshot(ConfigurationSnapshot& snapshot) {
    snapshot.clear();
    return S_OK;
}
