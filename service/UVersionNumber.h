#pragma once

#include <string_view>

/// True when text is a version: one or more groups of ASCII digits joined by single points
/// ("1.2", "1.10", "2"). Read the same in every locale; signs, blanks and letters are not part
/// of a version.
bool IsVersionText(std::string_view text);

/// True when candidate is a version newer than current, compared group by group as whole
/// numbers of any length ("1.10" is newer than "1.9"; "1.1.0" equals "1.1"; "1.01" equals
/// "1.1"). Anything that is not a version (IsVersionText) is never newer.
bool IsNewerVersion(std::string_view candidate, std::string_view current);
