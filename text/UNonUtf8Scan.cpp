/*
 * Settles when a scan tests a file's text for UTF-8 and whether an earlier finding can still be
 * relied on. An offset below 0 means nothing was found, and an encoding chosen for the file name
 * overrides a finding.
 */
#include "text/UNonUtf8Scan.h"

#include "text/UEncodingChoice.h"
#include "text/UEncodingDetect.h"
#include "text/UFoundEncodings.h"
#include "text/UTextFile.h"

bool ChecksUtf8(const TReadOnlyFile& file, const std::string& encodingName, std::int64_t textStart,
                const TLineIndex::TNonUtf8& found) {
    // These tests need no read of the file, so the head is read only when all of them pass.
    if (encodingName != EncodingUtf8 || textStart != 0 || found.Offset >= 0 ||
        ChosenEncoding(file.FileName()))
        return false;
    std::string head(EncodingHeadSize, '\0');
    // Cut to the bytes read, or a short file would be judged with padding zeros.
    head.resize(file.ReadAt(0, head.data(), head.size()));
    return IsUtf8Sample(head);
}

std::string HeadEncodingName(const TLineIndex& index) {
    return index.NonUtf8().Offset >= 0 ? std::string(EncodingUtf8) : index.EncodingName();
}

bool NonUtf8FindingHolds(const TLineIndex& index, const TReadOnlyFile& file) {
    const TLineIndex::TNonUtf8& found = index.NonUtf8();
    if (found.Offset < 0)
        return true;
    // A choice made since reads the file its own way: the finding says nothing of it.
    if (ChosenEncoding(index.FileName()))
        return false;
    std::string now(found.Bytes.size(), '\0');
    // A short read, as after the file shrank, means the finding no longer holds.
    return file.ReadAt(found.Offset, now.data(), now.size()) == now.size() && now == found.Bytes;
}

void KeepFoundEncodingOf(const TLineIndex& index) {
    if (index.EncodingFoundByScan())
        KeepFoundEncoding(index.FileName(), index.NonUtf8().Offset, index.NonUtf8().Bytes,
                          index.EncodingName());
}
