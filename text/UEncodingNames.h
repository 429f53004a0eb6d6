#pragma once

#include "text/UTextDecoder.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

/// One encoding the program can decode, as the user and the stored files name it.
struct TEncodingInfo {
    TTextEncoding Encoding;
    /// The name shown in the status bar and kept in settings and line indexes.
    const char* Name;
    /// The menu's text for it.
    const char* MenuText;
    /// The C library's converter name for the encodings decoded through iconv; null for those
    /// decoded by the program's own code (UTF-8, UTF-16, the built-in Windows-1252 table).
    const char* IconvName;
    /// Whether a character may take more than one byte (and a block boundary may cut it).
    bool MultiByte;
};

/// Every encoding, in the menu's order. The names of UTF-16 are those the status bar has
/// always shown ("Unicode", "Unicode Big Endian"); "Windows-1252" is the single-byte decoder
/// that stands for the system's ANSI code page.
std::span<const TEncodingInfo> KnownEncodings();

/// The entry of an encoding, or of a name exactly as KnownEncodings gives it (null when none).
const TEncodingInfo* FindEncoding(TTextEncoding encoding);
const TEncodingInfo* FindEncodingByName(std::string_view name);

/// The encoding a user means by a name typed on the command line: any of the names above,
/// or a usual alias ("utf16le", "latin1", "cp1252", "sjis", "gbk", ...), in any case, with
/// or without '-' and '_'. Empty when nothing fits.
std::optional<std::string> EncodingNameOfUserName(std::string_view userName);
