/*
 * Cuts --encoding and its value out of an argument list and turns the user's name for the encoding
 * into the one KnownEncodings uses. TakeEncodingOption walks the list and edits it in place,
 * EncodingNamed maps each value or raises EEncodingOptionError, and KnownNames supplies the names
 * for the error messages.
 */
#include "app/UEncodingOption.h"

#include "text/UEncodingNames.h"

namespace {

constexpr const char* OptionName = "--encoding";

std::string KnownNames() {
    std::string names;
    // UTF-16 as users type it; the status bar's names for it stay what they have been.
    for (const TEncodingInfo& info : KnownEncodings())
        names += (names.empty() ? "" : ", ") +
                 std::string(info.Encoding == TTextEncoding::Utf16LE   ? "UTF-16LE"
                             : info.Encoding == TTextEncoding::Utf16BE ? "UTF-16BE"
                                                                       : info.Name);
    return names;
}

std::string EncodingNamed(const std::string& userName) {
    if (std::optional<std::string> name = EncodingNameOfUserName(userName))
        return *name;
    throw EEncodingOptionError("unknown encoding \"" + userName + "\"; known: " + KnownNames());
}

} // namespace

std::optional<std::string> TakeEncodingOption(std::vector<std::string>& args) {
    std::optional<std::string> chosen;
    // i moves on only when nothing was cut out, since after an erase the next argument already
    // stands at i. A later --encoding replaces an earlier one, but both values are checked.
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        const std::string prefix = std::string(OptionName) + "=";
        if (arg.starts_with(prefix)) {
            // arg refers into args, so the value must be read before the erase shifts the
            // elements.
            chosen = EncodingNamed(arg.substr(prefix.size()));
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (arg == OptionName) {
            if (i + 1 >= args.size())
                throw EEncodingOptionError(std::string(OptionName) +
                                           " needs a value; known: " + KnownNames());
            // The next argument is the value whatever it looks like, even "--".
            chosen = EncodingNamed(args[i + 1]);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else {
            ++i;
        }
    }
    return chosen;
}

std::string EncodingOptionUsage() {
    // These names are written by hand, apart from KnownNames, so a new encoding has to be added
    // here too.
    return "  --encoding NAME           (count, info, head, tail, grep) decode FILE as NAME\n"
           "                            instead of detecting its encoding: UTF-8, UTF-16LE,\n"
           "                            UTF-16BE, Windows-1252, ISO-8859-1, ISO-8859-15,\n"
           "                            ISO-8859-2, Windows-1251, KOI8-R, Shift_JIS, EUC-JP,\n"
           "                            GB18030, Big5, EUC-KR\n";
}
