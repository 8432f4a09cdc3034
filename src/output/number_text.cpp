#include "output/number_text.h"

#include "base/text_helpers.h"

namespace tavrel {
namespace {

// A decimal as its text holds it: the sign and the digits before and after
// the separator, as views into the text, so that reading one builds no string.
struct DecimalParts {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

std::optional<DecimalParts> ReadDecimal(std::string_view text, char separator)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    DecimalParts number;
    std::size_t i = 0;
    if (text[i] == '-' || text[i] == '+') {
        number.negative = text[i] == '-';
        ++i;
    }
    const std::size_t wholeStart = i;
    while (i < text.size() && IsAsciiDigit(text[i])) {
        ++i;
    }
    number.whole = text.substr(wholeStart, i - wholeStart);
    if (i < text.size() && text[i] == separator) {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && IsAsciiDigit(text[i])) {
            ++i;
        }
        number.fraction = text.substr(fractionStart, i - fractionStart);
    }
    if (i != text.size() || (number.whole.empty() && number.fraction.empty())) {
        return std::nullopt;
    }
    return number;
}

bool IsZero(const DecimalParts& number)
{
    return number.whole.find_first_not_of('0') == std::string_view::npos &&
           number.fraction.find_first_not_of('0') == std::string_view::npos;
}

// Keeps at most `significant` of the digits (integer digits, then the
// pointAt fraction digits) from the first non-zero one, rounding an exact
// half away from zero (the caller holds the sign apart).
void RoundToSignificant(std::string& digits, std::size_t& pointAt, std::size_t significant)
{
    const std::size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos || digits.size() - lead <= significant) {
        return;
    }
    const std::size_t keep = lead + significant;
    const bool up = digits[keep] >= '5';
    // Digits past the kept ones become zeros in the integer part and go away in the fraction.
    for (std::size_t k = keep; k < digits.size(); ++k) {
        digits[k] = '0';
    }
    if (up) {
        std::size_t k = keep;
        while (k > 0) {
            --k;
            if (digits[k] == '9') {
                digits[k] = '0';
            } else {
                ++digits[k];
                break;
            }
        }
        if (k == 0 && digits[0] == '0') {
            digits.insert(digits.begin(), '1');
            ++pointAt;
        }
    }
}

} // namespace

std::optional<std::string> NegatedGeneralNumber(std::string_view text, char decimalSeparator)
{
    const std::optional<DecimalParts> number = ReadDecimal(text, decimalSeparator);
    if (!number) {
        return std::nullopt;
    }
    if (IsZero(*number)) {
        return std::string("0");
    }
    std::string_view whole = number->whole;
    std::string_view fraction = number->fraction;
    // Only a text of more than 15 digits can need rounding (the run's
    // coordinates have at most ten): that one is rounded in a copy.
    constexpr std::size_t kSignificant = 15;
    std::string rounded;
    if (whole.size() + fraction.size() > kSignificant) {
        rounded.append(whole).append(fraction);
        std::size_t pointAt = whole.size();
        RoundToSignificant(rounded, pointAt, kSignificant);
        whole = std::string_view(rounded).substr(0, pointAt);
        fraction = std::string_view(rounded).substr(pointAt);
    }
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string_view::npos ? std::string_view("0") : whole.substr(firstNonZero);
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);

    std::string out;
    if (!number->negative) { // negated
        out.push_back('-');
    }
    out += whole;
    if (!fraction.empty()) {
        out.push_back(decimalSeparator);
        out += fraction;
    }
    return out;
}

bool ReadsAsTrue(std::string_view text, char decimalSeparator)
{
    // The flags the run itself writes, asked for every row: answered at once.
    if (text == "-1") {
        return true;
    }
    if (text == "0") {
        return false;
    }
    const std::optional<DecimalParts> number = ReadDecimal(text, decimalSeparator);
    return number && !IsZero(*number);
}

} // namespace tavrel
