#pragma once

#include <string>
#include <vector>

/// The rotated parts of a log, found beside it by their names, so that they can be merged as
/// one log: for `app.log`, the files `app.log.N` and `app.log.N.gz` (also `.bz2`, `.xz`,
/// `.zst`: the suffixes of the compressed formats read) with N a whole number from 1 on, and
/// `app.log` itself.
///
/// Order: oldest first, as rotation leaves them: the highest N first, down to 1, then the log
/// itself (when it exists). Where one N is there both plain and compressed (a rotation caught
/// between renaming and compressing), the plain file stands. Paths are as given (bytes, which
/// need not be UTF-8), the parts in the log's own folder. A folder that cannot be read gives
/// the log alone.
std::vector<std::string> RotatedPartsOf(const std::string& logPath);

/// The number N of a rotated part's name after `base.` (`app.log.2.gz` of `app.log`: 2), or
/// -1 when fileName is no part of base's. Names only, no folders.
long long RotatedPartNumber(const std::string& base, const std::string& fileName);
