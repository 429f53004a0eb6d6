#pragma once

#include <QString>
#include <string>

/// Paths of local files as the bytes the system gave, which need not be UTF-8: Qt holds names
/// as text, and a name that is not UTF-8 comes back from it (the open dialog, a drop) with
/// U+FFFD in place of its bad bytes, which names no file.

/// The bytes of path. When its UTF-8 bytes name nothing, the entry of its folder whose name
/// shows as the same text is taken, when exactly one does; else the UTF-8 bytes.
std::string LocalPathBytes(const QString& path);

/// The path made absolute against the current folder, byte for byte.
std::string AbsoluteLocalPath(const std::string& path);

/// A path as shown on screen: its bytes as UTF-8, a byte that is not UTF-8 as U+FFFD.
QString ShownPath(const std::string& path);

/// Two paths name the same file when they are the same bytes or the same file on disk (a link,
/// another spelling of the folder).
bool SameLocalFile(const std::string& a, const std::string& b);
