// The uploads of one scan (module ModGeneral): the category texts the profile
// list built, cut into batches of query strings and sent to the analysis
// service, one service path per category; then the results page in the
// browser and the service's list of wanted sample files.
//
// Batches: groups (or records, or lines) are appended until the batch passes
// 1500 characters, then it goes out at once; no batch is ever split inside a
// group. Every send is fire-and-forget and honours "Alternate Connection".
#pragma once

#include "core/Globals.h"
#include "core/OnlineForm.h"

#include <string>

namespace ModGeneral {


// Batches are sent once they pass this many characters.
inline constexpr size_t kBatchLimit = 1500;

// The whole upload of one scan: a new scan id (unless cancelled; without one
// the user is told and nothing is sent), every category sender in turn while
// CancelScan stays clear, the machine id, then (unless silent) the results
// page and the wanted-files list.
void UploadData();

// Category senders, in the order UploadData runs them.
void BHOUpload();
void UploadActivex();
void UploadStartup();
void UploadHijackers();
void UploadUninstall();
void UploadProcesses();
void ToolbarUpload();
void UploadDistribution();
void UpLoadShellExt();
void UploadLSP();

// The digest lines (key "hash") and the property lines (key "properties").
void UploadHashes();
void UploadProperties();

// Hands the profile list these senders (UploadHashes, UploadProperties,
// UploadData), which PrepareData calls once its profiles are built. Start-up
// installs them; so does a test's service stand-in (UseForProgram).
void InstallProfileUploads();

}  // namespace ModGeneral
