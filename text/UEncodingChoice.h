#pragma once

#include <optional>
#include <string>

/// The encodings chosen for files in this run, instead of detecting them (the window's
/// View > Encoding, the command line's --encoding). DetectEncodingName gives a file's choice,
/// so every reader of the file (the views, counts, line index, searches, filters, the tail)
/// decodes it the same way. Files are told by their absolute path, made without following
/// links. Safe from any thread.

/// Chooses encodingName (one of KnownEncodings' names) for the file; an empty name goes back
/// to detecting it.
void ChooseEncoding(const std::string& fileName, const std::string& encodingName);
/// Chooses encodingName for every file without a choice of its own: for a command-line run,
/// which reads the files named on it (--encoding).
void ChooseEncodingForEveryFile(const std::string& encodingName);
/// The encoding chosen for the file, if any.
std::optional<std::string> ChosenEncoding(const std::string& fileName);
