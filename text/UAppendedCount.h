#pragma once

#include "text/UTxtFileLineCounter.h"

#include <cstdint>
#include <optional>
#include <string>

/// The line count of a file that grew by bytes appended at its end, worked out from its count
/// before and the appended bytes alone, so that following a growing file never counts it
/// whole again. Gives what CountFileLines gives for the file now, or nothing where that cannot
/// be told from the appended bytes; the caller then counts the file again.
///
/// - An exact count: known when the old text ended in LF (so no line of it goes on in the
///   appended bytes, and no CR of it becomes part of a CR LF) and both sizes end on a whole
///   unit (UTF-16: an even size). The line ends of the appended text are added by the
///   counter's rule (CR, LF, CR LF), and one more when its last line has no terminator yet.
/// - An estimated count (both sizes beyond SampleLimit): the first SampleLimit bytes that the
///   estimate comes from are unchanged, so the estimate is scaled with the size and rounded to
///   thousands as the counter rounds it (it may differ from a fresh count by one thousand).
///
/// Sizes in bytes. Raises EFileOpenError or EFileReadError as a count would (for example when
/// the file shrank again meanwhile).
std::optional<TCountLineResult> CountAfterAppend(const std::string& fileName,
                                                 const TCountLineResult& before,
                                                 std::int64_t oldSize, std::int64_t newSize);
