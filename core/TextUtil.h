// Small text and number procedures the collectors, the uploads and the panels
// share: cutting and filtering text, counting fields, the escapes applied to
// texts before they are sent, size and percentage texts, a text digest, and
// the IPv4 helpers of the network panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qov {

// The text without blanks at either end (VB's Trim).
std::string Trim(const std::string& text);
// Lower case as the system's string functions give it (code page 1252).
std::string LCase(std::string text);
// Position of `what` in `text` at or after `start`, letters compared in any
// case; std::string::npos when absent.
size_t FindNoCase(const std::string& text, const std::string& what, size_t start = 0);
// Every occurrence of `from` replaced by `to` in one pass from the left; the
// replacements themselves are not searched again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to, bool anyCase = false);
// The ANSI text (code page of the system) as UTF-16.
std::wstring Widen(const std::string& text);
// UTF-16 text as ANSI (code page of the system); unmappable characters become "?".
std::string Narrow(const std::wstring& text);

}  // namespace qov

namespace ModMain {

// The text cut at its first NUL (all NULs removed when the text starts with
// one), then CR and LF stripped at both ends. Never fails.
std::string CleanString(const std::string& text);
// The text lower-cased with every character but a-z, 0-9 and _ - . blank \ : ? ~ $ !
// removed. Characters are taken by the low byte of their UTF-16 code.
std::string Charcter_Enforce(const std::string& text);
// The text's UTF-16 code units, two bytes each, low byte first.
void toByte(const std::string& text, std::vector<uint8_t>& bytes);
// Extension of 1 to 4 characters without the dot; "Unknown" when there is
// none; "" for names shorter than 4 characters.
std::string GetFileExtension(const std::string& fileName);
// The 32-character lower-case MD5 of the text's ANSI bytes; "" for "" (and on failure).
std::string MD5OfString(const std::string& text);
// Waits count x 200 ms while the message loop keeps running.
void Wait(long count);
// Adds `text` unless an equal item (case-sensitive) is already in the list.
void RemoveCollectionDuplications(std::vector<std::string>& collection, const std::string& text);

}  // namespace ModMain

namespace ModGeneral {

// The number of delimiters in the text (the upper bound of its split); -1 for "".
long CountFields(const std::string& text, const std::string& delimiter);
// Escapes a text for the service: the argument is cleaned first (CleanString,
// the caller's variable changes), then "\" -> "\\", "/" -> "//", "'" -> "\'", "&" -> "{amp}".
std::string Slash(std::string& text);
// Escapes a folder path for the service's folder query: cleaned first, then
// "\" -> "\\", "&" -> "{amp}", "%" -> "/%", "'" -> "/'", "_" -> "/_".
std::string ProgramFolderSlash(std::string& text);
// -1 when part > whole, 0 when part is 0, else part x 100 / whole.
float Percentage(double part, double whole);
// Every character is a digit (true for "").
bool IsNumber(const std::string& text);

}  // namespace ModGeneral

namespace ModMisc {

// "1023 Bytes", "1.5 KB", "476.83 MB", "1 GB" (two decimals at most, cut, not rounded).
std::string GiveByteValues(double byteCount);
// The number text up to `decimals` digits after its first "."; unchanged without ".".
std::string CutDecimal(const std::string& number, uint8_t decimals);
// a.b.c.d as a + b*256 + c*65536 + d*16777216 in a signed 32-bit value (the
// address in network byte order). A bad part shows a message box and the
// value computed so far is returned.
long ParseIPAddress(const std::string& address);
// The host name of a dotted IPv4 address ("" when unknown or invalid; an
// invalid address shows "Invalid IP address").
std::string GetHostFromIP(const std::string& address);
// Starts Windows Sockets 1.1; a failure shows a message box.
void IP_Initialize();
// True for four dot-separated numbers 0..255, except 255.255.255.255.
bool CheckIPAddress(const std::string& address);

}  // namespace ModMisc
