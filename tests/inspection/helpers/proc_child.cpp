// A child process for the process tests.
//   proc_child os <file>                 writes "code|name" of clsRunProc::OS to <file>
//   proc_child wait <dlls> <event name>  loads each of the "|"-separated <dlls> in
//                                        order, signals the event, waits to be ended
#include <windows.h>

#include <fstream>
#include <string>

#include "core/Globals.h"
#include "inspection/clsRunProc.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "os" && argc == 3) {
        clsRunProc proc;
        int code = proc.OS();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << code << "|" << ModMain::OSName;
        return 0;
    }
    if (mode == "wait" && argc == 4) {
        const std::string dlls = argv[2];
        for (size_t start = 0; start <= dlls.size();) {
            size_t end = dlls.find('|', start);
            if (end == std::string::npos) end = dlls.size();
            if (!LoadLibraryA(dlls.substr(start, end - start).c_str())) return 3;
            start = end + 1;
        }
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
        if (!ready) return 4;
        SetEvent(ready);
        CloseHandle(ready);
        // Never outlive a test that forgets us.
        Sleep(60000);
        return 0;
    }
    return 2;
}
