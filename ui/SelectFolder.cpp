#include "ui/SelectFolder.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"

namespace qov {

std::string SelectFolderName(const std::string& title) {
    std::string folder;
    ErrorTrap trap("frmA", "SelectFolderName");
    trap.Do([&] {
        // The shell's dialog wants COM on this thread; a thread that already
        // has it keeps its own apartment.
        const HRESULT com = CoInitialize(nullptr);
        BROWSEINFOA info{};
        info.hwndOwner = nullptr;
        info.pidlRoot = nullptr;
        info.lpszTitle = title.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
        PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
        if (item) {
            wchar_t path[MAX_PATH + 1] = {};
            // A chosen item without a file-system path (a failed conversion)
            // gives "" rather than a buffer of blanks. Asked in UTF-16 and
            // brought over by AnsiPath, so a folder named outside the code
            // page is one the walk can open.
            if (SHGetPathFromIDListW(item, path)) folder = AnsiPath(path);
            CoTaskMemFree(item);
        }
        if (SUCCEEDED(com)) CoUninitialize();
    });
    return folder;
}

}  // namespace qov
