#include "inspection/Collectors.h"

namespace ModMain {

void UninstallKey() {}
std::string UninstallParameters(const std::string&) { return {}; }
void DistributionKeys() {}

}  // namespace ModMain
