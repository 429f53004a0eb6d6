#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

/// A bad --encoding option; the message says what is wrong and names the encodings known.
class EEncodingOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Takes the option `--encoding NAME` (or `--encoding=NAME`) out of the arguments of a
/// command (before a "--" that ends its options) and returns the encoding it names, as
/// KnownEncodings names it (EncodingNameOfUserName reads it); nullopt when it is not given.
/// Raises EEncodingOptionError for a missing value or a name no encoding has.
std::optional<std::string> TakeEncodingOption(std::vector<std::string>& args);

/// The help text of the option, as the usage shows it.
std::string EncodingOptionUsage();
