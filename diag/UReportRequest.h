#pragma once

#include "diag/UReportParams.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// The bytes of the exception report's upload, built exactly as the report endpoint reads
/// them. Every function here is pure: no files, no network.

/// The report's params split for the wire: a pair whose name, in lower case, contains
/// "screenshot" is not a form field but names the file to attach (when its value is not empty).
struct TReportUploadParts {
    std::vector<TReportParams::TPair> Fields; ///< every other pair, in order
    std::string FileFieldName;                ///< name of the pair that named the file
    std::string FilePath;                     ///< the file to attach; empty: none
};

TReportUploadParts SplitReportParams(const TReportParams& params);

/// A request body with its content type.
struct TReportRequestBody {
    std::string ContentType;
    std::string Body;
};

inline constexpr const char* UrlEncodedContentType = "application/x-www-form-urlencoded";

/// Eight upper-case hexadecimal digits of random, then "_multipart_boundary".
std::string MakeMultipartBoundary(std::uint32_t random);

/// "multipart/form-data; boundary=" followed by the boundary, unquoted.
std::string MultipartContentType(const std::string& boundary);

/// One part per field (values unchanged, CR LF kept), then the file as the last part with
/// "Content-Type: application/octet-string", then the closing delimiter.
/// fileName is written into the file part without its directory.
std::string BuildMultipartBody(const std::vector<TReportParams::TPair>& fields,
                               const std::string& boundary, const std::string& fileFieldName,
                               const std::string& fileName, std::string_view fileBytes);

/// Every byte below 33 or above 126, and each of " # % & + / : ; < = > ? @ [ \ ] ^ _ ` { | } ~,
/// as "%" and two upper-case hexadecimal digits; all other bytes as they are.
std::string UrlEncodeFormText(std::string_view text);

/// name=value pairs, both encoded, joined by "&".
std::string BuildUrlEncodedBody(const std::vector<TReportParams::TPair>& fields);

/// The report's request: multipart with the file when parts names one, else url-encoded.
/// nextRandom supplies boundary candidates; a candidate that occurs in a value or in the file
/// is passed over, so the boundary can never cut the body short.
TReportRequestBody BuildReportRequestBody(const TReportUploadParts& parts,
                                          std::string_view fileBytes,
                                          const std::function<std::uint32_t()>& nextRandom);
