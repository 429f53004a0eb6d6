#pragma once

#include "text/ULineIndex.h"

#include <cstdint>
#include <string>

/// The line index scan's part in finding files that are not UTF-8 past their first bytes:
/// which scans check the text, what an index that found such bytes fits, and how what it
/// found reaches DetectEncodingName.

/// Whether a scan of the file (open) checks its text for UTF-8: its first bytes told UTF-8 on
/// their own (encodingName "UTF-8", no byte-order mark: textStart 0, no encoding chosen for
/// the file) being valid UTF-8 (not UTF-8 with a few bytes that are not, which the head's
/// rule keeps reading as UTF-8), and an index continued found no bytes that are not
/// (found.Offset -1). Raises EFileReadError when the head cannot be read.
bool ChecksUtf8(const TReadOnlyFile& file, const std::string& encodingName, std::int64_t textStart,
                const TLineIndex::TNonUtf8& found);
/// The encoding the first bytes of the index's file told when it was scanned: "UTF-8" when
/// the scan found bytes that are not, else its EncodingName().
std::string HeadEncodingName(const TLineIndex& index);
/// Whether what the index found still holds for file (open now): no encoding chosen for it
/// and the same bytes at the place found not to be UTF-8; true when it found none. Raises
/// EFileReadError when a read fails.
bool NonUtf8FindingHolds(const TLineIndex& index, const TReadOnlyFile& file);
/// Tells DetectEncodingName the encoding the index found (KeepFoundEncoding), when it found
/// one (EncodingFoundByScan).
void KeepFoundEncodingOf(const TLineIndex& index);
