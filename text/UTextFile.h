#pragma once

#include "text/UTextDecoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Encoding names shared by the reader, the line counter and the status bar.
inline constexpr const char* EncodingAutoDetect = "Auto Detect"; ///< an argument only
inline constexpr const char* EncodingUtf8 = "UTF-8";
inline constexpr const char* EncodingUtf16LE = "Unicode";
inline constexpr const char* EncodingUtf16BE = "Unicode Big Endian";

// Byte-order mark kinds.
inline constexpr const char* BomUtf8 = "UTF8_BOM";
inline constexpr const char* BomUtf16LE = "UNICODE_LE_BOM";
inline constexpr const char* BomUtf16BE = "UNICODE_BE_BOM";
inline constexpr const char* BomNone = "EMPTY_BOM";

/// The byte-order mark kind of the file, from its first 2 or 3 bytes. Raises EFileOpenError
/// for a missing or unreadable file.
std::string DetectBom(const std::string& fileName);

/// "UTF8_BOM" -> "UTF-8", "UNICODE_LE_BOM" -> "Unicode", "UNICODE_BE_BOM" ->
/// "Unicode Big Endian", anything else -> "UTF-8".
std::string BomToEncodingName(const std::string& bomKind);

/// Bytes at the start of a file that the encoding guess looks at.
inline constexpr std::size_t EncodingHeadSize = 4096;

/// For a file without byte-order mark, from its first bytes (up to EncodingHeadSize): zero
/// bytes that alternate with non-zero ones are UTF-16: "Unicode Big Endian" when the four
/// bytes looked at read zero, non-zero, zero, non-zero; "Unicode" when they read non-zero,
/// zero, non-zero, zero; anything else is "UTF-8" (also fewer than 4 bytes). Zeros in a run of
/// 4 or more at the start, as the hole that a log cut by copytruncate keeps while its writer
/// goes on at its offset, are no evidence: the four bytes looked at are those after the run
/// (from its last even offset), so a hole followed by UTF-8 text is UTF-8, and one followed by
/// UTF-16 text is still UTF-16.
std::string GuessEncodingByZeros(const std::string& fileName);
/// The same for the file's first bytes, given.
std::string GuessEncodingOfHead(std::string_view head);

/// The file's encoding name: the one chosen for it (ChooseEncoding), else from its
/// byte-order mark, else guessed from zero bytes, else, for first bytes that are not UTF-8,
/// the legacy encoding they are in (EncodingOfSample). Raises EFileOpenError for a missing
/// or unreadable file, also when an encoding is chosen for it.
std::string DetectEncodingName(const std::string& fileName);
/// The same for the file's first bytes (up to EncodingHeadSize of them), given; no choice.
std::string EncodingNameOfHead(std::string_view head);
/// The same for the first bytes of the file named, given: its choice, or EncodingNameOfHead.
std::string EncodingNameOfFileHead(const std::string& fileName, std::string_view head);
/// The byte-order mark kind of the file's first bytes, given (as DetectBom).
std::string BomOfHead(std::string_view head);
/// Whether a file's first bytes, given, tell its encoding whatever bytes follow them:
/// EncodingNameOfHead gives the same for every longer head that begins with them.
bool HeadTellsEncoding(std::string_view head);

/// The decoder for an encoding name: UTF-16LE for "Unicode", UTF-16BE for
/// "Unicode Big Endian", the legacy decoders for their names in KnownEncodings, UTF-8 for any
/// other name.
TTextEncoding EncodingFromName(const std::string& encodingName);

/// Length in bytes of the byte-order mark of that kind (3, 2, 2 or 0).
int BomLength(const std::string& bomKind);

/// The file's size for the status bar: "1023 Bytes", "1.500 KB", "1023.999 KB", "1.000 MB",
/// "   3.000 GB" (GB padded to 8 characters), with the locale's decimal separator.
/// A missing file gives "-1 Bytes".
std::string FormatFileSize(const std::string& fileName);
/// The same for a size in bytes.
std::string FormatFileSizeText(std::int64_t size);

/// The tail buffer of the "End To Begin" window: the file's last byteCount bytes, or the whole
/// file when it is not longer than that (a negative byteCount reads nothing).
/// A file that DetectEncodingName names "Unicode" or "Unicode Big Endian" is decoded to UTF-8:
/// its tail starts at an even file offset (so it may be one byte shorter than byteCount) and a
/// byte-order mark at the start of the file is dropped. A file in a legacy 8-bit encoding is
/// decoded to UTF-8 (the tail's first character may be cut, as its first line may be). A UTF-8
/// file is returned as raw bytes, with a UTF-8 byte-order mark kept.
/// Raises EFileOpenError for a missing or unreadable file, EFileReadError when it shrinks.
std::string ReadFileTail(const std::string& fileName, std::int32_t byteCount);

/// The last lineCount lines of text (the line rule: CR, LF or CR LF end a line; a final
/// terminator adds no empty line), each followed by CR LF, in text order. When text holds no
/// more than lineCount lines, or lineCount is 0 or below, text is returned unchanged with its
/// own line ends. Costs only the returned lines: the text is scanned from its end.
std::string LastLines(std::string text, std::int32_t lineCount);

/// The "End To Begin" window text: exactly LastLines(ReadFileTail(fileName, byteCount),
/// lineCount), but the tail is read from its end only as far as those lines need (in pieces of
/// 64 KiB, doubling), so a window of a few lines costs a few reads, not the whole buffer. A
/// UTF-16 tail is searched for line ends in 16-bit units and only the lines returned are
/// decoded. Raises as ReadFileTail does.
std::string ReadTailWindow(const std::string& fileName, std::int32_t byteCount,
                           std::int32_t lineCount);

/// Bytes read from the file at a time by ForEachTailPiece.
#ifndef QUILLORY_FUZZ_SMALL_SIZES
inline constexpr std::int64_t TailPieceSize = 1024 * 1024;
#else
inline constexpr std::int64_t TailPieceSize = 16; // fuzzing only: small inputs cross pieces
#endif

/// The whole tail, exactly as ReadFileTail gives it, handed to take in pieces of about
/// TailPieceSize bytes, in order, so that a tail of any size is never held whole (the
/// command line's whole tail). Raises as ReadFileTail does, and whatever take raises.
void ForEachTailPiece(const std::string& fileName, std::int32_t byteCount,
                      const std::function<void(std::string_view piece)>& take);
