#pragma once

#include "text/UTxtFileLineCounter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The line count of a file that grew by bytes appended at its end, worked out from its count
/// before and the appended bytes alone, so that following a growing file never counts it
/// whole again. Gives what a count of the whole file gives now, or nothing where that cannot
/// be told from the appended bytes; the caller then counts the file again.
///
/// - An exact count stays exact, at any size (a line index counts any file exactly), when
///   both sizes end on a whole unit (UTF-16: an even size) and the old text's last unit is
///   still the one it was when counted: oldLastUnit (LastUnitOf then). Its last line may have
///   been open or ended in a CR: the appended bytes go on with it (a CR and an LF after it
///   make one CR LF). Without oldLastUnit, only a count whose text ended in LF is continued.
///   The line ends of the appended text are added by the counter's rule (CR, LF, CR LF), and
///   one more when its last line has no terminator yet.
/// - An estimated count (both sizes beyond SampleLimit): the first SampleLimit bytes that the
///   estimate comes from are unchanged, so the estimate is scaled with the size and rounded to
///   thousands as the counter rounds it (it may differ from a fresh count by one thousand).
///
/// Sizes in bytes. encodingName: the file's encoding (DetectEncodingName) when the caller
/// knows it, as it does for a file whose first EncodingHeadSize bytes an append leaves as they
/// were; empty: told from the file now. appended, when given, receives the bytes appended as
/// they were read and counted, when there are at most AppendedBytesKept of them (a followed
/// file's view takes them from there instead of reading them once more); else it is left
/// empty. Raises EFileOpenError or EFileReadError as a count would (for example when the file
/// shrank again meanwhile).
std::optional<TCountLineResult>
CountAfterAppend(const std::string& fileName, const TCountLineResult& before, std::int64_t oldSize,
                 std::int64_t newSize, std::string_view oldLastUnit = {},
                 const std::string& encodingName = {}, std::string* appended = nullptr);

/// The most bytes appended that CountAfterAppend hands over.
inline constexpr std::int64_t AppendedBytesKept = std::int64_t{1} << 20;

/// The bytes of the last unit of text of the file's first size bytes (one byte, two in
/// UTF-16), for a later CountAfterAppend; empty when size holds none. encodingName as there.
/// Raises as a read does.
std::string LastUnitOf(const std::string& fileName, std::int64_t size,
                       const std::string& encodingName = {});
