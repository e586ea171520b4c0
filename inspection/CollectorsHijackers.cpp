#include "inspection/Collectors.h"

namespace ModMain {

void GetHijackers() {}

}  // namespace ModMain

namespace ModGeneral {

bool ExcludeHijackers(std::string&) { return false; }

}  // namespace ModGeneral
