// The registry and folder collectors of a full scan. Each walks the places
// where software installs or starts itself, hands every file it finds to the
// profile list (qov::Profiler().Add_File) under its category tag, and sets its
// found-item counter in core/Globals.h for the scan summary. Home-page settings
// and Add/Remove Programs entries are gathered as text records instead
// (ModMain::HijackerCollection, ModMain::UninstallCollection).
//
// Every collector shows what it is reading in the form's "Label2" through
// qov::Status(), and leaves ModMain::RegistryRoot/RegistryKey at whatever it
// set last. Errors go to the error dispatcher under the collector's own name
// and the walk goes on with the next entry.
#pragma once

#include <functional>
#include <string>

namespace ModMain {

// Browser add-ons and the shell's approved extensions.
// ActiveX Compatibility entries (tag "activex"); sets ActiveXCount.
void GetActiveX();
// Browser helper objects, machine-wide then per-user (tag "bho"); sets BHOCount.
void BHO();
// Toolbars of the browser and its WebBrowser band (tag "toolbar"); sets ToolbarCount.
void ToolBar();
// Approved shell extensions (tag "shell"), then InternetExplorerExtensions;
// sets ShellExtCount.
void ShellExtension();
// Browser extensions (tag "ieextension"); no counter.
void InternetExplorerExtensions();

// Autostart: services, Run and RunOnce of both hives, the Startup folders
// (tags "startup(0)" to "startup(6)"); sets StartupCount and the two Startup
// folder texts.
void GetStartup();

// Add/Remove Programs entries as "subkey|display name|uninstall command"
// records in UninstallCollection; sets UninstallCount.
void UninstallKey();
// Takes an uninstall command and answers "" (its result is never used).
std::string UninstallParameters(const std::string& command);
// Files of the browser's downloaded program units (tag "distribution"); sets
// DistributionCount.
void DistributionKeys();

// Start, search and address-prefix settings as "code|name|value" records in
// HijackerCollection; sets HijackerCount.
void GetHijackers();

}  // namespace ModMain

namespace ModGeneral {

// True when the text is a harmless browser setting name or value. The
// caller's variable is changed: double quotes removed, lower-cased.
bool ExcludeHijackers(std::string& text);

// Winsock catalogs: empties the network panel's provider list, then files the
// name-space ("lspC") and protocol ("lspP") providers; sets LSPCount. The
// argument is not used (the scan passes false, the network panel true).
void LSPCheck(bool fromPanel);
void GetNamespaceProviders(bool unused);
void GetProtocalProviders(bool unused);

}  // namespace ModGeneral

namespace qov {

// How LSPCheck empties the network panel's list "lvLSP" without knowing the
// form: the panel installs a callback when it attaches (nullptr removes it).
// Without one, LSPCheck only files the providers.
void SetLspListReset(std::function<void()> reset);

}  // namespace qov
