/*
 * Turns the report's pairs into a request body. SplitReportParams sets the screenshot pair aside
 * as the file to attach, and BuildReportRequestBody then picks the format by whether FilePath is
 * empty. Without a file the remaining fields are url-encoded; with one, a boundary is drawn first
 * and the same string goes into both the content type and the body. The file's bytes come in as an
 * argument; nothing here opens FilePath.
 */
#include "diag/UReportRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view CrLf = "\r\n";
// Printable characters that the report endpoint expects escaped beside the control and
// non-ASCII bytes.
constexpr std::string_view EscapedPrintables = "\"#%&+/:;<=>?@[\\]^_`{|}~";

std::string LowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "/tmp/shot.png" gives "shot.png"; a name without a slash is returned whole.
std::string ExtractFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stops just after the opening quote of the name: the caller must append the name, the closing
// quote and the blank line that ends the headers.
void AppendPartHeader(std::string& body, const std::string& boundary) {
    body.append("--").append(boundary).append(CrLf);
    body.append("Content-Disposition: form-data; name=\"");
}

bool BoundaryOccursIn(const std::string& boundary, const TReportUploadParts& parts,
                      std::string_view fileBytes) {
    if (fileBytes.find(boundary) != std::string_view::npos)
        return true;
    return std::any_of(parts.Fields.begin(), parts.Fields.end(), [&](const auto& field) {
        return field.first.find(boundary) != std::string::npos ||
               field.second.find(boundary) != std::string::npos;
    });
}

} // namespace

TReportUploadParts SplitReportParams(const TReportParams& params) {
    TReportUploadParts parts;
    for (const auto& [name, value] : params.Pairs()) {
        // The pair is recognised by a substring, so "MainScreenshotFile" counts too. If several
        // such pairs have a value the last one wins; one with an empty value is dropped
        // altogether.
        if (LowerCase(name).find("screenshot") == std::string::npos) {
            parts.Fields.emplace_back(name, value);
        } else if (!value.empty()) {
            parts.FileFieldName = name;
            parts.FilePath = value;
        }
    }
    return parts;
}

std::string MakeMultipartBoundary(std::uint32_t random) {
    // Eight digits and the terminating zero; 0x1A2B becomes "00001A2B".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(random));
    return std::string(digits) + "_multipart_boundary";
}

std::string MultipartContentType(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

std::string BuildMultipartBody(const std::vector<TReportParams::TPair>& fields,
                               const std::string& boundary, const std::string& fileFieldName,
                               const std::string& fileName, std::string_view fileBytes) {
    std::string body;
    for (const auto& [name, value] : fields) {
        AppendPartHeader(body, boundary);
        body.append(name).append("\"").append(CrLf).append(CrLf);
        // This CR LF belongs to the delimiter that follows, so a reader does not count it as part
        // of the value.
        body.append(value).append(CrLf);
    }
    AppendPartHeader(body, boundary);
    body.append(fileFieldName).append("\"; filename=\"").append(ExtractFileName(fileName));
    body.append("\"").append(CrLf);
    body.append("Content-Type: application/octet-string").append(CrLf).append(CrLf);
    body.append(fileBytes).append(CrLf);
    body.append("--").append(boundary).append("--").append(CrLf);
    return body;
}

std::string UrlEncodeFormText(std::string_view text) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign is itself escaped, and so are "&" and "=", so a value cannot be
        // mistaken for a separator. A space becomes "%20", not "+", and the two UTF-8 bytes C3 A9
        // become "%C3%A9".
        if (byte < 33 || byte > 126 || EscapedPrintables.find(c) != std::string_view::npos) {
            encoded += '%';
            encoded += HexDigits[byte >> 4];
            encoded += HexDigits[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string BuildUrlEncodedBody(const std::vector<TReportParams::TPair>& fields) {
    std::string body;
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first)
            body += '&';
        first = false;
        body.append(UrlEncodeFormText(name)).append("=").append(UrlEncodeFormText(value));
    }
    return body;
}

TReportRequestBody BuildReportRequestBody(const TReportUploadParts& parts,
                                          std::string_view fileBytes,
                                          const std::function<std::uint32_t()>& nextRandom) {
    if (parts.FilePath.empty())
        return {UrlEncodedContentType, BuildUrlEncodedBody(parts.Fields)};
    std::string boundary = MakeMultipartBoundary(nextRandom());
    // Ends only when nextRandom yields a candidate not found in the content, so a source that
    // keeps repeating one value could loop forever.
    while (BoundaryOccursIn(boundary, parts, fileBytes))
        boundary = MakeMultipartBoundary(nextRandom());
    return {
        MultipartContentType(boundary),
        BuildMultipartBody(parts.Fields, boundary, parts.FileFieldName, parts.FilePath, fileBytes)};
}
