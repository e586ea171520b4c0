#include "inspection/Collectors.h"

namespace ModGeneral {

void LSPCheck(bool) {}
void GetNamespaceProviders(bool) {}
void GetProtocalProviders(bool) {}

}  // namespace ModGeneral

namespace qov {

void SetLspListReset(std::function<void()>) {}

}  // namespace qov
