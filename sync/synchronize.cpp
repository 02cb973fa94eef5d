#include "expert/resource_expert.h"

void ResourceExpert::Synchronize() {}
