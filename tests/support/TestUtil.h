// Small fixtures every test uses: temporary folders, registry keys removed at
// the end, the program folder pointed at a temporary folder, program-wide
// variables put back, recorders for the seams (message boxes, the shell,
// restarting Windows), and what a text placed in a URL looks like on the wire.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Seams.h"

namespace testsupport {

// A fresh folder under %TEMP% (no final "\"), removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    // Path() + "\" + name.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Writes `content` to Path()\name (sub-folders created) and returns the full path.
    std::string Write(const std::string& name, const std::string& content) const;
    std::string Mkdir(const std::string& name) const;
    // Write for a name outside the code page (UTF-16): the full UTF-16 path.
    std::wstring WriteWide(const std::wstring& name, const std::string& content) const;

private:
    std::string path_;
};

// The folder of the running test program, with its final "\" (the fixtures
// are in its "fixtures" folder).
std::string BinFolder();

// Names outside the code page are written in the tests as u8"" literals and
// turned into UTF-16 at run time (the compiler reads its sources as UTF-8).
std::wstring Utf16(std::u8string_view text);
// True when both paths open the same existing file (volume and file index).
bool SameFile(const std::string& ansiPath, const std::wstring& widePath);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
void RemoveTree(const std::string& path);

// Deletes root\path (with its sub-keys) when the test ends, and at the start so
// a failed earlier run leaves nothing behind.
class RegKeyGuard {
public:
    RegKeyGuard(HKEY root, std::string path);
    ~RegKeyGuard();
    void SetString(const std::string& name, const std::string& value, DWORD type = REG_SZ) const;
    void SetDword(const std::string& name, DWORD value) const;
    void SetBinary(const std::string& name, const std::vector<BYTE>& bytes) const;

private:
    HKEY root_;
    std::string path_;
};

// A registry value a test writes; the value it replaced (its type and bytes),
// or its absence, comes back at the end.
class RegValueGuard {
public:
    RegValueGuard(HKEY root, std::string key, std::string name)
        : root_(root), key_(std::move(key)), name_(std::move(name)) {}
    ~RegValueGuard();
    RegValueGuard(const RegValueGuard&) = delete;
    RegValueGuard& operator=(const RegValueGuard&) = delete;

    // Throws std::runtime_error when the key cannot be opened or made.
    void Write(const std::string& value, DWORD type = REG_SZ);
    // Deletes the value until the end of the test.
    void Remove();
    // The value's text; "<absent>" when there is none.
    std::string Read() const;

private:
    // Opens (makes) the key and keeps the value's first state; the caller closes the key.
    HKEY OpenAndRemember();
    HKEY root_;
    std::string key_;
    std::string name_;
    bool changed_ = false;
    bool hadValue_ = false;
    DWORD oldType_ = REG_NONE;
    std::vector<BYTE> oldData_;
};

// A text value under the product key written for a separate qov.exe (the
// stand-ins' host and port), put back at the end.
class ProductSetting : public RegValueGuard {
public:
    explicit ProductSetting(std::string name);
};

// Points qov::App::Path() at a folder for the life of the object.
class AppPathGuard {
public:
    explicit AppPathGuard(const std::string& folder);
    ~AppPathGuard();
};

// Puts a program-wide variable back when the test ends.
template <class T>
class Restore {
public:
    explicit Restore(T& variable) : variable_(variable), old_(variable) {}
    ~Restore() { variable_ = old_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& variable_;
    T old_;
};

// What goes on the wire for a text placed in a URL as a query value (the
// program's own encoding; HttpTest decodes it with a standard decoder).
std::string Wire(const std::string& text);

// Records message boxes, shell opens and restarts instead of letting them out.
class SeamRecorder {
public:
    SeamRecorder();
    ~SeamRecorder();
    struct Box {
        std::string text, caption;
        UINT type;
    };
    struct Restart {
        UINT flags;
        DWORD reason;
    };
    std::vector<Box> boxes;
    std::vector<seams::ShellExecuteCall> opens;
    std::vector<Restart> restarts;
    std::vector<UINT> ends;  // the program's end (exit codes), recorded instead
    int boxAnswer = IDOK;
    INT_PTR shellAnswer = 42;
};

}  // namespace testsupport
