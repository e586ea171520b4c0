#include "inspection/Collectors.h"

namespace ModMain {

void GetActiveX() {}
void BHO() {}
void ToolBar() {}
void ShellExtension() { InternetExplorerExtensions(); }
void InternetExplorerExtensions() {}

}  // namespace ModMain
