#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The legacy encodings that line index scans found for files whose first bytes read as UTF-8
/// but whose later bytes are not UTF-8 (TLineIndex::EncodingFoundByScan), in this run.
/// DetectEncodingName gives a file's found encoding, so every reader opened after the scan
/// (the views, counts, searches, filters, the tail, the commands) decodes the file as the
/// window shows it, for as long as the file still holds the bytes found not to be UTF-8 at
/// their place. Files are told by their absolute path. Safe from any thread.

/// Keeps encodingName (one of KnownEncodings' names) for the file, found because its bytes
/// at offset (0-based), which begin with bytes, are not UTF-8.
void KeepFoundEncoding(const std::string& fileName, std::int64_t offset, const std::string& bytes,
                       const std::string& encodingName);
/// The encoding found for the file while it still holds those bytes at that place (looked at
/// again only when its stamp changed); nothing when none was found or the bytes differ now.
std::optional<std::string> FoundEncoding(const std::string& fileName);
/// Forgets every encoding found (for tests that open the same path anew).
void ForgetFoundEncodings();
