// The exception report's rules without any window or network: its field list, the message
// shown for known failures, and the exact bytes of both request kinds.
#include "diag/UProductInfo.h"
#include "diag/UReportMessage.h"
#include "diag/UReportParams.h"
#include "diag/UReportRequest.h"
#include "diag/UReportSystemInfo.h"

#include <gtest/gtest.h>

using TPairs = std::vector<TReportParams::TPair>;

namespace {

// Every printable ASCII character, space to tilde.
std::string PrintableAscii() {
    std::string text;
    // '~' is 126, so c stops at 127, which still fits a signed char; a loop up to 127 itself would
    // not end there.
    for (char c = ' '; c <= '~'; ++c)
        text += c;
    return text;
}

} // namespace

TEST(ReportParams, SetReplacesInPlaceAppendsNewNamesAndKeepsEmptyValues) {
    TReportParams params;
    params.Set("app_name", "Quillory");
    params.Set("msg", "first");
    params.Set("log", "lines");
    // The second value takes over the pair's old place: "msg" stays between "app_name" and "log"
    // and does not move to the end.
    params.Set("msg", "second");
    // Setting an empty value is not a removal; the pair stays in the list.
    params.Set("log", "");
    params.Set("Msg", "other case is another name");

    EXPECT_EQ(params.Pairs(), (TPairs{{"app_name", "Quillory"},
                                      {"msg", "second"},
                                      {"log", ""},
                                      {"Msg", "other case is another name"}}));
    // Has is the way to tell an empty field from a missing one, as Get returns "" for both.
    EXPECT_TRUE(params.Has("log"));
    EXPECT_EQ(params.Get("msg"), "second");
    EXPECT_FALSE(params.Has("screenshot"));
    EXPECT_EQ(params.Get("screenshot"), "");
}

TEST(ReportMessage, ClassificationIsCaseSensitiveAndFirstMatchWins) {
    const std::string mongo = "Cannot load client library libmongoc-1.0.so";
    struct TCase {
        std::string Message;
        std::string Shown;
        bool Link;
    };
    // Where Shown equals Message, no rule applied and the text passes through untouched. The link
    // goes with the driver rule alone, which adds its advice to the message where the other rules
    // replace it.
    const TCase cases[] = {
        {"Assertion failure (x.cpp, line 3)", "Assertion failure", false},
        {"Access violation at address 0000", "Memory Error", false},
        {"UniDAC: connection lost", "Database Error", false},
        {"Lost UniDAC link", "Database Error", false},
        {mongo, mongo + "\r\n\r\nYou need to install the MongoDB C Driver.", true},
        {"libmongoc: Cannot load client library",
         "libmongoc: Cannot load client library"
         "\r\n\r\nYou need to install the MongoDB C "
         "Driver.",
         true},
        // The earlier rows win over the later ones.
        {"Access violation in UniDAC", "Memory Error", false},
        {"Assertion failure: Access violation", "Assertion failure", false},
        {"UniDAC: " + mongo, "Database Error", false},
        // Letter case counts, and the first two rules look at the beginning only.
        {"access violation at address 0000", "access violation at address 0000", false},
        {"Check: Assertion failure", "Check: Assertion failure", false},
        {" Access violation", " Access violation", false},
        {"unidac gone", "unidac gone", false},
        // The driver rule needs both parts in the same message.
        {"Cannot load client library libpq.so", "Cannot load client library libpq.so", false},
        {"libmongoc missing", "libmongoc missing", false},
        {"", "", false},
        {"File not found\r\nsecond line", "File not found\r\nsecond line", false},
    };
    for (const auto& testCase : cases) {
        const TShownReportMessage shown = ClassifyReportMessage(testCase.Message);
        EXPECT_EQ(shown.Text, testCase.Shown) << testCase.Message;
        EXPECT_EQ(shown.ShowDriverLink, testCase.Link) << testCase.Message;
    }
}

TEST(ReportMessage, InfoCarriesTheWholeMessageAndTheSystemInfo) {
    // The same message is shown to the user as just "Memory Error"; the report must keep the full
    // text, line breaks included.
    EXPECT_EQ(BuildReportInfo("Access violation\r\nat 0", "Linux64"),
              "Exception: Access violation\r\nat 0\r\n\r\nSystem Info: Linux64");
}

TEST(ReportSystemInfo, DefaultsToTheOsNameUntilAProviderIsSet) {
    EXPECT_EQ(GetReportSystemInfo(), GetOSName());
    // The provider is held for the whole process, so it replaces the default for every later
    // caller until it is taken out again.
    SetReportSystemInfoProvider([] { return std::string("Linux64 (test)"); });
    EXPECT_EQ(GetReportSystemInfo(), "Linux64 (test)");
    // An empty function removes the provider. Without this step, tests that run later in the
    // process would still get the test's text.
    SetReportSystemInfoProvider({});
    EXPECT_EQ(GetReportSystemInfo(), GetOSName());
}

TEST(ReportRequest, SplitTakesEveryScreenshotNamedPairOutOfTheFields) {
    TReportParams params;
    params.Set("app_name", "Quillory");
    params.Set("screenshot", "/home/u/.config/Quillory/screenshot.jpg");
    params.Set("log", "");
    // The pair's name becomes the upload's field name and its value the path of the file. "log"
    // stays among the fields although it is empty.
    TReportUploadParts parts = SplitReportParams(params);
    EXPECT_EQ(parts.Fields, (TPairs{{"app_name", "Quillory"}, {"log", ""}}));
    EXPECT_EQ(parts.FileFieldName, "screenshot");
    EXPECT_EQ(parts.FilePath, "/home/u/.config/Quillory/screenshot.jpg");

    // An empty screenshot value attaches nothing and is no field either; the name test
    // ignores letter case and looks anywhere in the name.
    TReportParams noFile;
    noFile.Set("msg", "m");
    noFile.Set("screenshot", "");
    // The name differs in case and has text on both sides, so neither an exact comparison nor a
    // prefix test would catch it.
    noFile.Set("Old_ScreenShot_Path", "");
    parts = SplitReportParams(noFile);
    EXPECT_EQ(parts.Fields, (TPairs{{"msg", "m"}}));
    EXPECT_EQ(parts.FilePath, "");
}

TEST(ReportRequest, BoundaryIsEightUpperCaseHexDigitsAndTheFixedSuffix) {
    EXPECT_EQ(MakeMultipartBoundary(0xDEADBEEF), "DEADBEEF_multipart_boundary");
    // Small numbers are padded with zeros, so the boundary has the same length for every value.
    EXPECT_EQ(MakeMultipartBoundary(0x1F), "0000001F_multipart_boundary");
    EXPECT_EQ(MakeMultipartBoundary(0), "00000000_multipart_boundary");
    EXPECT_EQ(MultipartContentType("0000001F_multipart_boundary"),
              "multipart/form-data; boundary=0000001F_multipart_boundary");
}

TEST(ReportRequest, MultipartBodyHasValuesUnchangedAndTheFileLast) {
    const std::string file("\xFF\xD8\x00\r\n--x\xFF\xD9", 9);
    // The values hold line breaks, '&' and quotes, which a multipart body carries as they are. The
    // file's path is given with its folder, but only "screenshot.jpg" may appear in the body.
    const std::string body = BuildMultipartBody({{"msg", "line 1\r\nline 2 & \"3\""}, {"log", ""}},
                                                "B", "screenshot", "/tmp/q/screenshot.jpg", file);
    // Each value is followed by its own CR LF, so the empty "log" leaves two in a row after its
    // header's blank line. The last delimiter has two more dashes, which end the body.
    EXPECT_EQ(body, "--B\r\n"
                    "Content-Disposition: form-data; name=\"msg\"\r\n"
                    "\r\n"
                    "line 1\r\nline 2 & \"3\"\r\n"
                    "--B\r\n"
                    "Content-Disposition: form-data; name=\"log\"\r\n"
                    "\r\n"
                    "\r\n"
                    "--B\r\n"
                    "Content-Disposition: form-data; name=\"screenshot\"; "
                    "filename=\"screenshot.jpg\"\r\n"
                    "Content-Type: application/octet-string\r\n"
                    "\r\n" +
                        file +
                        "\r\n"
                        "--B--\r\n");
}

TEST(ReportRequest, UrlEncodingEscapesExactlyTheReportEndpointsSet) {
    // This is not the usual percent-encoding: '_' and '~' are escaped although RFC 3986 leaves
    // them alone, and a space becomes %20, not '+' as in ordinary form data. A library encoder put
    // in its place would fail here.
    EXPECT_EQ(UrlEncodeFormText(PrintableAscii()),
              "%20!%22%23$%25%26'()*%2B,-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E%5F%60"
              "abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E");
    // Controls, DEL and every byte of a UTF-8 sequence, upper-case hex.
    EXPECT_EQ(UrlEncodeFormText(std::string("\0\t\r\n\x7F", 5)), "%00%09%0D%0A%7F");
    // The bytes are escaped one by one, so the three bytes of the euro sign give three escapes.
    // Such bytes are negative where char is signed, and must still come out as two digits: %C3,
    // not %FFFFFFC3.
    EXPECT_EQ(UrlEncodeFormText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
              "caf%C3%A9%20%E2%82%AC%20%F0%9F%98%80");
    EXPECT_EQ(UrlEncodeFormText(""), "");
}

TEST(ReportRequest, UrlEncodedBodyEncodesNamesAndKeepsEmptyFields) {
    // Names go through the same encoder as values, hence "app%5Fname". Inside a value '=' and '&'
    // are escaped, so the bare ones can only be separators; an empty value keeps its "name=".
    EXPECT_EQ(
        BuildUrlEncodedBody({{"app_name", "Quillory"}, {"register_user", ""}, {"x", "a=b&c"}}),
        "app%5Fname=Quillory&register%5Fuser=&x=a%3Db%26c");
    EXPECT_EQ(BuildUrlEncodedBody({}), "");
}

TEST(ReportRequest, RequestKindFollowsTheAttachedFile) {
    TReportUploadParts parts;
    parts.Fields = {{"msg", "m"}};
    // Raises when called, so the test fails if a request without a file asks for a boundary number
    // at all.
    const auto never = []() -> std::uint32_t { throw std::logic_error("no boundary needed"); };
    TReportRequestBody request = BuildReportRequestBody(parts, "", never);
    EXPECT_EQ(request.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Body, "msg=m");

    parts.FileFieldName = "screenshot";
    parts.FilePath = "/a/screenshot.jpg";
    request = BuildReportRequestBody(parts, "JPEG", [] { return 0xABCDEF01u; });
    EXPECT_EQ(request.ContentType, "multipart/form-data; boundary=ABCDEF01_multipart_boundary");
    // The full path in parts and the bare name here must give the same bytes, because the folder
    // never enters the body.
    EXPECT_EQ(request.Body, BuildMultipartBody(parts.Fields, "ABCDEF01_multipart_boundary",
                                               "screenshot", "screenshot.jpg", "JPEG"));
}

TEST(ReportRequest, BoundaryFoundInTheContentIsPassedOver) {
    // The log holds the first candidate and the file the second: the third is taken, so no
    // delimiter line can appear inside a value.
    TReportUploadParts parts;
    parts.Fields = {{"log", "old report: --00000001_multipart_boundary--"}};
    parts.FileFieldName = "screenshot";
    parts.FilePath = "/a/screenshot.jpg";
    // Candidates come out as 1, 2, 3 and so on, which makes it predictable which of them collide.
    std::uint32_t next = 1;
    const TReportRequestBody request =
        BuildReportRequestBody(parts, "xx00000002_multipart_boundaryxx", [&] { return next++; });
    EXPECT_EQ(request.ContentType, "multipart/form-data; boundary=00000003_multipart_boundary");
    // Three numbers were drawn, 1 to 3, so next stands at 4: the search stops at the first
    // boundary that fits.
    EXPECT_EQ(next, 4u);
}
