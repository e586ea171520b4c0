#include "inspection/Collectors.h"

namespace ModMain {

void GetStartup() {}

}  // namespace ModMain
