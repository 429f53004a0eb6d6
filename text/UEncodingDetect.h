#pragma once

#include <string>
#include <string_view>

/// Whether the sample is valid UTF-8 (a character that its end cuts counts as whole).
bool IsUtf8Sample(std::string_view sample);

/// The encoding of text that has no byte-order mark and is not UTF-16 by its zero bytes,
/// from a sample of its first bytes (up to EncodingHeadSize): "UTF-8" when the sample is
/// valid UTF-8 (a character its end cuts counts as whole), holds a zero byte (binary data,
/// not text of a legacy encoding), or when the detector takes it for UTF-8 with a few bad
/// bytes or gives no answer (too little to go on); otherwise the legacy encoding the detector
/// (uchardet) names, as one of the names of KnownEncodings. ISO-8859-1 is taken for Windows-1252,
/// as web browsers do (C1 control codes do not occur in text, Windows-1252's letters and signs
/// there do), and an answer outside KnownEncodings, or none, gives the single-byte fallback
/// "Windows-1252".
std::string EncodingOfSample(std::string_view sample);

/// The encoding of text known not to be UTF-8 from a sample of its bytes around the places
/// that are not (NonUtf8Sample): "UTF-8" (the text stays read so) when the sample holds a zero
/// byte (binary data), or when at least half of its bytes of 0x80 and above make whole UTF-8
/// characters (UTF-8 with stray bytes; the detector takes such text for Windows-1252) or the
/// detector takes it for UTF-8; else the legacy encoding the detector names, as
/// EncodingOfSample maps it, or the single-byte fallback "Windows-1252" when it names none (a
/// lone letter among ASCII).
std::string EncodingOfNonUtf8Sample(std::string_view sample);
