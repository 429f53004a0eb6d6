#pragma once

#include <string>

/// How the commands learn what the line index found of a file that its first bytes alone
/// tell is UTF-8 (no byte-order mark, no encoding chosen, no --encoding): past them it may be
/// in a legacy encoding (TLineIndex::EncodingFoundByScan), and then the commands decode it as
/// the window shows it. Nothing here fails: a file that cannot be read is the command's to say.

/// For a command that reads the whole file (grep): the file's line index tells, the kept one
/// (KeptIndexStore) when it fits, else one made now, a quick pass that is kept for the next
/// command and the window. A compressed file is only looked up among the kept indexes (a scan
/// would decode it once more).
void LearnEncodingBeforeReadingAll(const std::string& fileName);
/// For the commands that read a part of the file (head, tail, info): what a kept index of the
/// file found, when one fits it.
void LearnEncodingFromKeptIndex(const std::string& fileName);
