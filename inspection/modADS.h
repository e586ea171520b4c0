// The named (alternate) data streams of files. ScanFileStreams lists the named
// streams of one file as one row of the streams panel's list lvADS, with a
// verdict on the stream set; ADSFolderScan does it for every file below a
// folder. The backup-format description the profile reports carry
// (Enumerate_Streams) is profiling/StreamReport.
//
// The rows go to the row target the streams panel installs; the progress
// texts to the form's label "lblAction" through qov::Status().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "profiling/StreamReport.h"

namespace modADS {

// The named streams of one file as the panel and the reports show them.
struct StreamSet {
    // Each named stream's name (without its colons and ":$DATA") followed by
    // ",", in the order the file system reports them: "Zone.Identifier,".
    std::string List;
    // The sum of the low 32 bits of the listed streams' sizes.
    uint64_t Size = 0;
};

// Lists the named streams of the file at `path`. False when the file cannot
// be opened (it is opened without access rights and without sharing).
bool ReadFileStreams(const std::string& path, StreamSet& streams);

// The first sub-item of a row for a stream list: "Safe:" + list for the
// streams Windows itself writes ("Safe: " for summary information),
// "Unknown Stream: " + list for anything else.
std::string StreamVerdict(const std::string& list);

// One row of lvADS: the file, the verdict with the stream list, the size text.
struct StreamRow {
    std::string Path;
    std::string Streams;
    std::string Size;
};
using RowTarget = std::function<void(const StreamRow& row)>;
// Installs where ScanFileStreams puts its rows (nullptr: rows are dropped).
void SetRowTarget(RowTarget target);

// Adds a row for the file when it has named streams. Does nothing when
// ModMain::CancelScan is set or the file cannot be opened.
void ScanFileStreams(const std::string& path);

// ScanFileStreams for every file below `folder` (which ends in "\"), skipping
// names that begin with "."; stops at the next entry of every level once
// ModMain::CancelScan is set. Yields to the message loop after each entry.
void ADSFolderScan(const std::string& folder);

}  // namespace modADS
