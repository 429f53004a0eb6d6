#pragma once

#include "text/UFileStamp.h"
#include "text/UTxtFileLineCounter.h"

#include <cstdint>
#include <string>

/// Remembers the line count of every file counted during the run, keyed by the file name
/// exactly as given (two spellings of one path are two entries), and counts again only when
/// the file's stamp or the encoding chosen for it (ChooseEncoding) changed. Results are owned by the cache and stay valid until the program
/// ends, also after a later count of the same file replaced them. Any thread may ask: the
/// tables are locked while looked at, not during a count (two threads counting one file at
/// once both count it; the later result stays).
class TFileLineCountCache {
public:
    /// The stored result when the file's stamp is the one taken before its last count;
    /// otherwise counts the file (CountFileLines) and stores the result with the stamp taken
    /// just before that count. Errors of the count propagate and leave the cache unchanged.
    static const TCountLineResult& GetLineCount(const std::string& fileName);
};
