/* Stands in for the removal program the service's instructions are meant
   for. It records how it was started and what it found, in "Pellwick.log"
   beside itself: its arguments, its show command and the number of .xml
   files in the folder named by "XMLFolder". The log appears whole (written
   under another name, then renamed), so a test can wait for it. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static int CountXmlFiles(void) {
    char folder[MAX_PATH] = "";
    DWORD size = sizeof(folder) - 1;
    HKEY key;
    int count = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Delmaro Technologies", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "XMLFolder", NULL, NULL, (BYTE*)folder, &size);
        RegCloseKey(key);
    }
    char pattern[MAX_PATH + 8];
    snprintf(pattern, sizeof(pattern), "%s\\*.xml", folder);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do ++count;
    while (FindNextFileA(find, &found));
    FindClose(find);
    return count;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
    (void)instance;
    (void)previous;
    char log[MAX_PATH + 16];
    DWORD n = GetModuleFileNameA(NULL, log, MAX_PATH);
    log[n] = 0;
    char* slash = strrchr(log, '\\');
    strcpy(slash ? slash + 1 : log, "Pellwick.log");
    char partial[MAX_PATH + 24];
    snprintf(partial, sizeof(partial), "%s.part", log);

    char record[1024];
    int length = snprintf(record, sizeof(record), "args=[%s] show=%d xml=%d\r\n", arguments, show, CountXmlFiles());
    HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, record, (DWORD)length, &written, NULL);
    CloseHandle(file);
    return MoveFileExA(partial, log, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
