/*
 * Lets the line index of a file, kept or newly built, tell its encoding before a command decodes
 * the file; a std::exception raised on the way is dropped, so that the command itself meets and
 * reports the failure.
 */
#include "app/UCommandEncoding.h"

#include "doc/UFileFacts.h"
#include "text/UEncodingChoice.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/UTextFile.h"

namespace {

// Whether only the first bytes told the file's encoding, UTF-8.
bool ReadAsUtf8ByItsHead(const std::string& fileName) {
    return !ChosenEncoding(fileName) && DetectBom(fileName) == BomNone &&
           DetectEncodingName(fileName) == EncodingUtf8;
}

} // namespace

void LearnEncodingBeforeReadingAll(const std::string& fileName) {
    try {
        if (!ReadAsUtf8ByItsHead(fileName))
            return;
        if (!CompressedFileText(fileName).empty()) {
            KeptIndexStore()->Find(fileName); // what it found is told on finding it
            return;
        }
        // The returned index is dropped: the call is made for what the scan finds and leaves in
        // the store.
        TLineIndexScan::Build(fileName, 0, KeptIndexStore());
    } catch (const std::exception&) {
    }
}

void LearnEncodingFromKeptIndex(const std::string& fileName) {
    try {
        if (ReadAsUtf8ByItsHead(fileName))
            KeptIndexStore()->Find(fileName);
    } catch (const std::exception&) {
    }
}
