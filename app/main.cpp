#include <windows.h>

#include "app/ModMain.h"
#include "ui/frmA.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!ModMain::Main()) return 0;
    return ModMain::RunMainForm();
}
